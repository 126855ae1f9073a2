// entry.cpp: the renderer plugin's entry (plugin.h), built into
// korvel-render.so only: a job's spool rendered to its output files with
// render_file, its outcome copied into plain fields.
#include <cstring>
#include <string>

#include "render/plugin.h"
#include "render/render_files.h"

extern "C" __attribute__((visibility("default"))) int32_t korvel_render_job(const korvel_render_request* request,
                                                                           korvel_render_answer* answer) {
  *answer = korvel_render_answer{};
  if (request->version != korvel_render_plugin_version) return -1;
  render_options options;
  options.type = request->type;
  options.format = std::strcmp(request->format, "png") == 0 ? render_format::png : render_format::pdf;
  if (!request->paper || !paper_from_name(request->paper, options.paper)) options.paper = paper_kind::letter;
  render_file_result result = render_file(request->spool, request->output, options);
  answer->pages = result.report.pages;
  answer->error = result.error;
  answer->output_failed = result.output_failed ? 1 : 0;
  std::strncpy(answer->message, result.message.c_str(), sizeof answer->message - 1);
  return result.ok ? 1 : 0;
}
