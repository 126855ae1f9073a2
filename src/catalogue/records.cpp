// records.cpp: moving catalogue records between the engine and the field
// buffers, counting them for the mode line, and the engine error window.
//
// Reading copies each stored value into its field buffer, cut to the
// buffer; a value the record does not have leaves an empty buffer.  Adding
// hands the 27 buffers to the engine as one record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/settings.h"
#include "shell/status.h"
#include "shell/templates.h"

namespace {

// The record buffer of the catalogue's own records, which stay far below
// this size; a longer record is read into a buffer of its own length.
constexpr int32_t record_buffer_size = 649;

const char spinner_characters[] = {'\\', '|', '/', '-'};

}  // namespace

int16_t read_current_record(index_handle* index) {
  int16_t length = 0;
  int16_t status = rec_length(catalogue_db, index, &length);
  if (status != 1) {
    if (status == -1) error_window();
    return status;
  }
  int16_t count = db_field_count(catalogue_db);
  if (count < 0) {
    error_window();
    return -1;
  }
  std::vector<char> buffer(static_cast<std::size_t>(
      length >= record_buffer_size ? length + 1 : record_buffer_size + 1));
  std::vector<char*> values(static_cast<std::size_t>(count) + 1, nullptr);
  status = rec_read(catalogue_db, index, values.data(), buffer.data(),
                    static_cast<int32_t>(buffer.size()));
  if (status == -3) return -3;
  if (status != 1) {
    error_window();
    return -1;
  }
  for (int i = 0; i < field_count; ++i)
    field_set(field_buffer(i), i < count ? values[static_cast<std::size_t>(i)] : nullptr);
  return 1;
}

int16_t add_record() {
  if (rec_add(catalogue_db, nullptr, field_table()) != 1) {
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
  wait_key();
  win_hide(w);
  win_destroy(&w);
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
  int32_t count = 0;
  int spin = 0;
  int16_t status = cur_first(catalogue_db, Idex1);
  while (status == 1) {
    ++count;
    screen_printf(76, 23, colour_black, colour_white, "[%1c]", spinner_characters[spin]);
    spin = (spin + 1) % 4;
    status = cur_next(catalogue_db, Idex1);
  }
  if (status == -1) {
    error_window();
    return -1;
  }
  mode_line_show(mode, count);
  return count;
}
