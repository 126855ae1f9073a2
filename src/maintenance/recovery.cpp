// recovery.cpp: finding and offering to undo or finish what an interrupted
// repair or re-order left behind (see recovery.h).
#include "maintenance/recovery.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "maintenance/files.h"
#include "maintenance/index_file.h"
#include "maintenance/messages.h"
#include "maintenance/open_state.h"
#include "maintenance/saved_copies.h"
#include "maintenance/utilities.h"
#include "platform/dosfs.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/critical.h"
#include "toolkit/settings.h"
#include "toolkit/status.h"

namespace {

constexpr int box_width = 62;

// Keys until one of the answers; Esc answers N when N is one of them.
int16_t answer_key(std::initializer_list<int16_t> answers) {
  bool has_no = std::find(answers.begin(), answers.end(), 'N') != answers.end();
  for (;;) {
    int16_t key = get_key();
    if (has_no && key == key_esc) return 'N';
    for (int16_t a : answers)
      if (key == a || (a >= 'A' && a <= 'Z' && key == a + ('a' - 'A'))) return a;
    beep();
  }
}

// The recovery window: a title, the lines of explanation, an empty row and
// the choices, centred; the bell; then keys until one of the answers.
// Without a window (no memory), the first line goes on the status line.
int16_t ask(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
            std::initializer_list<int16_t> answers) {
  static colour_pair fill;
  static frame_desc frame;
  static shadow_desc shadow;
  int height = static_cast<int>(lines.size() + choices.size()) + 7;
  window* w = nullptr;
  if (win_create(&w, box_width, height) < 0) {
    beep();
    status_show(lines.front().c_str());
    return answer_key(answers);
  }
  win_shadow(w, &shadow, 4, colour_black, 219);
  win_frame(w, &frame, 'd', 'd', colour_black, colour_white);
  win_fill(w, &fill, colour_black, colour_white, -1);
  win_puts(w, -1, 1, colour_red, colour_white, "- RECOVERY -");
  int row = 3;
  for (const std::string& line : lines) win_puts(w, -1, row++, colour_black, colour_white, line.c_str());
  ++row;
  for (const std::string& choice : choices)
    win_puts(w, 4, row++, colour_blue, colour_white, choice.c_str());
  win_show(w, -1, 3, 1);
  beep();
  int16_t answer = answer_key(answers);
  win_hide(w);
  win_destroy(&w);
  return answer;
}

// The number of records of a closed database, -1 when it cannot be read.
long record_count(const std::string& path) {
  db_handle* db = db_open(path.c_str());
  if (db == nullptr) return -1;
  index_handle* physical = index_find(db, db_physical_index);
  long count = 0;
  int16_t status = physical ? cur_first(db, physical) : -1;
  while (status == 1) {
    ++count;
    status = cur_next(db, physical);
  }
  db_close(db);
  return status == -3 ? count : -1;
}

// "(N records)" with the text after it, or "(unreadable)".
std::string records_text(long count, const char* after) {
  std::string text = "(";
  text += count < 0 ? std::string("unreadable") : std::to_string(count) + " records";
  text += ")";
  text += after;
  return text;
}

// The tray whose records a left-over TMPDB holds ("" when it cannot tell).
std::string leftover_tray(const std::string& path) {
  db_handle* db = db_open(path.c_str());
  if (db == nullptr) return "";
  std::string tray;
  index_handle* physical = index_find(db, db_physical_index);
  int16_t count = db_field_count(db);
  if (physical && count > 1 && cur_first(db, physical) == 1) {
    std::vector<char> buffer(32768);
    std::vector<char*> values(static_cast<std::size_t>(count) + 1, nullptr);
    if (rec_read(db, physical, values.data(), buffer.data(), static_cast<int32_t>(buffer.size())) == 1 &&
        values[1])
      tray = values[1];
  }
  db_close(db);
  return tray;
}

void offer_index_build() {
  switch (index_build_leftover()) {
    case index_build_state::none:
      return;
    case index_build_state::unfinished:
      index_build_discard();
      message_wait("An unfinished new index file was removed");
      return;
    case index_build_state::complete:
      if (index_build_finish())
        message_wait("A complete new index file has been put in place");
      else
        message_wait("The new index file KORVEL2.IDX could not be put in place");
      return;
  }
}

void offer_rebuild() {
  std::string copy = data_file_path(rebuild_name);
  if (!file_exists(data_file_of(copy))) return;
  if (!file_exists(data_file_of(catalogue_path))) {
    long count = record_count(copy);
    int16_t answer =
        ask({"A rebuild of the data file was interrupted after the old",
             "data file was removed: the whole catalogue is in KORVEL1",
             records_text(count, ".")},
            {"<Y> Make KORVEL1 the catalogue again", "<N> Leave it as it is for now"}, {'Y', 'N'});
    if (answer != 'Y') return;
    // What is left of the old catalogue is its index file at most.
    std::string old_index = index_file_of(catalogue_path);
    if (file_exists(old_index)) dos_delete(old_index.c_str());
    if (db_rename(copy.c_str(), catalogue_path.c_str()) != 1) {
      error_window();
      return;
    }
    message_wait("KORVEL1 is the catalogue again");
    return;
  }
  long kept = record_count(catalogue_path), copied = record_count(copy);
  int16_t answer = ask({"A rebuild of the data file was interrupted before it",
                        "finished.  The catalogue is as it was " + records_text(kept, ";"),
                        "KORVEL1 is an unused copy of it " + records_text(copied, ".")},
                       {"<Y> Remove the copy KORVEL1", "<N> Leave it as it is for now"}, {'Y', 'N'});
  if (answer == 'Y' && db_destroy(copy.c_str()) != 1) error_window();
}

void offer_reorder() {
  std::string temporary = data_file_path(reorder_name);
  if (!file_exists(data_file_of(temporary))) return;
  std::string tray = leftover_tray(temporary);
  std::string records = tray.empty() ? "The records of the tray" : "The records of tray " + tray;
  int16_t answer;
  if (saved_copies_present()) {
    answer = ask({"A tray re-order was interrupted before it finished.",
                  records + " are in TMPDB, and the",
                  "catalogue may lack them.  The saved copies OLD_DB.DB and",
                  "OLD_IDX.IDX hold the catalogue as it was before."},
                 {"<Y> Restore the catalogue from the saved copies",
                  "<N> Leave everything as it is for now",
                  "<CTRL-D> Discard TMPDB, keep the catalogue as it is"},
                 {'Y', 'N', key_ctrl_d});
  } else {
    answer = ask({"A tray re-order was interrupted before it finished.",
                  records + " are in TMPDB, and the",
                  "catalogue may lack them.  The saved copies OLD_DB.DB and",
                  "OLD_IDX.IDX are missing: it cannot be restored from them."},
                 {"<N> Leave everything as it is for now",
                  "<CTRL-D> Discard TMPDB, keep the catalogue as it is"},
                 {'N', key_ctrl_d});
  }
  if (answer == 'N') return;
  if (answer == 'Y') {
    status_show("Restoring original datafile ...");
    if (!saved_copies_restore()) return;  // TMPDB stays: asked again next time
  }
  // The temporary database goes only once the catalogue no longer needs
  // it.
  db_destroy(temporary.c_str());
  message_wait(answer == 'Y' ? "The catalogue has been restored from the saved copies"
                     : "TMPDB has been discarded");
}

// The re-order's tray index, left in the catalogue.
void offer_tray_index() {
  db_handle* db = db_open(catalogue_path.c_str());
  if (db == nullptr) return;
  bool found = index_find(db, "index1") != nullptr;
  bool dropped = found && index_drop(db, "index1") == 1;
  int16_t code = db_error;
  if (db_close(db) != 1) dropped = false;
  if (!found) return;
  if (dropped) {
    message_wait("The tray index of an interrupted re-order has been removed");
  } else {
    error_window_code(code);
  }
}

bool leftovers_remain() {
  return index_build_leftover() != index_build_state::none ||
         file_exists(data_file_of(data_file_path(rebuild_name))) ||
         file_exists(data_file_of(data_file_path(reorder_name)));
}

// An index file whose data file went first (a delete of both stopped in
// between) holds no record: it is removed without a word.
void remove_stray_index(const char* name) {
  std::string path = data_file_path(name);
  if (!file_exists(data_file_of(path)) && file_exists(index_file_of(path))) db_destroy(path.c_str());
}

// Every offer for left-over files; true when none remain.
bool offer_leftovers() {
  remove_stray_index(rebuild_name);
  remove_stray_index(reorder_name);
  offer_index_build();
  offer_rebuild();
  offer_reorder();
  if (!file_exists(data_file_of(data_file_path(reorder_name)))) offer_tray_index();
  return !leftovers_remain();
}

// A device error answered "fail" at once, for the look at a data
// directory that may not be there at all.
int fail_quietly(int, int, const char*) { return 0; }

// Whether the data directory can be looked at: a drive that is not ready
// or not mapped has nothing to recover, and a question about it at every
// start would only be in the way.
bool data_directory_reachable() {
  dos_set_critical_handler(fail_quietly);
  bool bare_drive = data_directory.size() == 2 && data_directory[1] == ':';
  int drive = std::toupper(static_cast<unsigned char>(data_directory.empty() ? '@' : data_directory[0])) - 'A' + 1;
  bool reachable = bare_drive ? drive >= 1 && dos_free_space(drive) >= 0
                              : dos_access(data_directory.c_str(), 0) == 0;
  dos_set_critical_handler(critical_error_handler);
  return reachable;
}

}  // namespace

void startup_recovery() {
  if (!data_directory_reachable() || catalogue_in_use()) return;
  offer_leftovers();
  if (!catalogue_left_open()) return;
  int16_t answer = ask({"The catalogue was not closed by the last run of Korvel",
                        "(a crash, a power cut or a kill): its index file may",
                        "lack the last changes.  A new index file built from",
                        "the data file holds every record that was stored."},
                       {"<Y> Create New Index file now", "<N> Go on without it"}, {'Y', 'N'});
  if (answer == 'Y') new_index_file_run(false);
}

bool recovery_before_repair() {
  if (catalogue_in_use() || offer_leftovers()) return true;
  message_wait("An interrupted operation's files must be dealt with first");
  return false;
}
