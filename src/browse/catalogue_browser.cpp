// catalogue_browser.cpp: browse_catalogue -- one Thumb thru mode from its
// start to the user's Esc: the catalogue checked, opened and counted, the
// key prompts in the disk information window (modes 1 to 3) or the file
// listing window (mode 4), and browse_records for each key typed.
//
// The key prompts are fields of the windows' own templates: their
// positions are offsets inside the window, which is centred, so they are
// taken from where the window stands.  Esc (90 from the field editor) at a
// prompt leaves the mode; F1 or Up asks again.
#include "browse/browse.h"

#include <string>

#include "browse/session.h"
#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

// A key prompt's field at (column, row) inside a window.
int16_t prompt_field(window* w, int column, int row, int length, char* buffer, int input_class,
                     int index, const char* message) {
  status_show(message);
  form_slot slot{static_cast<int16_t>(w->top + row), static_cast<int16_t>(w->left + column),
                 static_cast<int16_t>(length), buffer, static_cast<int16_t>(input_class)};
  return edit_form_field(&slot, index);
}

bool leaves(int16_t result) { return result == field_esc; }
bool asks_again(int16_t result, int16_t below) {
  return result != field_esc && result != key_esc && result < below;
}

// Mode 1: the disk number, then the tray; Up or F1 in the tray field goes
// back to the disk number.  False on Esc.
bool ask_disk_and_tray() {
  int16_t result;
  do {
    result = prompt_field(disk_info_window, 3, 1, 3, fields.diskno, field_number, 0,
                          "Enter 'DISK NUMBER'...  <ESC> cancel");
    if (leaves(result)) return false;
    result = prompt_field(disk_info_window, 59, 1, 3, fields.disktray, field_number, 1,
                          "Enter 'TRAY NUMBER' ... <ESC> cancel ");
  } while (asks_again(result, 2));
  return !leaves(result);
}

// Modes 2 and 3: the category or the subject.  False on Esc.
bool ask_category_or_subject(int mode) {
  bool category = mode == browse_by_category;
  int16_t result;
  do {
    result = category ? prompt_field(disk_info_window, 16, 5, 15, fields.disk_cat, field_text, 2,
                                     "Enter 'CATEGORY'...  <ESC> to cancel")
                      : prompt_field(disk_info_window, 47, 5, 15, fields.disk_sub, field_text, 3,
                                     "Enter 'SUBJECT'...     <ESC> to cancel");
  } while (asks_again(result, category ? 3 : 4));
  return !leaves(result);
}

// Modes 1 to 3: a key, a browse, again until Esc or until the browse is
// left.
void browse_disks(int mode) {
  char* disk_keys[] = {fields.diskno, fields.disktray, fields.header, nullptr};
  char* category_keys[] = {fields.disk_cat, fields.header, nullptr};
  char* subject_keys[] = {fields.disk_sub, fields.header, nullptr};
  char* file_record_keys[] = {fields.diskno, fields.disktray, fields.rec_type, nullptr};
  for (;;) {
    fields_clear();
    show_disk_template();
    browse_count_show();
    if (browse_count <= 0) {
      beep();
      status_ask("Database is EMPTY ... Cannot perform this service. <ESC> to continue", {key_esc},
                 false);
      return;
    }
    bool asked = mode == browse_by_disk ? ask_disk_and_tray() : ask_category_or_subject(mode);
    if (!asked) return;
    field_set(fields.header, "H");
    int16_t result;
    if (mode == browse_by_disk)
      result = browse_records(catalogue_db, Idex1, disk_keys, Idex1a, file_record_keys, 'H', 2);
    else if (mode == browse_by_category)
      result = browse_records(catalogue_db, Idex6, category_keys, Idex1a, file_record_keys, 'H', 1);
    else
      result = browse_records(catalogue_db, Idex7, subject_keys, Idex1a, file_record_keys, 'H', 1);
    if (result == -1) return;
  }
}

// The file listing window's top border without the record's disk, tray
// and type.
void listing_border() {
  static const std::string border = [] {
    std::string s;
    for (int i = 0; i < 65; ++i) s += "═";
    return s;
  }();
  win_puts(file_header_window, 5, 0, colour_blue, colour_white, border.c_str());
}

// Mode 4: a file name, a browse, again until Esc or until the browse is
// left.
void browse_files() {
  char* file_keys[] = {fields.filename, fields.rec_type, nullptr};
  win_show(file_header_window, -1, 8, 1);
  current_view = browse_view::file;
  win_show(comments_window, -1, 16, 1);
  for (;;) {
    fields.filename[0] = '\0';
    file_listing_header_show();
    int16_t result;
    do {
      result = prompt_field(file_header_window, 2, 3, 13, fields.filename, field_text, 4,
                            "Enter 'FILENAME'...     <ESC> cancel");
    } while (asks_again(result, 5));
    if (leaves(result)) break;
    file_listing_header_show();
    field_set(fields.rec_type, "R");
    result = browse_records(catalogue_db, Idex4, file_keys, Idex4, file_keys, 'R', 1);
    listing_border();
    if (result == -1) break;
  }
  win_hide(file_header_window);
  win_hide(comments_window);
  current_view = browse_view::disk;
}

void leave(int mode) {
  if (mode != browse_by_filename) win_hide(disk_info_window);
  mode_line_clear();
  printer_line_show();
  bottom_window_show();
  catalogue_close();
}

}  // namespace

int16_t browse_catalogue(int mode) {
  if (mode < browse_by_disk || mode > browse_by_filename) return -1;
  current_view = browse_view::disk;
  if (catalogue_check() != 0) return -1;
  if (catalogue_open() != 0) return -1;

  if (mode != browse_by_filename) win_show(disk_info_window, -1, 4, 1);
  win_hide(bottom_window);
  status_show("Checking Database ... Please wait ...");
  browse_count = count_records("THUMB");
  if (browse_count < 0) {
    leave(mode);
    return -1;
  }

  if (mode == browse_by_filename) {
    // The empty check and the disk template come first, as in the other
    // modes; the file windows go up only when there is something to find.
    fields_clear();
    show_disk_template();
    browse_count_show();
    if (browse_count == 0) {
      beep();
      status_ask("Database is EMPTY ... Cannot perform this service. <ESC> to continue", {key_esc},
                 false);
    } else {
      browse_files();
    }
  } else {
    browse_disks(mode);
  }
  leave(mode);
  return 0;
}
