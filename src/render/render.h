// render.h: a printer stream turned into pages -- PDF, or one PNG image a
// page -- laid out as the dot-matrix printer of one printer type would have
// printed it (stream_decode.h reads the stream, page_layout.h places the
// characters, page_draw.h draws them).
//
//   render_options o;  o.type = 2;  o.paper = paper_kind::labels;
//   render_job_ptr job = render_start(o, output, error);
//   while (more) render_feed(*job, chunk);
//   render_finish(*job, report);
//
// Invariants:
//  - Streaming: the stream is fed in chunks of any size and split
//    anywhere; memory holds one page (two for PNG, whose file names wait
//    for the next page), whatever the length of the stream.
//  - Nothing is opened before the first page: a stream that prints
//    nothing (empty, blanks, resets, a lone form feed) writes no output at
//    all, and its report says 0 pages.
//  - Skipped input is counted in the report, never printed; with `strict`
//    the first unknown escape sequence, unknown control byte or truncated
//    sequence fails the job instead, naming its place in the stream.
//  - After a failure (an output that cannot be written, strict) the job
//    takes no more input; the caller abandons its output.
//  - A counting job (render_start_counting) lays the stream out exactly as
//    a drawing job does and draws nothing: its report gives the pages the
//    stream makes, so a limit can be checked before any page is drawn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "render/paper.h"

enum class render_format : uint8_t { pdf, png };

struct render_options {
  int type = 0;  // printer type 0-3 (as in korvl.ini)
  paper_kind paper = paper_kind::letter;
  render_format format = render_format::pdf;
  bool strict = false;
  int dpi = 150;  // PNG pixels per inch
  // PNG: a stream of more pages than this is refused before any page is
  // drawn (render_file); 0 for no limit.
  int64_t max_pages = 0;
  bool gray = false;  // PNG: 8-bit grey (png_gray.h) rather than RGB
};

// What the stream held.
struct render_report {
  int64_t bytes = 0;
  int64_t pages = 0;
  int64_t unknown_escapes = 0;
  int64_t unknown_controls = 0;
  int64_t dropped_cells = 0;  // overprinted past a page's limit
  bool truncated = false;     // the stream ended inside a sequence
};

// Where the rendered bytes go: the PDF is one stream (page 0), each PNG
// page a stream of its own (pages from 1; `only` when the document has
// that one page alone).  Each returns false on failure; the output keeps
// its own reason.
struct render_output {
  std::function<bool(int64_t page, bool only)> open;
  std::function<bool(const unsigned char* data, std::size_t n)> write;
  std::function<bool()> close;
};

struct render_job;
struct render_job_deleter {
  void operator()(render_job* job) const;
};
using render_job_ptr = std::unique_ptr<render_job, render_job_deleter>;

// A new job writing to `output` (which must outlive it).  Null with a
// message when no usable font is installed.
render_job_ptr render_start(const render_options& options, render_output& output,
                            std::string& error);
// A job that only counts the pages (no output, no font needed).
render_job_ptr render_start_counting(const render_options& options);
// Takes the next bytes of the stream.  False after a failure.
bool render_feed(render_job& job, std::string_view bytes);
// The end of the stream: the last pages go out and the document is
// completed.  False after a failure.
bool render_finish(render_job& job, render_report& report);
// What went wrong ("" when nothing did), and whether it was the output.
const std::string& render_error(const render_job& job);
bool render_output_failed(const render_job& job);
