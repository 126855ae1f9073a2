// Helpers of the file manager's tests: the whole program run headless from
// the main menu into the cataloguing form and, with Ctrl-P, into the file
// manager on a filter; and the list window read back from a screen.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/floppy.h"
#include "support/run_korvel.h"

namespace fm {

// Main menu -> "Catalog a Diskette" on a C: without a catalogue (the
// create offer answered Y) -> Ctrl-P -> the filter typed over the default.
inline std::string into_manager(const std::string& filter) {
  return "<Enter><Space>y<Ctrl-P><Del>" + filter + "<Enter>";
}
// Ctrl-P again from the cataloguing form.
inline std::string again(const std::string& filter) { return "<Ctrl-P><Del>" + filter + "<Enter>"; }
// The Sort Selection menu's items: 0 name ... 4 time.
inline std::string sort_by(int item) {
  std::string keys;
  for (int i = 0; i < item; ++i) keys += "<Down>";
  return keys + "<Enter>";
}
// Out of the file manager, out of ADD mode, out of the program.
inline const char* const leave_all = "<Esc><Esc>q";

// The list window: 54 x 15 centred at row 4 (columns 13-66); entry rows
// are screen rows 5-16, each line starting at column 15.
constexpr int list_left = 13, first_row = 5, rows_shown = 12, line_column = 15;
constexpr int status_row = 23;
constexpr uint8_t bar_attr = 0x0A;  // light green on black

// The 50-cell line of each shown row.
inline std::vector<std::string> shown_lines(const korvel_screen& s) {
  std::vector<std::string> lines;
  for (int r = first_row; r < first_row + rows_shown; ++r) lines.push_back(s.cells(line_column, r, 50));
  return lines;
}
// Blanks cut at both ends.
inline std::string trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}
// "NAME.EXT" of a shown line ("NAME" when it has no extension).
inline std::string line_name(const std::string& line) {
  std::string base = trimmed(line.substr(0, 10)), ext = trimmed(line.substr(10, 4));
  return ext.empty() ? base : base + "." + ext;
}
// The names of the shown rows that hold entries (up to a blank row or the
// totals line); "." shows as "" and ".." as "." (their base names).
inline std::vector<std::string> shown_names(const korvel_screen& s) {
  std::vector<std::string> names;
  for (const std::string& line : shown_lines(s)) {
    if (trimmed(line).empty() || line.find("Files,") != std::string::npos) break;
    names.push_back(line_name(line));
  }
  return names;
}
// The screen row of the bar (-1 when no row is lit) and its entry's name.
inline int bar_row(const korvel_screen& s) {
  int found = -1;
  for (int r = first_row; r < first_row + rows_shown; ++r)
    if (s.attr(line_column, r) == bar_attr && s.attr(line_column + 49, r) == bar_attr) {
      if (found >= 0) return -1;
      found = r;
    }
  return found;
}
inline std::string bar_name(const korvel_screen& s) {
  int r = bar_row(s);
  return r < 0 ? "" : line_name(s.cells(line_column, r, 50));
}
// A run in a start directory (C:), with extra arguments.
inline korvel_run run(const std::string& c_dir, const std::string& keys,
                      std::vector<std::string> args = {}, std::function<void()> in_child = {}) {
  korvel_options o;
  o.dir = c_dir;
  o.keys = keys;
  o.args = std::move(args);
  o.in_child = std::move(in_child);
  return run_korvel(o);
}

// The same moment as local time: for host files, whose listed times are
// local.
std::time_t local(const std::string& when);
// Sets a host file's modification time.
void set_mtime(const std::string& path, std::time_t t);

}  // namespace fm
