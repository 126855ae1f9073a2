// render_files.h: a printer stream read from a host file (or standard
// input) rendered into host files -- what korvel-print does and what the
// pdf: and png: printer targets do at the end of each print job.
//
// A PDF goes to the path given; PNG pages to the path given when there is
// one page, else to NAME-1.png, NAME-2.png ... (the number before the
// extension).  Every file is written beside its target and renamed over
// it when complete (platform/host_files.h), so a failed run leaves the old
// file, not half a new one; "-" writes a PDF to standard output.
//
// With a page limit (render_options::max_pages) PNG pages are counted
// first by laying the stream out without drawing -- standard input is kept
// in a temporary file meanwhile, so that it can be read twice -- and a
// stream of more pages writes nothing (too_many_pages, the count in
// report.pages).
#pragma once
#include <cstdint>
#include <string>

#include "render/render.h"

struct render_file_result {
  bool ok = false;
  render_report report;
  std::string message;  // what went wrong, for the user ("" when ok)
  int error = 0;        // errno of a failed input or output, else 0
  bool output_failed = false;
  bool too_many_pages = false;  // more pages than max_pages; nothing written
};

// The name of PNG page `page` (from 1) of a document of several pages.
std::string png_page_name(const std::string& path, int64_t page);

render_file_result render_file(const std::string& input, const std::string& output,
                               const render_options& options);
