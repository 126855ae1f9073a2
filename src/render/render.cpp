// render.cpp: a printer stream to PDF or PNG pages (render.h).
#include "render/render.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "render/page_draw.h"
#include "render/page_layout.h"
#include "render/png_gray.h"
#include "render/stream_decode.h"

// Turns a printer stream into PDF or PNG pages, or only counts them when there is no output. Bytes
// from render_feed gather in buffer, decode splits them into characters and tokens for the layout,
// and the layout hands finished pages to emit_page, which draws them. The job carries the state
// between calls: start it, feed it as often as needed, then call render_finish once, which decodes
// the rest and completes the document. Once an error is recorded, later feeds return false.
struct render_job {
  render_options options;
  render_output* output = nullptr;
  paper_geometry paper;
  stream_grammar grammar;
  const printer_fonts* fonts = nullptr;
  page_layout layout;
  render_report report;
  std::string buffer;  // bytes fed and not yet decoded (a sequence cut by a chunk)
  int64_t offset = 0;  // stream position of buffer[0]
  std::string error;
  bool output_failed = false;
  bool finished = false;
  // PDF: one surface for the whole document, made at the first page.
  cairo_surface_t* pdf = nullptr;
  cairo_t* pdf_cr = nullptr;
  // PNG: the page drawn last, held until it is known whether others follow.
  cairo_surface_t* image = nullptr;
  page_model held;
  int64_t held_number = 0;
};

namespace {

cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length) {
  auto* job = static_cast<render_job*>(closure);
  // After one failed write nothing more reaches the output, even if cairo goes on sending data.
  if (job->output_failed) return CAIRO_STATUS_WRITE_ERROR;
  if (!job->output->write(data, length)) {
    job->output_failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

bool fail_output(render_job& job, const char* what) {
  if (job.error.empty()) job.error = what;
  job.output_failed = true;
  return false;
}

bool pdf_page(render_job& job, const page_model& page) {
  if (!job.pdf) {
    // Opened at the first page, so a stream that prints nothing leaves the output unopened.
    if (!job.output->open(0, false)) return fail_output(job, "the output cannot be written");
    job.pdf = cairo_pdf_surface_create_for_stream(write_out, &job, job.paper.width_in * 72,
                                                  job.paper.height_in * 72);
    cairo_pdf_surface_set_metadata(job.pdf, CAIRO_PDF_METADATA_CREATOR, "Korvel");
    cairo_pdf_surface_set_metadata(job.pdf, CAIRO_PDF_METADATA_TITLE, "Korvel printout");
    job.pdf_cr = cairo_create(job.pdf);
  }
  page_draw(job.pdf_cr, *job.fonts, job.paper, page);
  cairo_show_page(job.pdf_cr);
  if (job.output_failed || cairo_status(job.pdf_cr) != CAIRO_STATUS_SUCCESS)
    return fail_output(job, "the output cannot be written");
  return true;
}

bool png_write(render_job& job, const page_model& page, int64_t number, bool only) {
  double scale = job.options.dpi / 72.0;
  // One image serves all pages and is painted white before each. At 200 dpi a letter sheet is 1700
  // by 2200 pixels.
  if (!job.image) {
    int w = static_cast<int>(std::lround(job.paper.width_in * job.options.dpi));
    int h = static_cast<int>(std::lround(job.paper.height_in * job.options.dpi));
    job.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(job.image) != CAIRO_STATUS_SUCCESS)
      return fail_output(job, "no memory for the page image");
  }
  cairo_t* cr = cairo_create(job.image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  page_draw(cr, *job.fonts, job.paper, page);
  cairo_destroy(cr);
  // Pending drawing must reach the pixels before png_write_gray reads them directly.
  cairo_surface_flush(job.image);
  if (!job.output->open(number, only)) return fail_output(job, "the output cannot be written");
  cairo_status_t status = job.options.gray ? png_write_gray(job.image, write_out, &job)
                                           : cairo_surface_write_to_png_stream(job.image, write_out, &job);
  if (status != CAIRO_STATUS_SUCCESS || job.output_failed || !job.output->close())
    return fail_output(job, "the output cannot be written");
  return true;
}

// A finished page from the layout.  PNG pages wait one page, so that a
// page alone can keep the plain file name.
bool emit_page(render_job& job, const page_model& page) {
  if (!job.output) return true;  // a counting job: the layout counts the page
  if (job.options.format == render_format::pdf) return pdf_page(job, page);
  // With three pages, the first is written when the second arrives, the second when the third
  // does, and the third in render_finish.
  if (job.held_number > 0 && !png_write(job, job.held, job.held_number, false)) return false;
  // A copy is needed because the layout clears its page once emit returns.
  job.held = page;
  ++job.held_number;
  return true;
}

bool strict_failure(render_job& job, const char* what, uint8_t byte) {
  char text[96];
  // offset has not moved past the token yet, so the message gives the place where the sequence
  // starts.
  std::snprintf(text, sizeof text, "%s (byte 0x%02X) at offset %lld", what, byte,
                static_cast<long long>(job.offset));
  job.error = text;
  return false;
}

// Decodes the buffer as far as it can; at the end, all of it.
bool decode(render_job& job, bool at_end) {
  std::string_view bytes(job.buffer);
  std::size_t at = 0;
  page_layout& l = job.layout;
  const stream_grammar& g = job.grammar;
  while (at < bytes.size() && !l.failed) {
    auto b = static_cast<uint8_t>(bytes[at]);
    // Plain text skips the tokenizer; bytes marked in starts, control codes and 0x7F go through
    // it.
    if (!g.starts[b] && b >= 0x20 && b != 0x7F) {
      layout_character(l, b);
      ++at;
      ++job.offset;
      continue;
    }
    stream_token t;
    std::size_t n = stream_next_token(g, bytes.substr(at), at_end, t);
    // Zero means the sequence is cut short by the chunk; its bytes stay in buffer for the next
    // feed.
    if (n == 0) break;
    switch (t.kind) {
      case token_kind::character: layout_character(l, t.byte); break;
      case token_kind::carriage_return: layout_carriage_return(l); break;
      case token_kind::line_feed: layout_line_feed(l); break;
      case token_kind::form_feed: layout_form_feed(l); break;
      case token_kind::code: layout_code(l, t.code); break;
      case token_kind::nul: break;
      case token_kind::unknown_escape:
        ++job.report.unknown_escapes;
        // Returning here leaves the buffer as it was, but the error now set keeps it from being
        // decoded again.
        if (job.options.strict) return strict_failure(job, "unknown escape sequence", t.byte);
        break;
      case token_kind::unknown_control:
        ++job.report.unknown_controls;
        if (job.options.strict) return strict_failure(job, "unknown control byte", t.byte);
        break;
      case token_kind::truncated:
        job.report.truncated = true;
        if (job.options.strict)
          return strict_failure(job, "the stream ends inside an escape sequence", t.byte);
        break;
    }
    at += n;
    job.offset += static_cast<int64_t>(n);
  }
  // bytes is a view of buffer, so the erase waits until the loop is done.
  job.buffer.erase(0, at);
  return !l.failed;
}

}  // namespace

void render_job_deleter::operator()(render_job* job) const {
  // A document not finished is not completed now: its output is dropped.
  job->output_failed = true;
  // Destroying an unfinished PDF makes cairo write its remaining data, which write_out now
  // refuses.
  if (job->pdf_cr) cairo_destroy(job->pdf_cr);
  if (job->pdf) cairo_surface_destroy(job->pdf);
  if (job->image) cairo_surface_destroy(job->image);
  delete job;
}

render_job_ptr render_start_counting(const render_options& options) {
  render_job_ptr job(new render_job);
  job->options = options;
  job->paper = paper_for(options.paper);
  job->grammar = stream_grammar_for(options.type);
  // The lambda is stored inside the job itself, so a plain pointer suffices: the job keeps its
  // address when its owner moves. emit has to be set before layout_init, which carries it through
  // the reset.
  render_job* raw = job.get();
  job->layout.emit = [raw](const page_model& page) { return emit_page(*raw, page); };
  layout_init(job->layout, job->paper);
  return job;
}

render_job_ptr render_start(const render_options& options, render_output& output,
                            std::string& error) {
  render_job_ptr job = render_start_counting(options);
  // Held by pointer, so the output must last until render_finish returns.
  job->output = &output;
  job->fonts = fonts_shared(error);
  if (!job->fonts) return nullptr;
  return job;
}

bool render_feed(render_job& job, std::string_view bytes) {
  if (!job.error.empty() || job.finished) return false;
  job.report.bytes += static_cast<int64_t>(bytes.size());
  job.buffer.append(bytes);
  return decode(job, false);
}

bool render_finish(render_job& job, render_report& report) {
  bool ok = job.error.empty() && !job.finished && decode(job, true);
  job.finished = true;
  if (ok) {
    layout_finish(job.layout);
    ok = !job.layout.failed;
  }
  // The held page is the last one; when it is also number 1, it is opened as the only page.
  if (ok && job.output && job.options.format == render_format::png && job.held_number > 0)
    ok = png_write(job, job.held, job.held_number, job.held_number == 1);
  if (ok && job.pdf) {
    cairo_destroy(job.pdf_cr);
    job.pdf_cr = nullptr;
    // Finishing writes the end of the PDF through write_out, so a failure can still appear here
    // and the status is read afterwards.
    cairo_surface_finish(job.pdf);
    ok = !job.output_failed && cairo_surface_status(job.pdf) == CAIRO_STATUS_SUCCESS &&
         job.output->close();
    if (!ok) fail_output(job, "the output cannot be written");
  }
  // Filled in after a failure too, so the counts tell how far the job got.
  job.report.pages = job.layout.pages;
  job.report.dropped_cells = job.layout.dropped_cells;
  report = job.report;
  return ok && job.error.empty();
}

const std::string& render_error(const render_job& job) { return job.error; }
bool render_output_failed(const render_job& job) { return job.output_failed; }
