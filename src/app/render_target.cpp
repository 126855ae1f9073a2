// render_target.cpp: the renderer of the pdf: and png: printer targets.
//
// The platform's printer spools a job for such a target and, at the job's
// end, calls the function registered here (platform/printer.h); it renders
// the spool with the control sequences of the printer type selected at
// that moment (Select Printer Type) on the paper of --paper.  Registering
// it from the application keeps the platform below the renderer.
#include <cerrno>
#include <string>

#include "app/app.h"
#include "platform/notes.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "render/render_files.h"
#include "toolkit/settings.h"

namespace {

int64_t render_job_pages(const std::string& spool, const std::string& format,
                         const std::string& output) {
  render_options options;
  options.type = current_printer;
  options.format = format == "png" ? render_format::png : render_format::pdf;
  if (!paper_from_name(platform_printer_paper().c_str(), options.paper))
    options.paper = paper_kind::letter;
  render_file_result result = render_file(spool, output, options);
  if (result.ok) return result.report.pages;
  if (!result.output_failed) platform_note(result.message);
  return -(result.error ? result.error : EIO);
}

}  // namespace

void render_target_install() { printer_set_renderer(render_job_pages); }
