// render_target.cpp: the renderer of the pdf: and png: printer targets.
//
// The platform's printer spools a job for such a target and, at the job's
// end, calls the function registered here (platform/printer.h); it renders
// the spool with the control sequences of the printer type selected at
// that moment (Select Printer Type) on the paper of --paper.  Registering
// it from the application keeps the platform below the renderer.
//
// The renderer itself is the plugin korvel-render.so (render/plugin.h),
// opened at the first such job (platform/plugin.h says where it is looked
// for).
#include <cerrno>
#include <string>

#include "app/app.h"
#include "platform/notes.h"
#include "platform/platform.h"
#include "platform/plugin.h"
#include "platform/printer.h"
#include "render/plugin.h"
#include "toolkit/settings.h"

namespace {

int64_t render_job_pages(const std::string& spool, const std::string& format, const std::string& output) {
  std::string why;
  auto entry = reinterpret_cast<korvel_render_entry>(plugin_symbol("korvel-render.so", KORVEL_RENDER_ENTRY, why));
  if (!entry) {
    platform_note("The PDF and PNG printer targets need the renderer: " + why);
    return -ENOENT;
  }
  const std::string paper = platform_printer_paper();
  korvel_render_request request{korvel_render_plugin_version, spool.c_str(), format.c_str(), output.c_str(),
                                current_printer, paper.c_str()};
  korvel_render_answer answer{};
  const int32_t done = entry(&request, &answer);
  if (done == 1) return answer.pages;
  if (done < 0) {
    platform_note("The renderer korvel-render.so is of another version than the program");
    return -EIO;
  }
  if (!answer.output_failed) platform_note(answer.message);
  return -(answer.error ? answer.error : EIO);
}

}  // namespace

void render_target_install() { printer_set_renderer(render_job_pages); }
