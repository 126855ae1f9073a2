// reorder.cpp: the tray re-order (see reorder.h): preparation, the two
// phases, the end and the failure path, with the progress box and the
// do-not-interrupt box.
//
// Records are read and written whole, as tables of their stored values
// (never cut to the width of a field buffer); only `diskno` changes.
#include "maintenance/reorder.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalogue/fields.h"
#include "engine/engine.h"
#include "filemgr/file_copy.h"
#include "filemgr/path_parts.h"
#include "maintenance/files.h"
#include "maintenance/image_steps.h"
#include "maintenance/messages.h"
#include "maintenance/saved_copies.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/settings.h"
#include "toolkit/spinner.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

using values = std::vector<std::string>;

constexpr int f_diskno = 0, f_disktray = 1, f_disktitle = 2, f_filename = 13, f_header = 25,
              f_rec_type = 26;
constexpr int most_disks = 999;

const char* const tray_keys[] = {"disktray", nullptr};
const char* const disk_keys[] = {"diskno", nullptr};
const char* const title_keys[] = {"disktitle", nullptr};
const char* const disk_tray_rec_keys[] = {"diskno", "disktray", "rec_type", nullptr};

int fold(char c) { return std::tolower(static_cast<unsigned char>(c)); }

std::string folded(std::string s) {
  for (char& c : s) c = static_cast<char>(fold(c));
  return s;
}

bool begins_with(const std::string& text, char letter) { return !text.empty() && fold(text[0]) == fold(letter); }

// The current record of an index as its values: 1, the cursor status (-2,
// -3) when not on a record, or -1.
int16_t read_values(db_handle* db, index_handle* index, values& out) {
  int16_t length = 0;
  int16_t status = rec_length(db, index, &length);
  if (status != 1) return status;
  int16_t count = db_field_count(db);
  if (count < 0) return -1;
  std::vector<char> buffer(static_cast<std::size_t>(length < 0 ? 0 : length) + 16);
  std::vector<char*> fields(static_cast<std::size_t>(count) + 1, nullptr);
  status = rec_read(db, index, fields.data(), buffer.data(), static_cast<int32_t>(buffer.size()));
  if (status != 1) return status;
  out.assign(static_cast<std::size_t>(count < field_count ? field_count : count), "");
  for (int i = 0; i < count; ++i)
    if (fields[static_cast<std::size_t>(i)]) out[static_cast<std::size_t>(i)] = fields[static_cast<std::size_t>(i)];
  return 1;
}

int16_t add_values(db_handle* db, index_handle* index, const values& v) {
  std::vector<const char*> table;
  for (const std::string& s : v) table.push_back(s.c_str());
  table.push_back(nullptr);
  return rec_add(db, index, table.data());
}

// What the run holds.
struct reorder_run {
  std::string tray;
  std::string temporary = data_file_path(reorder_name);
  db_handle* catalogue = nullptr;
  db_handle* tmp = nullptr;
  index_handle *index1 = nullptr, *idex1a = nullptr, *index2 = nullptr, *title = nullptr,
               *title_rec = nullptr;
  int32_t counter = 0;
  bool found = false;
  std::vector<image_renumbering> moves;  // for the image catalogue, once the catalogue is whole
};

void box_text(int column, int row, const char* format, const std::string& value) {
  win_printf(progress_box, column, row, colour_black, colour_white, format, value.c_str());
}

void count_record(reorder_run& r) { progress_spinner(r.counter++); }

// The end common to every way out: the bottom window again.
void finish() {
  status_show(" ");
  bottom_window_show();
}

// A failure before anything changed: the message with "... Press any key"
// (and the engine's error window when it was an engine step), the
// catalogue closed, the bottom window again.
void refuse(reorder_run& r, const char* message, bool engine) {
  int16_t code = db_error;
  beep();
  status_show(message);
  if (engine) error_window_code(code);
  wait_key();
  if (r.catalogue) db_close(r.catalogue);
  r.catalogue = nullptr;
  finish();
}

// The failure path once TMPDB exists: the saved copies back over the
// catalogue, without asking.
void fail(reorder_run& r, const char* message) {
  int16_t code = db_error;
  status_show(message);
  beep();
  error_window_code(code);
  wait_key();
  status_show("Restoring original datafile ...");
  win_hide(progress_box);
  win_hide(interrupt_box);
  if (r.tmp) db_close(r.tmp);
  if (r.catalogue) db_close(r.catalogue);
  r.tmp = r.catalogue = nullptr;
  // The temporary database goes only once the catalogue is whole again;
  // otherwise it stays for the start-up recovery to offer the restore.
  if (saved_copies_restore())
    db_destroy(r.temporary.c_str());
  else
    message_wait("The catalogue could not be restored: it is offered again at the next start");
  finish();
}

// The tray's disks (through the catalogue's Idex2, disktray and header:
// the tray's file records, then its disks), and the bytes of all the
// tray's records.  False after a failed read.
bool survey(reorder_run& r, long& disks, int64_t& bytes) {
  disks = 0;
  bytes = 0;
  index_handle* by_tray = index_find(r.catalogue, "Idex2");
  if (by_tray == nullptr) return false;
  const char* key[] = {r.tray.c_str(), "", nullptr};
  int16_t status = cur_find(r.catalogue, by_tray, key);
  while (status != -1) {
    values v;
    status = read_values(r.catalogue, by_tray, v);
    if (status == -3) return true;
    if (status != 1 || !same_text(v[f_disktray], r.tray)) break;
    if (begins_with(v[f_header], 'H')) ++disks;
    int16_t length = 0;
    if (rec_length(r.catalogue, by_tray, &length) == 1 && length > 0) bytes += length;
    status = cur_next(r.catalogue, by_tray);
    if (status == -3) return true;
  }
  return status != -1;
}

// The number of records of the catalogue, -1 after a failed walk.
int64_t record_count(db_handle* db) {
  index_handle* physical = index_find(db, db_physical_index);
  if (physical == nullptr) return -1;
  int64_t n = 0;
  int16_t status = cur_first(db, physical);
  while (status == 1) {
    ++n;
    status = cur_next(db, physical);
  }
  return status == -3 ? n : -1;
}

// The catalogue opened for the whole run, with the checks made before
// anything changes.  It is opened before the copies are taken (rather than
// after, as "Opening datafile ..." comes), so that they are copies of what
// it holds while it stays locked.
bool open_catalogue(reorder_run& r) {
  r.catalogue = db_open(catalogue_path.c_str());
  if (r.catalogue == nullptr) {
    refuse(r, "cannot open db", true);
    return false;
  }
  if (db_was_left_open(r.catalogue) == 2) {
    refuse(r, "Catalogue not closed properly: Create New Index file first ... Press any key", false);
    return false;
  }
  long disks = 0;
  int64_t bytes = 0;
  int64_t records = record_count(r.catalogue);
  if (records < 0 || !survey(r, disks, bytes)) {
    refuse(r, "cannot open db", true);
    return false;
  }
  if (disks > most_disks) {
    refuse(r, "More than 999 disks in this tray: they cannot be numbered ... Press any key", false);
    return false;
  }
  // Room for the two saved copies, the temporary database with its three
  // indexes, the tray index over the whole catalogue and the records added
  // back.
  int64_t need = database_size(catalogue_path) + 6 * bytes + 24 * records + 64 * 1024;
  if (!space_enough(need)) {
    db_close(r.catalogue);
    r.catalogue = nullptr;
    finish();
    return false;
  }
  return true;
}

bool save_copies() {
  status_show("Saving original database ... ");
  return file_copy(data_file_of(catalogue_path).c_str(), data_file_path(saved_data_name).c_str(),
                   file_copy_copy) == 0 &&
         file_copy(index_file_of(catalogue_path).c_str(), data_file_path(saved_index_name).c_str(),
                   file_copy_copy) == 0;
}

// The run's indexes and their handles; the message of the first that
// fails, or null.
const char* make_indexes(reorder_run& r) {
  if (index_create(r.catalogue, "index1", tray_keys) != 1) return "could not create tray index ... Press any key";
  if (index_create(r.tmp, "index2", disk_keys) != 1) return "Could not create disk # Index ...Press any key";
  if (index_create(r.tmp, "title", title_keys) != 1) return "Could not create Title index...Press any key";
  if (index_create(r.tmp, "title_rec", disk_tray_rec_keys) != 1)
    return "Could not create Tmp Disk/tray/rec index ...Press any key";
  if (!(r.index1 = index_find(r.catalogue, "index1"))) return "Could not open tray index ... Press any key";
  if (!(r.idex1a = index_find(r.catalogue, "idex1a"))) return "Could not open disk/tray/rec index ... Press any key";
  if (!(r.index2 = index_find(r.tmp, "index2"))) return "Could not open Tmp disk index... Press any key";
  if (!(r.title = index_find(r.tmp, "title"))) return "Could not open Tmp title index... Press any key";
  if (!(r.title_rec = index_find(r.tmp, "title_rec")))
    return "Could not open Tmp Disk/Tray/Rec Index... Press any key";
  return nullptr;
}

// The file records of disk `number` of the tray in db, found through
// index (keyed disk, tray, record type): each is read, shown in the box
// and given to take(v), which is false after a failed step.  Equal keys
// lie together, so the walk runs from the first match while the key still
// matches; advance: whether to step to the next record after take (not
// when take deletes the record, which moves the cursor on itself).  False
// after a failed step.
template <typename Take>
bool each_file_record(reorder_run& r, db_handle* db, index_handle* index, const std::string& number,
                      bool advance, Take take) {
  const char* key[] = {number.c_str(), r.tray.c_str(), "R", nullptr};
  int16_t status = cur_find(db, index, key);
  if (status == -1) return false;
  if (status != 2) return true;
  while (cur_match(db, index, key) == 1) {
    values v;
    if (read_values(db, index, v) != 1) return false;
    box_text(2, 3, "File %20s", v[f_filename]);
    if (!take(v)) return false;
    count_record(r);
    if (!advance) continue;
    status = cur_next(db, index);
    if (status == -3) return true;
    if (status != 1) return false;
  }
  return true;
}

// Phase 1, for a detail disk: its file records moved to TMPDB.  False
// after a failed step.
bool move_file_records(reorder_run& r, const std::string& old_number) {
  return each_file_record(r, r.catalogue, r.idex1a, old_number, false, [&](values& v) {
    return add_values(r.tmp, nullptr, v) == 1 && rec_delete(r.catalogue, r.idex1a) == 1;
  });
}

// Phase 1: the tray's records moved out of the catalogue.  False after a
// failed step.
bool phase_one(reorder_run& r) {
  const char* key[] = {r.tray.c_str(), nullptr};
  // The tray's records lie together in the tray index, from the first
  // whose key equals the tray.
  int16_t status = cur_find(r.catalogue, r.index1, key);
  if (status == -1) return false;
  for (;;) {
    values v;
    status = read_values(r.catalogue, r.index1, v);
    if (status == -3) return true;
    if (status != 1) return false;
    if (!same_text(v[f_disktray], r.tray)) return true;
    if (!begins_with(v[f_header], 'H')) {
      status = cur_next(r.catalogue, r.index1);
      if (status == -3) return true;
      if (status != 1) return false;
      continue;
    }
    box_text(2, 1, "Title: %30s", v[f_disktitle]);
    r.found = true;
    std::string old_number = v[f_diskno];
    if (add_values(r.tmp, r.index2, v) != 1 || rec_delete(r.catalogue, r.index1) != 1) return false;
    count_record(r);
    win_printf(progress_box, 2, 2, colour_black, colour_white, "Disk #%5s      Tray #%5s",
               old_number.c_str(), r.tray.c_str());
    if (begins_with(v[f_rec_type], 'D') && !move_file_records(r, old_number)) return false;
    // The delete has moved the tray index on to the next record.
  }
}

// Phase 2, for a detail disk: its file records from TMPDB, added to
// the catalogue under the new number.
bool add_file_records(reorder_run& r, const std::string& old_number, const std::string& new_number) {
  return each_file_record(r, r.tmp, r.title_rec, old_number, true, [&](values& v) {
    v[f_diskno] = new_number;
    return add_values(r.catalogue, nullptr, v) == 1;
  });
}

// Phase 2: the disks added back in title order with the numbers 1, 2, 3 ...
bool phase_two(reorder_run& r) {
  win_puts(progress_box, -1, 0, colour_black, colour_white, "──┤ Renumbering disks ├──");
  r.counter = 0;
  int n = 0;
  // Old numbers whose file records have gone back already: a number two
  // detail disks shared gives its records to the first of them only.
  std::set<std::string> carried;
  int16_t status = cur_first(r.tmp, r.title);
  while (status == 1) {
    values v;
    if (read_values(r.tmp, r.title, v) != 1) return false;
    if (begins_with(v[f_header], 'H')) {
      box_text(2, 1, "Title: %30s", v[f_disktitle]);
      r.found = true;
      std::string old_number = v[f_diskno];
      std::string new_number = std::to_string(++n);
      v[f_diskno] = new_number;
      if (add_values(r.catalogue, r.index1, v) != 1) return false;
      r.moves.push_back({old_number, new_number, images_mark_of(v)});
      count_record(r);
      win_printf(progress_box, 2, 2, colour_black, colour_white, "Disk #%5s      Tray #%5s",
                 new_number.c_str(), r.tray.c_str());
      if (begins_with(v[f_rec_type], 'D') && carried.insert(folded(old_number)).second &&
          !add_file_records(r, old_number, new_number))
        return false;
    }
    status = cur_next(r.tmp, r.title);
  }
  return status == -3;
}

}  // namespace

void reorder_tray() {
  reorder_run r;
  r.tray = fields.disktray;

  win_hide(bottom_window);
  status_show("Checking database .... Please wait");
  db_destroy(r.temporary.c_str());
  if (!open_catalogue(r)) return;

  if (!save_copies()) {
    db_close(r.catalogue);
    finish();
    return;
  }

  status_show("Opening datafile ...");
  r.tmp = db_create(r.temporary.c_str(), 0, field_names);
  if (r.tmp == nullptr) {
    int16_t code = db_error;
    status_show("Could not create temporary file .. Press any key");
    beep();
    error_window_code(code);
    wait_key();
    db_close(r.catalogue);
    finish();
    return;
  }
  if (const char* message = make_indexes(r)) {
    fail(r, message);
    return;
  }

  status_show("Re-order in PROGRESS ....");
  progress_box_clear();
  win_show(interrupt_box, 3, 12, 1);
  r.counter = 1;
  if (cur_first(r.catalogue, r.index1) != 1) {
    fail(r, "Could not find BOI ... Press any key");
    return;
  }
  win_puts(progress_box, -1, 0, colour_black, colour_white, "──┤ Searching ├──");
  progress_separator_show();
  win_show(progress_box, 5, 4, 1);

  if (!phase_one(r) || !phase_two(r)) {
    fail(r, "Re-order failed ... Press any key");
    return;
  }

  // The catalogue is made whole on the device before TMPDB goes: its tray
  // index dropped, then the catalogue closed, which writes it out.
  if (index_drop(r.catalogue, "index1") != 1) {
    fail(r, "Could not remove tray index ... Press any key");
    return;
  }
  db_handle* done = r.catalogue;
  r.catalogue = nullptr;
  if (db_close(done) != 1) {
    fail(r, "Could not write the database ... Press any key");
    return;
  }
  db_close(r.tmp);
  r.tmp = nullptr;
  db_destroy(r.temporary.c_str());
  images_after_reorder(r.tray, r.moves);

  win_puts(progress_box, -1, 0, colour_black, colour_white, "───────────────────────────────");
  progress_box_clear();
  status_show(" ");
  win_puts(progress_box, -1, 2, colour_black, colour_white,
           r.found ? "Re-ordering completed" : "No records found");
  win_puts(progress_box, -1, 5, colour_black, colour_white, "Press any key ...");
  beep();
  wait_key();
  beep();

  status_show("Cleaning up .... Please wait");
  win_hide(progress_box);
  win_hide(interrupt_box);
  progress_box_clear();
  finish();
}
