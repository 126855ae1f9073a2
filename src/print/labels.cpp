// labels.cpp: the catalogued-diskette label, the alignment pattern and
// the backup-set labels (labels.h).
//
// Centring: L is the length of the text being centred and L/2 is integer
// division; a count of spaces that is zero or less sends nothing.  Every
// run of spaces goes through print_repeat, every text and sequence through
// print_string (so each is followed by its NUL), every line end through
// print_line_end.
#include "print/labels.h"

#include <cstdlib>
#include <cstring>

#include "catalogue/fields.h"
#include "platform/printer.h"
#include "print/printer_output.h"
#include "print/printer_types.h"
#include "toolkit/settings.h"

namespace {

int length(const char* text) { return static_cast<int>(std::strlen(text)); }

// The value of a count typed as text: its leading digits, 0 when there are
// none.
int leading_number(const char* text) {
  int n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) n = n * 10 + (*text - '0');
  return n;
}

// A title shorter than 16 characters centred in 17 double-wide cells, and
// its line end.
void print_short_title_line(const char* title) {
  int l = length(title);
  print_repeat(1, ' ');
  print_repeat(7 - l / 2, ' ');
  print_string(title);
  print_repeat(8 - l / 2, ' ');
  if (l % 2 == 0) print_repeat(1, ' ');
  print_line_end();
}

// A longer title centred in 32 columns (the edges are the caller's).
void print_long_title(const char* title) {
  int l = length(title);
  print_repeat(16 - l / 2, ' ');
  print_string(title);
  print_repeat(16 - l + l / 2, ' ');
}

// One backup label (six lines).
void print_backup_label(int number, const char* count_text, const std::string& today) {
  print_code(double_wide_on);
  print_code(underline_on);
  print_code(bold_on);
  print_string("* -BACKUP DISK- *");
  print_line_end();
  print_code(double_wide_off);
  print_code(underline_off);
  print_code(bold_off);

  print_code(condensed_on);
  line_printf("Disk %-3i of %-3s                     Backed up on %8s", number, count_text,
              today.c_str());
  print_line_buffer();
  print_code(condensed_off);

  const char* title = fields.disktitle;
  if (length(title) < 16) {
    print_code(double_wide_on);
    print_code(bold_on);
    print_short_title_line(title);
    print_code(double_wide_off);
    print_code(bold_off);
  } else {
    print_code(printer_reset);
    print_code(bold_on);
    print_code(underline_on);
    print_repeat(1, ' ');
    print_long_title(title);
    print_repeat(1, ' ');
    print_line_end();
    print_code(underline_off);
    print_code(bold_off);
  }

  print_page_number = print_line_count = 0;
  print_code(condensed_on);
  print_code(underline_on);
  print_page_number = print_line_count = 0;
  print_code(bold_on);
  line_printf("   PATH: %-50.50s", fields.comment1);
  print_line_buffer();
  print_code(underline_off);

  const char* comment = fields.comment2;
  print_repeat(30 - length(comment) / 2, ' ');
  print_string(comment);
  print_code(underline_off);
  print_code(bold_off);
  print_code(condensed_off);
  print_line_end();
  print_line_end();
}

}  // namespace

int16_t print_disk_label() {
  print_line_count = 1;
  line_buffer.clear();
  print_code(printer_reset);

  const char* title = fields.disktitle;
  if (length(title) < 16) {
    print_code(double_wide_on);
    print_code(underline_on);
    print_code(bold_on);
    print_short_title_line(title);
    print_code(underline_off);
    print_code(bold_off);
    print_code(double_wide_off);
    print_code(printer_reset);
  } else {
    // 34 columns between two asterisks for titles up to 30 characters.
    print_code(underline_on);
    print_code(bold_on);
    print_string("*");
    print_long_title(title);
    print_string("*");
    print_line_end();
    print_code(underline_off);
    print_code(bold_off);
  }

  print_code(printer_reset);
  print_code(bold_on);
  line_printf("Disk: %-3s    %-8s    Tray: %3s", fields.diskno, fields.labeldate, fields.disktray);
  print_line_buffer();
  print_code(bold_off);

  print_code(condensed_on);
  line_printf("  Category: %15s       Subject: %15s", fields.disk_cat, fields.disk_sub);
  print_line_buffer();

  print_code(underline_on);
  line_printf("Bytes used: %15s    Bytes free: %15s", fields.used, fields.avail);
  print_line_buffer();
  print_code(underline_off);

  const char* comment = fields.comment1;
  if (*comment) {
    print_code(bold_on);
    print_repeat(30 - length(comment) / 2, ' ');
    print_string(comment);
    print_line_end();
    print_line_end();
    print_code(bold_off);
  } else {
    print_line_end();
    print_line_end();
  }
  print_code(condensed_off);
  print_line_count = 1;
  return 0;
}

std::string disk_label_bytes() {
  std::string bytes;
  const int16_t lines = print_line_count;
  printer_capture(&bytes);
  print_disk_label();
  printer_capture(nullptr);
  print_line_count = lines;
  return bytes;
}

void print_alignment_test() {
  // The pattern is one label of the stock, so, like a label, it keeps the
  // line counter away from the page length: no form feed can fall inside.
  print_line_count = 1;
  line_buffer.clear();
  print_code(printer_reset);
  for (int i = 0; i < 5; ++i) {
    print_string("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    print_line_end();
  }
  print_line_end();
  print_line_count = 1;
}

int16_t print_backup_labels() {
  int count = leading_number(fields.disktray);
  if (printer_ready_prompt() == 27) return -1;
  if (printer_wait_ready() < 0) return -1;
  print_page_number = print_line_count = 0;
  print_code(printer_reset);
  line_buffer.clear();
  std::string today = today_mmddyy();
  for (int i = 1; i <= count; ++i) print_backup_label(i, fields.disktray, today);
  print_page_number = print_line_count = 0;
  return 0;
}
