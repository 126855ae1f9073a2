// display.cpp: the browser's record display.
//
// Disk view: the disk information window holds labels with dotted
// templates (show_disk_template) and each value is written over a blank
// template one column to its left (show_field_in_window), so a shorter
// value never leaves part of a longer old one behind.  File view: the
// file listing window's top border carries the disk, tray and type of the
// file record and row 3 its listing line.  Both views put `comment2` in
// the comment window.
//
// Values are code page 437 data and may be longer than their places when
// the catalogue was written by another tool; each is cut at the window's
// right inner edge, and the title and label comment at their cleared
// areas, so nothing runs on into the next row.
#include <cstdio>
#include <cstring>
#include <string>

#include "browse/browse.h"
#include "catalogue/fields.h"
#include "screen/field.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/templates.h"

browse_view current_view = browse_view::disk;

namespace {

// The last inner column of the disk information window (65 wide).
constexpr int disk_inner_right = 63;

// text cut to at most n characters.
std::string cut(const char* text, int n) {
  std::string s(text);
  if (n < 0) n = 0;
  if (s.size() > static_cast<std::size_t>(n)) s.resize(static_cast<std::size_t>(n));
  return s;
}

// A value over `blanks` blanks that start one column to its left.
void value_at(int column, int row, int blanks, const char* text) {
  std::string templ(static_cast<std::size_t>(blanks), ' ');
  std::string value = cut(text, disk_inner_right - column + 1);
  show_field_in_window(disk_info_window, column, row, templ.c_str(), value.c_str());
}

// A text centred on column 32 (32 - length / 2) over a cleared area of
// `width` cells from `from`.
void centred_value(int from, int row, int width, const char* text) {
  std::string value = cut(text, width);
  win_puts(disk_info_window, from, row, colour_blue, colour_white,
           std::string(static_cast<std::size_t>(width), ' ').c_str());
  int column = 32 - static_cast<int>(value.size()) / 2;
  if (column < from) column = from;
  win_puts_cp437(disk_info_window, column, row, colour_blue, colour_white, value.c_str());
}

void show_disk_view() {
  value_at(4, 1, 4, fields.diskno);
  value_at(60, 1, 4, fields.disktray);
  centred_value(7, 1, 44, fields.disktitle);
  value_at(16, 2, 15, fields.volumeid);
  // The label date as MM/DD/YY, over the "../../.." of the template.
  show_field_in_window(disk_info_window, 45, 2, "         ", cut(fields.datemo, 2).c_str());
  win_puts(disk_info_window, 47, 2, colour_blue, colour_white, "/");
  show_field_in_window(disk_info_window, 48, 2, "", cut(fields.dateda, 2).c_str());
  win_puts(disk_info_window, 50, 2, colour_blue, colour_white, "/");
  show_field_in_window(disk_info_window, 51, 2, "", cut(fields.dateyr, 2).c_str());
  value_at(16, 3, 9, fields.used);
  value_at(35, 3, 9, fields.avail);
  value_at(55, 3, 9, fields.labeldate);
  value_at(17, 4, 8, fields.no_files);
  value_at(55, 4, 8, fields.no_dir);
  value_at(16, 5, 16, fields.disk_cat);
  value_at(48, 5, 16, fields.disk_sub);
  centred_value(2, 6, 59, fields.comment1);
}

const char* yes_no(const char* flag) { return flag[0] == '*' ? "YES" : "NO "; }

void show_file_view() {
  window* w = file_header_window;
  win_puts(w, 5, 0, colour_blue, colour_white,
           "════╡ Disk#     ╞════════╡ Tray#     ╞═══════╡ Type             ╞═");
  win_puts_cp437(w, 17, 0, colour_blue, colour_white, cut(fields.diskno, 3).c_str());
  win_puts_cp437(w, 38, 0, colour_blue, colour_white, cut(fields.disktray, 3).c_str());
  win_puts_cp437(w, 57, 0, colour_blue, colour_white, cut(fields.type, 12).c_str());
  // The line is 71 cells wide from column 4, the last one on column 74,
  // just inside the frame; a longer file type, size or time is cut by
  // the formats.
  char line[128];
  std::snprintf(line, sizeof line, "%-12.12s  %8.8s  %8.8s   %8.8s   %3s    %3s    %3s    %3s",
                fields.filename, fields.size, fields.date, fields.time, yes_no(fields.read),
                yes_no(fields.hidden), yes_no(fields.system), yes_no(fields.archive));
  win_puts_cp437(w, 4, 3, colour_red, colour_white, line);
}

}  // namespace

void show_disk_template() {
  window* w = disk_info_window;
  const int fg = colour_black, bg = colour_white;
  win_fill(w, nullptr, fg, bg, -1);
  win_puts(w, 2, 1, fg, bg, "#...");
  win_puts(w, 54, 1, fg, bg, "Tray:...");
  win_puts(w, 2, 2, fg, bg, "Volume Label:............");
  win_puts(w, 34, 2, fg, bg, "Created on../../..");
  win_puts(w, 4, 3, fg, bg, "Bytes used:........");
  win_puts(w, 29, 3, fg, bg, "Free:........");
  win_puts(w, 49, 3, fg, bg, "Date:........");
  win_puts(w, 9, 4, fg, bg, "Files:......");
  win_puts(w, 38, 4, fg, bg, "Sub-directories:......");
  win_puts(w, 6, 5, fg, bg, "Category:...............");
  win_puts(w, 39, 5, fg, bg, "Subject:...............");
  win_puts(w, -1, 6, fg, bg, std::string(55, '.').c_str());
}

void show_record() {
  if (current_view == browse_view::disk)
    show_disk_view();
  else
    show_file_view();
  win_puts(comments_window, 1, 1, colour_black, colour_white, std::string(56, ' ').c_str());
  win_puts_cp437(comments_window, 1, 1, colour_black, colour_white,
                 cut(fields.comment2, 56).c_str());
}
