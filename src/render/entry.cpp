// entry.cpp: the renderer plugin's entries (plugin.h), built into
// korvel-render.so only: a job's spool rendered to its output files with
// render_file, or a streaming job whose pages go to the caller's sink;
// outcomes copied into plain fields.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

namespace {

struct stream_job {
  korvel_render_sink sink;
  render_output output;
  render_job_ptr job;
};

void copy_message(const std::string& text, char* message, size_t size) {
  if (!message || size == 0) return;
  std::strncpy(message, text.c_str(), size - 1);
  message[size - 1] = 0;
}

// The outcome of a failed feed or finish, for the caller.
void failure(const stream_job& s, char* message, size_t size, int32_t* output_failed) {
  const bool sink = render_output_failed(*s.job);
  if (output_failed) *output_failed = sink ? 1 : 0;
  copy_message(sink ? std::string() : render_error(*s.job), message, size);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* korvel_render_stream_start(
    const korvel_render_stream_request* request, const korvel_render_sink* sink, char* message, size_t size) {
  copy_message("", message, size);
  if (request->version != korvel_render_plugin_version) {
    copy_message("the renderer plugin is of another version than the program", message, size);
    return nullptr;
  }
  auto s = std::make_unique<stream_job>();
  s->sink = *sink;
  stream_job* raw = s.get();
  s->output.open = [raw](int64_t page, bool only) { return raw->sink.open(raw->sink.context, page, only ? 1 : 0) == 1; };
  s->output.write = [raw](const unsigned char* data, std::size_t n) {
    return raw->sink.write(raw->sink.context, data, n) == 1;
  };
  s->output.close = [raw]() { return raw->sink.close(raw->sink.context) == 1; };
  render_options o;
  o.type = request->type;
  o.paper = static_cast<paper_kind>(request->paper);
  o.format = request->png ? render_format::png : render_format::pdf;
  o.dpi = request->dpi;
  o.gray = request->gray != 0;
  std::string error;
  s->job = render_start(o, s->output, error);
  if (!s->job) {
    copy_message(error, message, size);
    return nullptr;
  }
  return s.release();
}

extern "C" __attribute__((visibility("default"))) int32_t korvel_render_stream_feed(void* job, const char* bytes,
                                                                                   size_t n, char* message,
                                                                                   size_t size,
                                                                                   int32_t* output_failed) {
  stream_job* s = static_cast<stream_job*>(job);
  if (render_feed(*s->job, std::string_view(bytes, n))) return 1;
  failure(*s, message, size, output_failed);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t korvel_render_stream_finish(void* job, int64_t* pages,
                                                                                     char* message, size_t size,
                                                                                     int32_t* output_failed) {
  std::unique_ptr<stream_job> s(static_cast<stream_job*>(job));
  render_report report;
  const bool ok = render_finish(*s->job, report);
  if (pages) *pages = report.pages;
  if (ok) return 1;
  failure(*s, message, size, output_failed);
  return 0;
}

extern "C" __attribute__((visibility("default"))) void korvel_render_stream_abandon(void* job) {
  delete static_cast<stream_job*>(job);
}
