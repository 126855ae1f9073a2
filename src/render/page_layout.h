// page_layout.h: where each character of a printer stream lands -- the
// carriage and the paper of a dot-matrix printer, fed token by token
// (stream_decode.h), giving out one finished page at a time.
//
// The carriage: characters advance it by their pitch (paper.h); CR brings
// it back to column 0 on the same line (the next characters overprint);
// LF feeds one line and, like FF, also brings the carriage back, as these
// printers do.  On pages a character that would pass the 8-inch carriage
// goes to the start of the next line; on labels one that would pass the
// label's right edge is not printed.
//
// Pages (letter, a4): FF ends the page; so does the line after the last
// one a page takes.  Labels: every six lines is one label; FF goes on to
// the top of the next label unless the carriage is at the top of a label
// that has nothing on it yet; a sheet is given out when its last label is
// done.
//
// Invariants:
//  - Memory holds one page: a page given out is forgotten.  A page takes
//    at most max_page_cells characters, so a stream that overprints
//    without end (CR after CR) cannot grow it; the rest are counted in
//    dropped_cells and not printed.
//  - A page without ink (nothing but blanks) is not given out at once: it
//    is counted, and given out as a blank page before the next page that
//    has ink.  Blank pages at the end of the stream are never given out,
//    so a report's last line end after its form feed makes no empty page.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "printer_codes/printer_codes.h"
#include "render/paper.h"

enum style_bits : uint8_t {
  style_bold = 1,
  style_underline = 2,
  style_double = 4,
  style_condensed = 8,
};
// Units (1/170 in) one character takes in the style.
int pitch_units(uint8_t style);

// Characters of one style side by side on one line.
struct text_run {
  int32_t slot = 0;  // the label on the sheet (labels paper); 0 on pages
  int32_t line = 0;  // the line on the page, or within the label
  int32_t x = 0;     // units from column 0
  uint8_t style = 0;
  std::string text;  // code page 437 bytes, one character each
};

struct page_model {
  std::vector<text_run> runs;
  bool ink = false;
  std::size_t cells = 0;
};

constexpr std::size_t max_page_cells = 1u << 18;

struct page_layout {
  paper_geometry paper;
  uint8_t style = 0;
  int32_t line = 0, x = 0, slot = 0;
  bool label_used = false;  // something has been printed on the current label
  page_model page;
  int64_t blank_pending = 0;  // blank pages not given out yet
  int64_t pages = 0;          // pages given out
  int64_t dropped_cells = 0;  // characters past max_page_cells
  // Takes each finished page; false stops the layout (an output failed).
  std::function<bool(const page_model&)> emit;
  bool failed = false;
};

void layout_init(page_layout& l, const paper_geometry& paper);
void layout_character(page_layout& l, uint8_t byte);
void layout_carriage_return(page_layout& l);
void layout_line_feed(page_layout& l);
void layout_form_feed(page_layout& l);
void layout_code(page_layout& l, printer_code code);
// The end of the stream: the last page goes out when it has ink.
void layout_finish(page_layout& l);
