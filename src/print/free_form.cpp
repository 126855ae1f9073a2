// free_form.cpp: the free-form label editor and its printing
// (free_form.h).
//
// The editor window is 61 by 14 with a single-line frame, centred at row
// 5.  Text line k (1 to 6) is window row k: its number at column 4, a bar
// at 7 and 50 positions from column 9; the ruler on row 7 marks the 15th,
// 35th and 50th positions (columns 23, 43 and 58), and the three nested
// boxes below it show which lengths print double-wide, normal and
// condensed.
#include "print/free_form.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "print/printer_output.h"
#include "print/printer_types.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

char free_form_text[free_form_lines][70];
char free_form_copies[70];

namespace {

constexpr int text_column = 9;  // window column of a line's first position

void draw_dotted_row(window* w, int line) {
  char row[80];
  std::snprintf(row, sizeof row, "%d  │ %.*s ", line + 1, free_form_width,
                "..................................................");
  win_puts(w, 4, line + 1, colour_black, colour_white, row);
  win_puts_cp437(w, text_column, line + 1, colour_blue, colour_white, free_form_text[line]);
}

void paint_editor(window* w) {
  win_puts(w, 1, 0, colour_black, colour_white, "┤Line#├───────────────────┤ Label Text ├");
  for (int line = 0; line < free_form_lines; ++line) draw_dotted_row(w, line);
  win_puts(w, 0, 7, colour_black, colour_white,
           "├──────┼─┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼─┤");
  const char* const boxes[] = {"│ <DOUBLE-WIDE->│",
                               "├───────────────┴───────────────────┐",
                               "│ <----------- NORMAL-------------->│",
                               "├───────────────────────────────────┴──────────────┐",
                               "│ <--------------------- CONDENSED --------------->│",
                               "┴──────────────────────────────────────────────────┴"};
  for (int i = 0; i < 6; ++i) win_puts(w, 7, 8 + i, colour_black, colour_white, boxes[i]);
  const char* const style[] = {"P S", "R T", "I Y", "N L", "T E"};
  for (int i = 0; i < 5; ++i) win_puts(w, 2, 8 + i, colour_red, colour_white, style[i]);
}

// Edits the six lines in the fixed order 1 .. 6, 1 ...: true when F1 asks
// for the copies, false after Esc.
bool edit_lines(window* w) {
  for (int line = 0;; line = (line + 1) % free_form_lines) {
    char templ[64];
    std::snprintf(templ, sizeof templ, "[%.*s]", free_form_width,
                  "__________________________________________________");
    win_puts(w, text_column - 1, line + 1, colour_white, colour_blue, templ);
    int16_t result = edit_field(w->left + text_column + 1, w->top + line + 2, free_form_width,
                                free_form_text[line], field_text);
    draw_dotted_row(w, line);
    if (result == field_esc || result == -1) return false;
    if (result == key_f1) return true;
    // Every other way out, Up included, goes on to the next line.
  }
}

// The copies prompt on the status line: true on Enter.
bool ask_copies() {
  beep();
  status_show(" Print how MANY labels? <1-999> ");
  screen_puts(33, 23, colour_white, colour_blue, "[___]");
  return edit_field(35, 24, 3, free_form_copies, field_number) == field_enter;
}

}  // namespace

int16_t print_label_line(const char* text) {
  std::size_t n = std::strlen(text);
  if (n == 0) return print_line_end();
  if (n <= 15) {
    print_code(double_wide_on);
    print_string(text);
    print_code(double_wide_off);
  } else if (n <= 36) {
    print_string(text);
  } else {
    print_code(condensed_on);
    print_string(text);
    print_code(condensed_off);
  }
  return print_line_end();
}

int16_t print_free_form_labels(int16_t copies) {
  print_page_number = print_line_count = 0;
  if (printer_ready_prompt() == 27) return -1;
  if (printer_wait_ready() < 0) return -1;
  int16_t result = 0;
  for (int copy = 0; copy < copies; ++copy) {
    for (int line = 0; line < free_form_lines; ++line) {
      line_buffer = free_form_text[line];
      result = print_label_line(line_buffer.c_str());
    }
  }
  return result;
}

void free_form_label_editor() {
  static colour_pair fill;
  static frame_desc frame;
  window* w = nullptr;
  if (win_create(&w, 61, 14) < 0 || !w) {
    status_wait("Out of memory ... Press any key");
    return;
  }
  win_frame(w, &frame, 's', 's', colour_black, colour_white);
  win_fill(w, &fill, colour_black, colour_white, ' ');
  paint_editor(w);
  win_show(w, -1, 5, 1);
  win_hide(bottom_window);
  beep();
  status_show("Enter Label text ....   │ <F1> done │ <ESC> cancel │");
  if (edit_lines(w) && ask_copies()) {
    print_free_form_labels(static_cast<int16_t>(std::atoi(free_form_copies)));
    print_job_end();
  }
  win_hide(w);
  win_destroy(&w);
  bottom_window_show();
}
