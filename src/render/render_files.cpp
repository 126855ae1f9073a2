// render_files.cpp: printer streams from host files to host files
// (render_files.h).
#include "render/render_files.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/host_files.h"

// Streams pass through in chunks: the host file is read, each chunk is fed to a render job, and
// the job hands finished bytes back through three callbacks that create, write and commit one
// output file at a time. When a PNG page limit is set, a counting job first runs over the whole
// input, and the drawing pass then opens that input again from its start. Failures end up in the
// result structure as a message, mostly with an error number beside it.
std::string png_page_name(const std::string& path, int64_t page) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot counts as an extension only inside the last path component and not as its first
  // character. For page 2, "out/a.png" gives "out/a-2.png", while "a.b/page" gives "a.b/page-2"
  // and ".png" gives ".png-2".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path + "-" + std::to_string(page);
  return path.substr(0, dot) + "-" + std::to_string(page) + path.substr(dot);
}

namespace {

constexpr std::size_t chunk_size = 1 << 16;

// Standard input copied into a temporary file, removed with the object.
struct spooled_input {
  std::string path;
  ~spooled_input() { host_remove(path); }
};

// Copies standard input into spool.path.  False with result's message set.
bool spool_standard_input(spooled_input& spool, render_file_result& result) {
  spool.path = host_temp_file("korvel-print-", ".prn");
  if (spool.path.empty()) {
    result.error = errno;
    result.message = "cannot make a temporary file: " + host_error_text(errno);
    return false;
  }
  host_input in;
  host_output out;
  if (!host_input_open(in, "-") || !host_output_create(out, spool.path)) {
    result.error = in.error ? in.error : out.error;
    result.message = in.error ? "cannot read standard input: " + host_error_text(in.error)
                              : "cannot write " + spool.path + ": " + host_error_text(out.error);
    return false;
  }
  std::vector<char> chunk(chunk_size);
  for (;;) {
    long got = host_read(in, chunk.data(), chunk.size());
    if (got < 0) {
      result.error = in.error;
      result.message = "cannot read standard input: " + host_error_text(in.error);
      return false;
    }
    if (got == 0) break;
    if (!host_output_write(out, chunk.data(), static_cast<std::size_t>(got))) break;
  }
  if (!host_output_commit(out)) {
    // EIO stands in when the commit fails without an error number, so a failed spool never reports
    // error 0.
    result.error = out.error ? out.error : EIO;
    result.message = "cannot write " + spool.path + ": " + host_error_text(result.error);
    return false;
  }
  return true;
}

// The pages of the stream in `input`, laid out and not drawn; -1 when it
// cannot be read or the layout fails (the drawing pass then says why).
int64_t count_pages(const std::string& input, const render_options& options) {
  host_input in;
  if (!host_input_open(in, input)) return -1;
  render_job_ptr job = render_start_counting(options);
  std::vector<char> chunk(chunk_size);
  for (;;) {
    long got = host_read(in, chunk.data(), chunk.size());
    if (got < 0) return -1;
    if (got == 0) break;
    if (!render_feed(*job, std::string_view(chunk.data(), static_cast<std::size_t>(got)))) return -1;
  }
  render_report report;
  // The count is taken only after render_finish, because the last page may still be pending when
  // the input ends.
  return render_finish(*job, report) ? report.pages : -1;
}

}  // namespace

render_file_result render_file(const std::string& input_path, const std::string& output,
                               const render_options& options) {
  render_file_result result;
  std::string input = input_path;
  spooled_input spool;
  // The limit applies to PNG alone; a PDF, or a limit of 0, goes straight to the single drawing
  // pass, and standard input is then read directly.
  if (options.format == render_format::png && options.max_pages > 0) {
    if (input == "-") {
      if (!spool_standard_input(spool, result)) return result;
      // Both passes now read the spooled copy, while input_path keeps the caller's name for
      // messages.
      input = spool.path;
    }
    int64_t pages = count_pages(input, options);
    // With a limit of 10, 10 pages pass and 11 are refused. A count of -1 is never above the
    // limit, so a failed count falls through to the drawing pass.
    if (pages > options.max_pages) {
      result.too_many_pages = true;
      result.report.pages = pages;
      result.message = std::to_string(pages) + " pages, more than the limit of " +
                       std::to_string(options.max_pages) + "; nothing was written";
      return result;
    }
  }
  host_input in;
  if (!host_input_open(in, input)) {
    result.error = in.error;
    result.message = "cannot read " + input_path + ": " + host_error_text(in.error);
    return result;
  }
  // The callbacks capture these locals by reference, so they are declared before the job and
  // outlive it.
  std::unique_ptr<host_output> out;
  std::string name;
  render_output sink;
  sink.open = [&](int64_t page, bool only) {
    // The name is kept outside the callback because the failure message below needs the file last
    // opened.
    name = options.format == render_format::pdf || only ? output : png_page_name(output, page);
    out = std::make_unique<host_output>();
    return host_output_create(*out, name);
  };
  sink.write = [&](const unsigned char* data, std::size_t n) {
    return host_output_write(*out, data, n);
  };
  sink.close = [&]() { return host_output_commit(*out); };

  std::string error;
  render_job_ptr job = render_start(options, sink, error);
  if (!job) {
    result.message = error;
    return result;
  }
  std::vector<char> chunk(chunk_size);
  bool ok = true;
  for (;;) {
    long got = host_read(in, chunk.data(), chunk.size());
    if (got < 0) {
      result.error = in.error;
      result.message = "cannot read " + input_path + ": " + host_error_text(in.error);
      return result;  // the output in hand is abandoned with it
    }
    if (got == 0) break;
    if (!render_feed(*job, std::string_view(chunk.data(), static_cast<std::size_t>(got)))) {
      ok = false;
      break;
    }
  }
  // The report is filled only here, so it keeps its zeros when a read or a feed fails.
  if (ok) ok = render_finish(*job, result.report);
  if (!ok) {
    // `out` is null until the first page is opened.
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
