// catalogue_screen.cpp: checking, creating, opening, reading and counting
// the catalogue with the program's windows: the engine error window, the
// create offer, "Making Index %i" and the mode line.
#include "toolkit/catalogue_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/leftovers.h"
#include "engine/engine.h"
#include "platform/dosfs.h"
#include "platform/notes.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/settings.h"
#include "toolkit/spinner.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

// No new catalogue while a copy of the old one is left over: said on the
// status line, until a key.
void leftover_refused() {
  beep();
  status_wait("Not created: a repair left a copy of the catalogue .. Press any key");
}

}  // namespace

int16_t catalogue_check() {
  db_handle* db = db_open(catalogue_path.c_str());
  if (db != nullptr) {
    db_close(db);
    return 0;
  }
  int16_t code = db_error;
  error_window_code(code);
  // Only a catalogue that really is not there is offered for creation:
  // creating over a data file that exists but cannot be opened (in use,
  // damaged, not readable) would destroy what it holds.
  if (code != db_err_not_found || catalogue_data_file_exists(catalogue_path)) return -1;
  // Nor is one offered while a copy left by an interrupted repair may
  // hold the catalogue's records.
  if (!catalogue_leftover_refusal(catalogue_path).empty()) {
    leftover_refused();
    return -1;
  }
  return offer_create_database();
}

int16_t offer_create_database() {
  static colour_pair fill;
  static frame_desc frame;
  static shadow_desc shadow;

  beep();
  window* w = nullptr;
  if (win_create(&w, 56, 7) < 0) {
    beep();
    status_show("OUT OF MEMORY ... Press any key ");
    return -1;
  }
  win_shadow(w, &shadow, 4, colour_black, 219);
  win_frame(w, &frame, 'd', 'd', colour_black, colour_white);
  win_fill(w, &fill, colour_black, colour_white, -1);
  win_printf(w, -1, 2, colour_black, colour_white, "%s.db does not exist.", catalogue_path.c_str());
  win_puts(w, -1, 3, colour_black, colour_white, "Do you wish to create? <Y/N>");
  win_show(w, -1, 7, 1);

  int16_t result = -1;
  if (wait_answer({'Y', 'N'}) == 'Y') {
    win_fill(w, nullptr, -1, -1, -1);
    win_printf(w, -1, 2, colour_black, colour_white, "Creating %s Please wait ...",
               catalogue_path.c_str());
    result = catalogue_create();
  }
  // For the user at the host: where the catalogue is, by the name the data
  // file has on the disk once it was made.
  const std::string data_file = dos_host_name((catalogue_path + ".DB").c_str());
  platform_note(result == 0 ? "created the catalogue " + data_file : "no catalogue at " + data_file);
  win_hide(w);
  win_destroy(&w);
  return result;
}

int16_t catalogue_create() {
  if (data_directory.empty() || data_directory.back() != ':') {
    if (dos_access(data_directory.c_str(), 0) != 0 && make_path(data_directory) != 0) return -1;
  }
  bool box_shown_here = progress_box != nullptr && progress_box->level == 0;
  if (box_shown_here) win_show(progress_box, -1, 14, 1);
  int16_t result = catalogue_store_create(catalogue_path, making_index_line);
  if (box_shown_here) win_hide(progress_box);
  if (result == -2) {
    leftover_refused();
    return -1;
  }
  if (result != 0) error_window();
  return result;
}

int16_t catalogue_open() {
  if (catalogue_store_open(catalogue_path) != 0) {
    error_window();
    return -1;
  }
  return 0;
}

void catalogue_close() { catalogue_store_close(); }

bool catalogue_read_only_said() {
  bool read_only = false;
  if (catalogue_db != nullptr) {
    read_only = db_read_only(catalogue_db) == 1;
  } else if (db_handle* db = db_open(catalogue_path.c_str())) {
    read_only = db_read_only(db) == 1;
    db_close(db);
  }
  if (!read_only) return false;
  beep();
  status_wait("The catalogue is read-only: nothing can be changed .. Press any key");
  return true;
}

int16_t read_current_record(index_handle* index) {
  int16_t status = catalogue_store_read(index);
  if (status == -1) error_window();
  return status;
}

int16_t add_record() {
  if (catalogue_store_add() != 1) {
    beep();
    error_window();
    status_show(" ");
    return -1;
  }
  status_show(" ");
  return 1;
}

void error_window() { error_window_code(db_error); }

void error_window_code(int16_t code) {
  static colour_pair fill;
  static frame_desc frame;
  static shadow_desc shadow;

  const char* message = db_error_text(code);
  beep();
  beep();
  window* w = nullptr;
  if (win_create(&w, 50, 4) < 0) {
    // No window to be had: the message goes on the status line instead.
    status_wait(message);
    return;
  }
  // The bottom shadow leaves rows 0 and 2 as the frame's lines, so the two
  // captions sit in the frame between their box joints.
  win_shadow(w, &shadow, 4, colour_black, 219);
  win_frame(w, &frame, 'd', 'd', colour_white, colour_red);
  win_fill(w, &fill, colour_white, colour_red, -1);
  win_puts(w, -1, 0, colour_white, colour_red, "┤ ERROR ERROR ├");
  win_puts(w, -1, 1, colour_yellow, colour_red, message);
  win_puts(w, -1, 2, colour_white, colour_red, "┤ Press any key ├");
  win_show(w, -1, -1, 1);
  // The host's reason (a full disk, a read-only file), when the engine
  // kept one, goes on the status line under the window: the engine's text
  // alone cannot tell a full disk from a damaged file.
  // A message the caller left on the status line (a "... Press any key"
  // that waits after the window) comes back once the window is closed.
  const char* host = db_host_error();
  const bool with_reason = host && *host;
  const bool bottom_shown = bottom_window && bottom_window->level != 0;
  constexpr int status_top = 22, status_rows = 3;
  std::string kept;
  if (with_reason) {
    if (bottom_shown) {
      win_hide(bottom_window);
    } else {
      for (int row = status_top; row < status_top + status_rows; ++row)
        kept.append(reinterpret_cast<const char*>(screen_cell(0, row)), 2 * static_cast<std::size_t>(screen.columns));
    }
    status_show((std::string("Reason: ") + host).c_str());
  }
  wait_key();
  win_hide(w);
  win_destroy(&w);
  if (with_reason) {
    if (bottom_shown)
      bottom_window_show();
    else
      std::memcpy(screen_cell(0, status_top), kept.data(), kept.size());
  }
}

void making_index_line(int n) { index_progress_show(n); }

void mode_line_show(const char* mode, int32_t count) {
  // The count is decimal text shown in seven cells, padded with leading
  // zeros ("0000012 records"); the zero padding is done by hand because
  // the C library pads a string conversion with blanks only.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(count));
  std::string count_text(digits, std::min<std::size_t>(std::strlen(digits), 7));
  count_text.insert(0, 7 - count_text.size(), '0');
  mode_line_clear();
  screen_printf(0, 0, colour_black, colour_lightcyan, "Current mode=%5.5s│", mode);
  screen_printf(19, 0, colour_black, colour_lightcyan, "%-24.24s = OPENED│%s records in database",
                catalogue_path.c_str(), count_text.c_str());
}

int32_t count_records(const char* mode) {
  turning_bar_reset();
  int32_t count = catalogue_store_count(turning_bar_step);
  if (count < 0) {
    error_window();
    return -1;
  }
  mode_line_show(mode, count);
  return count;
}
