// paper.h: the geometry of the three papers a printer stream is laid out
// on.  Horizontal positions are counted in 1/170 inch, so that every pitch
// is a whole number of units: 10 characters per inch (normal) 17 units, 17
// cpi (condensed) 10, 5 cpi (double-wide) 34, 8.5 cpi (both) 20.  Lines are
// 1/6 inch.
//
//  - letter (8.5 x 11 in) and a4 (210 x 297 mm): 66 lines of 1/6 inch a
//    page; printing starts 3 lines (1/2 inch) below the top edge and 1/4
//    inch from the left, on a carriage 8 inches wide (80 columns at 10
//    cpi).  A page takes 60 lines; the 61st line without a form feed goes
//    to the next page, as a printer skipping over the perforation does, so
//    the bottom keeps the same 1/2 inch.  A4 keeps the same lines and
//    margins.
//  - labels: continuous label stock, one label per six lines (1 inch), 3.5
//    inches wide -- 34 columns at 10 cpi, 59 at 17 cpi -- laid out on
//    letter sheets as a grid of as many labels as fit, with cut marks.
//  - label: the same label stock, one label a page and the page the label
//    itself (3.5 x 1 inch, no margins, no cut marks): the picture of one
//    label, as a web page shows it.
#pragma once
#include <cstdint>

enum class paper_kind : uint8_t { letter, a4, labels, label };

constexpr int units_per_inch = 170;
constexpr int lines_per_inch = 6;

struct paper_geometry {
  paper_kind kind = paper_kind::letter;
  double width_in = 8.5, height_in = 11;  // the sheet
  // Pages of text (letter, a4).
  double left_in = 0.25, top_in = 0.5;    // where line 0, column 0 is
  int lines = 60;                         // lines a page takes
  int carriage_units = 8 * units_per_inch;
  // Label sheets: the grid of labels and where it starts.
  int label_lines = 6;
  int label_units = 7 * units_per_inch / 2;  // 3.5 in, the label's width
  double label_inset_in = 0.015;             // from the label's left edge to column 0
  double grid_left_in = 0.5, grid_top_in = 0.5, column_gap_in = 0.5;
  int columns = 1, rows = 1;                 // labels across and down a sheet
  double label_width_in() const { return static_cast<double>(label_units) / units_per_inch; }
  double label_height_in() const { return static_cast<double>(label_lines) / lines_per_inch; }
  int labels_per_page() const { return columns * rows; }
  // Top-left corner of label `slot` (0 .. labels_per_page - 1, across
  // then down).
  double label_x_in(int slot) const {
    return grid_left_in + (slot % columns) * (label_width_in() + column_gap_in);
  }
  double label_y_in(int slot) const { return grid_top_in + (slot / columns) * label_height_in(); }
};

paper_geometry paper_for(paper_kind kind);
// Whether the paper is label stock (labels or label): six lines a label,
// nothing printed past a label's right edge.
inline bool paper_is_label_stock(const paper_geometry& p) {
  return p.kind == paper_kind::labels || p.kind == paper_kind::label;
}
// "letter", "a4", "labels"; false for any other word.
bool paper_from_name(const char* name, paper_kind& kind);
