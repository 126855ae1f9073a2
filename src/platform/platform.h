// Platform start and exit: the command-line options of the platform
// (--drive, --printer, --paper, --dir, --help, --version) and the one way out of the
// process, which restores the terminal first.
#pragma once
#include <string>

// Parses the platform options.  Returns -1 when the program should start,
// or an exit code when an option (--help, --version, --dir, a bad option)
// has done the whole job.
int platform_options(int argc, char** argv);
// Where printer 0 goes (--printer): a file path, a device, or "|command".
const std::string& platform_printer_target();
// Sets the printer target (what --printer does); "" restores the default.
void platform_set_printer_target(const std::string& target);
// The paper of a rendered printer target (--paper): "letter", "a4" or
// "labels"; unless set, the system's paper size (system_paper.h); ""
// restores that default.
const std::string& platform_printer_paper();
void platform_set_printer_paper(const std::string& paper);
// Restores the terminal and ends the process with the code.
[[noreturn]] void platform_exit(int code);
