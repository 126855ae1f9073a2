// The data directory, the current printer and korvl.ini, the one-line file
// that keeps both between runs.
//
// korvl.ini lives in the directory the program was started from and holds
// exactly the data directory in DOS form, a blank and the printer digit,
// with no line end ("C:\DISKS 0").  It is read as a whitespace-free word and
// a one-character number, and rewritten whole on every change: deleted,
// created again, written, closed.
//
// The file is outside input, so it is read into a bounded buffer and the
// word is checked before it is used: an empty file, a missing digit, binary
// junk or a directory longer than DOS allows falls back to the start
// directory (with the path dialog's failure message) and printer 0, and the
// file is written again in its proper form.
//
// "Set new path for database" asks for a drive letter and a pathname in a
// small dialog, creates every missing directory along the new path (leaving
// the current directory inside it) and saves the result.
#include "toolkit/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dosfs.h"
#include "platform/notes.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/exit.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

uint16_t start_drive = 0;
uint16_t current_drive_at_start = 0;
uint16_t logical_drive_count = 0;

std::string start_directory;
std::string data_directory;
std::string catalogue_path;
int16_t current_printer = 0;
std::string printer_name;

namespace {

// The longest DOS path with its drive: 64 characters plus "C:".
constexpr std::size_t max_dos_path = 66;
// More than a valid file can hold; anything beyond is never looked at.
constexpr int32_t settings_read_limit = 512;

const char* const printer_names[] = {"Epson Compatible", "Brother M-1409", "Tandy DMP200",
                                     "Toshiba P321/351"};

std::string settings_file;  // fixed by the first settings_load
// What korvl.ini holds as far as this run knows (read or written last);
// a save that would write the same bytes again writes nothing, so a
// directory the user cannot write is no obstacle as long as nothing
// changes.
std::string settings_content;
bool settings_content_known = false;
// The content a save failed to write: the same values are not tried (and
// reported) again, only a change is.
std::string settings_failed_content;

// The last answers of the path dialog in this run.
char dialog_drive[2] = "";
char dialog_pathname[22] = "";

struct settings_values {
  std::string path;
  bool has_printer = false;
  int printer = 0;
};

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads "%s %1i" from the settings file: a whitespace-free word, then one
// character that must be a digit.  False when the file cannot be opened.
bool read_settings(settings_values& values) {
  int handle = dos_open(settings_file.c_str(), 0);
  if (handle < 0) return false;
  std::string content(settings_read_limit, '\0');
  int32_t got = dos_read(handle, content.data(), settings_read_limit);
  dos_close(handle);
  content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  settings_content = content;
  settings_content_known = true;

  std::size_t i = 0;
  while (i < content.size() && is_space(content[i])) ++i;
  std::size_t start = i;
  while (i < content.size() && !is_space(content[i])) ++i;
  values.path = content.substr(start, i - start);
  while (i < content.size() && is_space(content[i])) ++i;
  if (i < content.size() && content[i] >= '0' && content[i] <= '9') {
    values.has_printer = true;
    values.printer = content[i] - '0';
  }
  return true;
}

// A data directory we can work with: a drive letter, a colon, then
// printable characters, no longer than DOS allows.
bool usable_path(const std::string& path) {
  if (path.size() < 2 || path.size() > max_dos_path) return false;
  unsigned char letter = static_cast<unsigned char>(path[0]);
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) || path[1] != ':')
    return false;
  for (unsigned char c : path)
    if (c <= ' ' || c >= 0x7F) return false;
  return true;
}

void strip_trailing_backslashes(std::string& path, bool keep_root) {
  while (!path.empty() && path.back() == '\\') {
    if (keep_root && path.size() == 3 && path[1] == ':') break;
    path.pop_back();
  }
}

void set_data_directory(const std::string& path) {
  data_directory = path;
  catalogue_path = data_directory + "\\korvel";
}

// Shows a message with the bottom window out of the way, waits for a key
// and puts the bottom window back.
void status_pause(const char* text) {
  beep();
  status_wait(text);
}

// Creates one directory of a path, or changes into it when it exists.  On
// failure the message goes up with the bottom window out of the way, and
// the bottom window comes back afterwards in any case: a Retry answer to a
// device error on the way here has hidden it and left those rows blank.
bool make_one_directory(const std::string& dir) {
  if (dos_chdir(dir.c_str()) == 0) return true;
  if (dos_mkdir(dir.c_str()) == 0) return true;
  beep();
  platform_note("cannot create the directory " + dos_host_name(dir.c_str()));
  if (bottom_window) win_hide(bottom_window);
  status_show("Path not found/Unable to create directory ...");
  wait_key();
  bottom_window_show();
  return false;
}

}  // namespace

std::string today_mmddyy() {
  int year = 0, month = 0, day = 0, weekday = 0;
  dos_get_date(&year, &month, &day, &weekday);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  return text;
}

// korvl.ini could not be written: the values stay in memory for this run.
// The status line names the file by its DOS path; standard error gets the
// host path, so that the user can find the directory that refused it.
void report_unwritable_settings() {
  beep();
  status_wait(("Error in write file " + settings_file + " ... Press any key").c_str());
  platform_note("cannot write " + dos_host_name(settings_file.c_str()) +
                "; the data path and printer are kept for this run only");
}

bool settings_save() {
  char line[max_dos_path + 16];
  int length = std::snprintf(line, sizeof line, "%s %i", data_directory.c_str(), current_printer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) return false;
  const std::string content(line, length);
  if (settings_content_known && settings_content == content) return true;
  if (content == settings_failed_content) return false;
  dos_delete(settings_file.c_str());
  int handle = dos_create(settings_file.c_str(), 0);
  bool written = handle >= 0 && dos_write(handle, line, length) == length;
  if (handle >= 0 && dos_close(handle) != 0) written = false;
  if (!written) {
    settings_content_known = false;
    settings_failed_content = content;
    report_unwritable_settings();
    return false;
  }
  settings_failed_content.clear();
  settings_content.assign(line, length);
  settings_content_known = true;
  return true;
}

// Finds the start directory and the settings file's path the first time
// round; false (with errno) when the current directory cannot be found.
static bool find_settings_file() {
  if (!settings_file.empty()) return true;
  // The start directory is the current directory the first time round; it
  // stays the home of korvl.ini for the whole run, even after a path change
  // has left the current directory somewhere else.
  std::string dir;
  errno = 0;
  int drive = dos_get_drive();
  if (drive < 0 || dos_get_cwd(0, dir) != 0) return false;
  start_directory = std::string(1, static_cast<char>('A' + drive)) + ":";
  if (!dir.empty()) start_directory += "\\" + dir;
  strip_trailing_backslashes(start_directory, false);
  settings_file = start_directory + "\\korvl.ini";
  return true;
}

bool settings_load_quiet() {
  if (!find_settings_file()) return false;
  set_data_directory(start_directory);
  settings_values values;
  int handle = dos_open(settings_file.c_str(), 0);
  if (handle < 0) return true;
  dos_close(handle);
  if (read_settings(values) && usable_path(values.path)) set_data_directory(values.path);
  return true;
}

void settings_load() {
  if (!find_settings_file()) {
    const char* reason = errno ? std::strerror(errno) : "Path not found";
    shell_exit(255, std::string("Cannont find path: ") + reason + "\n", true);
  }
  set_data_directory(start_directory);

  int handle = dos_open(settings_file.c_str(), 0);
  bool created = true;
  if (handle < 0)
    created = settings_save();
  else
    dos_close(handle);

  settings_values values;
  if (!created) {
    // The start directory does not take the file: go on with the start
    // directory and printer 0, which the message has already said.
    values.path = start_directory;
  } else if (!read_settings(values)) {
    beep();
    status_show("Cannot open Korvl.ini file ... Aborting");
    wait_key();
    shell_exit(255, "");
  }

  if (usable_path(values.path)) {
    set_data_directory(values.path);
  } else {
    status_pause("Path not found/Unable to create directory ...");
  }

  if (current_drive_at_start == 1 && logical_drive_count >= 2 && data_directory[0] < 'C' &&
      data_directory[0] != 'A') {
    data_directory[0] = 'B';
    settings_save();
  }
  set_data_directory(data_directory);

  int printer = values.has_printer ? values.printer : 0;
  if (printer < 0 || printer > 3) printer = 0;
  printer_select(printer);
  data_path_show();
}

void printer_select(int n) {
  if (n < 0 || n > 3) n = 0;
  current_printer = static_cast<int16_t>(n);
  printer_name = printer_names[n];
  settings_save();
  mode_line_clear();
  printer_line_show();
}

void data_path_show() {
  if (!desktop_window) return;
  std::string line;
  for (int i = 0; i < 77; ++i) line += "─";
  win_puts(desktop_window, 1, 20, colour_black, colour_white, line.c_str());
  win_printf(desktop_window, 1, 20, colour_black, colour_white, "┤ Current Data path is %-.47s ├",
             data_directory.c_str());
  win_printf(desktop_window, 67, 20, colour_black, colour_white, "┤ %s ├",
             today_mmddyy().c_str());
}

int16_t make_path(const std::string& path) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (path[i + 1] == '\\' && path[i] != ':' && !make_one_directory(path.substr(0, i + 1))) {
      beep();
      return -1;
    }
  }
  if (!make_one_directory(path)) {
    beep();
    return -1;
  }
  return 0;
}

int16_t path_dialog() {
  cursor_show();
  std::string current = "Current path = " + data_directory;

  window* w = nullptr;
  if (win_create(&w, 50, 9) < 0 || !w) {
    status_show("Cannot allocate more memory ... Press any key");
    wait_key();
    cursor_hide();
    return -1;
  }
  colour_pair fill{};
  frame_desc frame{};
  shadow_desc shadow{};
  const int bk = colour_black, lc = colour_lightcyan;
  win_shadow(w, &shadow, 3, colour_darkgray, 219);
  win_frame(w, &frame, 'd', 'd', bk, lc);
  win_fill(w, &fill, bk, lc, ' ');
  win_puts(w, 1, 5, bk, lc, "╠═══════════════════════════════════════════════╣");
  win_puts(w, -1, 6, colour_red, lc, "ESC>Quit                      <ENTER>Continue");
  win_puts(w, 4, 2, bk, lc, "Enter drive letter: ");
  win_puts(w, 8, 3, bk, lc, "Enter pathname: ");
  // A data directory can be longer than the window is wide: show as much
  // as fits inside the frame.
  if (current.size() > 47) current.resize(47);
  win_puts(w, -1, 1, colour_red, lc, current.c_str());

  int16_t result = -1;
  bool shown = false;
  for (bool done = false; !done;) {
    win_puts(w, 24, 2, colour_blue, lc, "[_]");
    if (!shown) {
      win_show(w, -1, 8, 1);
      shown = true;
    }
    // edit_field counts from 1: the cell between the brackets.
    const int column = w->left + 25 + 1, drive_row = w->top + 2 + 1, path_row = w->top + 3 + 1;
    int16_t answer;
    for (;;) {
      answer = edit_field(column, drive_row, 1, dialog_drive, field_letter);
      if (answer == field_esc || dialog_drive[0] != '\0') break;
      beep();
    }
    if (answer == field_esc) break;
    if (answer == key_up) {
      beep();
      continue;
    }
    win_puts(w, 24, 3, colour_blue, lc, "[_____________________]");
    for (;;) {
      answer = edit_field(column, path_row, 21, dialog_pathname, field_text);
      if (answer == key_down) {
        beep();
        continue;
      }
      break;
    }
    if (answer == key_esc || answer == field_esc) break;
    if (answer == key_up) continue;
    result = 0;
    done = true;
  }
  win_hide(w);
  win_destroy(&w);
  cursor_hide();
  return result;
}

void path_change() {
  std::string new_path;
  for (;;) {
    settings_values values;
    if (!read_settings(values)) {
      settings_load();
      // A file that still cannot be read (the start directory refused to
      // take it) leaves the values in memory to work from.
      if (!read_settings(values)) values.path = data_directory;
    }
    if (values.has_printer && values.printer >= 0 && values.printer <= 3)
      current_printer = static_cast<int16_t>(values.printer);

    if (path_dialog() == -1) {
      settings_load();
      return;
    }
    // Only a letter names a drive; a blank or a sign answers nothing.
    char letter = dialog_drive[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
      beep();
      continue;
    }
    std::string pathname = dialog_pathname;
    while (!pathname.empty() && pathname.back() == '\\') pathname.pop_back();
    new_path = std::string(1, letter) + ":";
    if (pathname.empty() || pathname[0] != '\\') new_path += "\\";
    new_path += pathname;
    // korvl.ini keeps the path as one blank-free word before the printer
    // digit, so a path with a blank could never be read back.
    if (new_path.find(' ') != std::string::npos) {
      beep();
      status_wait("A data path cannot contain blanks ... Press any key");
      continue;
    }
    if (make_path(new_path) == 0) break;
  }
  strip_trailing_backslashes(new_path, false);
  set_data_directory(new_path);
  data_path_show();
  cursor_hide();
  settings_save();
}
