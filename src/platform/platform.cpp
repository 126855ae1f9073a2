// The platform's way out of the process and the printer target chosen on
// the command line.  Every exit of the program goes through platform_exit
// so that the terminal is always given back in its own modes.
#include "platform/platform.h"

#include <cstdlib>

#include "platform/drives.h"
#include "platform/printer.h"
#include "platform/system_paper.h"
#include "platform/video.h"

namespace {

std::string& printer_option() {
  static std::string target;
  return target;
}

}  // namespace

void platform_set_printer_target(const std::string& target) { printer_option() = target; }

namespace {

// The paper given with --paper; until one is, the system's paper size,
// asked for once.
std::string& paper_option() {
  static std::string paper;
  return paper;
}

}  // namespace

const std::string& platform_printer_paper() {
  if (paper_option().empty()) paper_option() = system_paper();
  return paper_option();
}
void platform_set_printer_paper(const std::string& paper) { paper_option() = paper; }

const std::string& platform_printer_target() {
  static std::string fallback;
  if (!printer_option().empty()) return printer_option();
  // KORVEL.PRN in the directory the program was started in.
  const std::string& start = drives_start_directory();
  fallback = (start == "/" ? std::string() : start) + "/KORVEL.PRN";
  return fallback;
}

void platform_exit(int code) {
  video_close();
  // Whatever was printed last reaches the target (a command is waited
  // for); what cannot is dropped, with its spool when it had one.
  if (printer_end_job() != printer_status_ready) printer_discard();
  std::exit(code);
}
