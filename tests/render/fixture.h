// Fixtures of the renderer tests: printer streams written out from the
// program's printer table, korvel-print run as a command, PNG pages read
// back as pixels, and the page count and text of a PDF from poppler's
// pdfinfo and pdftotext.
//
//   wire w(2);                       // printer type 2 (Tandy DMP200)
//   w.code(bold_on).text("Hi").end().code(bold_off).ff();
//   tool_run r = korvel_print(dir, w.bytes, {"--type", "2", "-o", dir.file("x.png")});
//   image page = load_png(dir.file("x.png"));
//   box b = ink(page, line_band(0));
//
// Geometry of the pictures (150 pixels per inch): on letter and A4 pages
// line n spans the rows 75 + 25n .. 100 + 25n and column 0 starts at 37.5
// pixels; label k of a label sheet is the 3.5 x 1 inch box at column k % 2
// and row k / 2 of a grid that starts at (0.5, 0.5) inch, its columns
// 4 inches apart.
#pragma once
#include <string>
#include <vector>

#include "printer_codes/printer_codes.h"
#include "support/run_korvel.h"

constexpr double dpi = 150;

// A printer stream as the printer layer sends it.
struct wire {
  int type;
  std::string bytes;
  explicit wire(int printer_type = 0) : type(printer_type) {}
  wire& text(const std::string& s) {  // the string and its NUL
    bytes += s;
    bytes += '\0';
    return *this;
  }
  wire& code(printer_code c) { return text(printer_codes[type][c]); }
  wire& end() {
    bytes += "\r\n";
    return *this;
  }
  wire& line(const std::string& s) { return text(s).end(); }
  wire& ff() {
    bytes += '\f';
    return *this;
  }
  wire& raw(const std::string& s) {
    bytes += s;
    return *this;
  }
};

struct tool_run {
  int status = -1;
  std::string err;  // standard error (and output) of the command
};
// korvel-print with the arguments, the stream on its standard input, in
// dir (its current directory), with PAPERSIZE set to `papersize` (so the
// default paper is not the machine's; "" leaves it unset).
tool_run korvel_print(const temp_dir& dir, const std::string& stream,
                      const std::vector<std::string>& args, const std::string& papersize = "letter");

// A PNG page as grey levels (0 black .. 255 white).
struct image {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
  bool dark(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x] < 128; }
  bool empty() const { return width == 0; }
};
image load_png(const std::string& path);

struct region {
  int x0, y0, x1, y1;  // pixels, x1 and y1 excluded
};
struct box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the dark pixels' bounds, x1 and y1 excluded
  long dark = 0;                       // how many
  int width() const { return x1 - x0; }
  bool empty() const { return dark == 0; }
};
box ink(const image& page, const region& r);
// Line n of a page, the full width.
region line_band(const image& page, int line);
// Line n of label k on a label sheet.
region label_line(int label, int line);
// The whole of label k.
region label_area(int label);
int px(double inches);

// The number of pages pdfinfo counts (-1 when it cannot read the file) and
// its "Page size" line; the text of a page (0: all) from pdftotext -layout.
int pdf_pages(const std::string& path);
std::string pdf_page_size(const std::string& path);
std::string pdf_text(const std::string& path, int page = 0);

