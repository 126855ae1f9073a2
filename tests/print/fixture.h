// Fixtures of the printing tests: catalogues made with korvel-db, the
// whole program run headless with its printer on a file (or any target),
// and a builder for the byte streams a print job must send, written out
// from the printed formats:
//
//   text(s)     a string as print_string sends it: its bytes and a NUL
//   line(s)     a line printed from the line buffer: text(s), then end()
//   end()       a line end: CR LF, counted; the 60th line of a page is
//               followed by a form feed
//   rep(n, c)   n times c (nothing for n <= 0)
//   ff()        a form feed: line 1, next page
//   code(k)     control sequence k of the printer type, with its NUL
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/run_korvel.h"

// The 27 values of a record in field order.
using record = std::vector<std::string>;

struct disk_values {
  std::string diskno, tray, title, category, subject, labeldate = "03/07/91", rec_type = "S",
                                                      comment1;
  std::string volumeid = "NO LABEL", datemo, dateda, dateyr, used = "12345", avail = "1200000",
              files = "0", dirs = "0";
};
record disk_record(const disk_values& d);
record file_record(const std::string& diskno, const std::string& tray, const std::string& name,
                   const std::string& size = "1234", const std::string& comment = "",
                   const std::string& type = "File", const std::string& date = "03-07-91");

// Creates dir/KORVEL with korvel-db and adds the records in order.
void make_catalogue(const temp_dir& dir, const std::vector<record>& records);
// korvel-db check of dir/KORVEL: its output, empty when the files are sound.
std::string check_catalogue(const temp_dir& dir);

// A run of the program in dir with korvl.ini naming printer type
// `printer`, the printer on `target` (dir/out.prn when empty).  The keys
// come in pieces: the first is the script, each further piece is pushed
// when the program has used up the keys before it and waits for another
// (a report throws away keys typed ahead while it prints, as its Esc check
// reads them).  The dates before and after the run let a test expect the
// date the program printed whatever the hour.
struct print_run {
  korvel_run run;
  std::string out;  // the printer file's bytes (dir/out.prn)
  std::string date_before, date_after;
};
// before(i), when given, runs in the program's process just before piece i
// (1 and up) is pushed: the moment to clear a printer fault.
print_run run_printing(const temp_dir& dir, const std::vector<std::string>& pieces,
                       int printer = 0, const std::string& target = "",
                       std::function<void(std::size_t)> before = {});

// Today's date as the program prints it, MM/DD/YY.
std::string today();

// True when `out` is the golden stream built for the run's date (the date
// before or, across midnight, after the run).
bool printed_as(const print_run& r, const std::function<std::string(const std::string&)>& golden);

// The control sequences, byte for byte, in the order double-wide on, off,
// condensed on, off, bold on, off, underline on, off, printer reset.
enum code_name { dw_on, dw_off, cond_on, cond_off, bold_on, bold_off, ul_on, ul_off, reset };
extern const char* const type_codes[4][9];

struct stream {
  std::string bytes;
  int line_no = 1, page = 1;
  int type = 0;

  explicit stream(int printer_type = 0, int line = 1, int page_no = 1)
      : line_no(line), page(page_no), type(printer_type) {}
  stream& text(const std::string& s);
  stream& line(const std::string& s) { return text(s).end(); }
  stream& end();
  stream& rep(int n, char c = ' ');
  stream& ff();
  stream& code(code_name k) { return text(type_codes[type][k]); }
};

// snprintf into a std::string.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));

