// catalogue.cpp: the catalogue's schema, and checking, creating, opening
// and closing it.
//
// The schema is fixed: 27 fields (catalogue/fields.h) and eleven indexes in
// a fixed order, so that every catalogue made by this program numbers its
// indexes 1 to 11 the same way.  Opening looks every index up by name; a
// catalogue without them (a missing or damaged KORVEL.IDX) does not open,
// and the database utilities can rebuild it.
#include "catalogue/catalogue.h"

#include <string>

#include "engine/engine.h"
#include "platform/dosfs.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/settings.h"
#include "shell/status.h"
#include "shell/templates.h"

db_handle* catalogue_db = nullptr;
index_handle *Idex1 = nullptr, *Idex1a = nullptr, *Idex6 = nullptr, *Idex6a = nullptr,
             *Idex7 = nullptr, *Idex7a = nullptr, *Idex4 = nullptr, *Idex8 = nullptr,
             *Idex2 = nullptr, *Idex3 = nullptr, *Idex5 = nullptr;

namespace {

const char* const keys_1[] = {"diskno", "disktray", "header", nullptr};
const char* const keys_1a[] = {"diskno", "disktray", "rec_type", nullptr};
const char* const keys_6[] = {"disk_cat", "header", nullptr};
const char* const keys_6a[] = {"disk_cat", "rec_type", nullptr};
const char* const keys_7[] = {"disk_sub", "header", nullptr};
const char* const keys_7a[] = {"disk_sub", "rec_type", nullptr};
const char* const keys_4[] = {"filename", "rec_type", nullptr};
const char* const keys_8[] = {"header", nullptr};
const char* const keys_2[] = {"disktray", "header", nullptr};
const char* const keys_3[] = {"disktitle", "header", nullptr};
const char* const keys_5[] = {"labeldate", "header", nullptr};

// The order of opening (the order the handles are looked up in).
struct lookup {
  const char* name;
  index_handle** handle;
};
const lookup open_order[] = {{"Idex5", &Idex5},   {"Idex3", &Idex3}, {"Idex2", &Idex2},
                             {"Idex8", &Idex8},   {"Idex7a", &Idex7a}, {"Idex7", &Idex7},
                             {"Idex6a", &Idex6a}, {"Idex6", &Idex6}, {"Idex1a", &Idex1a},
                             {"Idex1", &Idex1},   {"Idex4", &Idex4}};

void forget_handles() {
  catalogue_db = nullptr;
  for (const lookup& l : open_order) *l.handle = nullptr;
}

// The data file of the catalogue, as a DOS path.
std::string data_file_path() { return catalogue_path + ".DB"; }

}  // namespace

const catalogue_index_def catalogue_indexes[11] = {
    {"Idex1", keys_1}, {"Idex1a", keys_1a}, {"Idex6", keys_6}, {"Idex6a", keys_6a},
    {"Idex7", keys_7}, {"Idex7a", keys_7a}, {"Idex4", keys_4}, {"Idex8", keys_8},
    {"Idex2", keys_2}, {"Idex3", keys_3},   {"Idex5", keys_5}};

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
  if (code != db_err_not_found || dos_access(data_file_path().c_str(), 0) == 0) return -1;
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
  for (;;) {
    int16_t key = get_key();
    if (key == 'N' || key == 'n') break;
    if (key == 'Y' || key == 'y') {
      win_fill(w, nullptr, -1, -1, -1);
      win_printf(w, -1, 2, colour_black, colour_white, "Creating %s Please wait ...",
                 catalogue_path.c_str());
      result = catalogue_create();
      break;
    }
    beep();
  }
  win_hide(w);
  win_destroy(&w);
  return result;
}

int16_t catalogue_create() {
  if (data_directory.empty() || data_directory.back() != ':') {
    if (dos_access(data_directory.c_str(), 0) != 0 && make_path(data_directory) != 0) return -1;
  }
  db_handle* db = db_create(catalogue_path.c_str(), 0, field_names);
  if (db == nullptr) {
    error_window();
    return -1;
  }
  bool box_shown_here = progress_box != nullptr && progress_box->level == 0;
  if (box_shown_here) win_show(progress_box, -1, 14, 1);
  int16_t result = 0;
  for (int i = 0; i < 11; ++i) {
    making_index_line(i + 1);
    if (index_create(db, catalogue_indexes[i].name, catalogue_indexes[i].keys) != 1) {
      error_window();
      result = -1;
      break;
    }
  }
  if (box_shown_here) win_hide(progress_box);
  if (db_close(db) != 1 && result == 0) {
    error_window();
    result = -1;
  }
  return result;
}

int16_t catalogue_open() {
  catalogue_db = db_open(catalogue_path.c_str());
  if (catalogue_db == nullptr) {
    error_window();
    forget_handles();
    return -1;
  }
  for (const lookup& l : open_order) {
    *l.handle = index_find(catalogue_db, l.name);
    if (*l.handle == nullptr) {
      int16_t code = db_error;
      db_close(catalogue_db);
      forget_handles();
      error_window_code(code);
      return -1;
    }
  }
  return 0;
}

void catalogue_close() {
  if (catalogue_db != nullptr) db_close(catalogue_db);
  forget_handles();
}
