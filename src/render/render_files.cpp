// render_files.cpp: printer streams from host files to host files
// (render_files.h).
#include "render/render_files.h"

#include <memory>
#include <vector>

#include "platform/host_files.h"

// Reads a host file in 64 KB chunks, feeds them to a render job and backs the job's output
// callbacks with host files. The callbacks share `out` and `name`: open replaces both, so it has
// to run before write and close, and after a failure they still describe the last output tried,
// which the error message relies on. A read error, a failed start and a failed job each return
// with ok still false; it turns true only after render_finish succeeds.
std::string png_page_name(const std::string& path, int64_t page) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // The dot has to lie in the last path component and not be its first character: for page 2,
  // out/x.png gives out/x-2.png, but a.b/page gives a.b/page-2 and out/.png gives out/.png-2.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path + "-" + std::to_string(page);
  return path.substr(0, dot) + "-" + std::to_string(page) + path.substr(dot);
}

render_file_result render_file(const std::string& input, const std::string& output,
                               const render_options& options) {
  render_file_result result;
  host_input in;
  if (!host_input_open(in, input)) {
    result.error = in.error;
    result.message = "cannot read " + input + ": " + host_error_text(in.error);
    return result;
  }
  std::unique_ptr<host_output> out;
  std::string name;
  render_output sink;
  sink.open = [&](int64_t page, bool only) {
    name = options.format == render_format::pdf || only ? output : png_page_name(output, page);
    out = std::make_unique<host_output>();
    return host_output_create(*out, name);
  };
  sink.write = [&](const unsigned char* data, std::size_t n) {
    return host_output_write(*out, data, n);
  };
  sink.close = [&]() { return host_output_commit(*out); };

  std::string error;
  // Declared after the sink and the locals its callbacks capture, so the job is destroyed before
  // the output it refers to.
  render_job_ptr job = render_start(options, sink, error);
  if (!job) {
    result.message = error;
    return result;
  }
  std::vector<char> chunk(1 << 16);
  bool ok = true;
  for (;;) {
    long got = host_read(in, chunk.data(), chunk.size());
    if (got < 0) {
      result.error = in.error;
      result.message = "cannot read " + input + ": " + host_error_text(in.error);
      return result;  // the output in hand is abandoned with it
    }
    if (got == 0) break;
    if (!render_feed(*job, std::string_view(chunk.data(), static_cast<std::size_t>(got)))) {
      ok = false;
      break;
    }
  }
  if (ok) ok = render_finish(*job, result.report);
  if (!ok) {
    if (render_output_failed(*job) && out) {
      result.output_failed = true;
      result.error = out->error;
      result.message = "cannot write " + (name == "-" ? std::string("standard output") : name) + ": " +
                       host_error_text(out->error ? out->error : 5);
    } else {
      result.message = render_error(*job);
    }
    return result;
  }
  result.ok = true;
  return result;
}
