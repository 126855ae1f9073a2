// exit.h: ending the program from anywhere once the screen may be up.
#pragma once
#include <string>

// Gives the terminal back first, then prints the text (on standard output,
// or on the error output when to_error_output is set) and exits with the
// code through the platform's exit, so the exit handlers (the engine's
// among them) still run.
[[noreturn]] void shell_exit(int code, const std::string& text, bool to_error_output = false);
