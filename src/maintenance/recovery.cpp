// recovery.cpp: finding and offering to undo or finish what an interrupted
// repair or re-order left behind (see recovery.h).
#include "maintenance/recovery.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalogue/leftovers.h"
#include "engine/db_lock.h"
#include "engine/engine.h"
#include "filemgr/file_copy.h"
#include "maintenance/files.h"
#include "maintenance/index_file.h"
#include "maintenance/messages.h"
#include "maintenance/open_state.h"
#include "maintenance/saved_copies.h"
#include "maintenance/utilities.h"
#include "platform/dosfs.h"
#include "platform/dosfs_replace.h"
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
    return answers.size() == 0 ? get_key() : answer_key(answers);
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
  int16_t answer = answers.size() == 0 ? get_key() : answer_key(answers);
  win_hide(w);
  win_destroy(&w);
  return answer;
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

// The records of the saved data file: opened under its own name, with no
// index file (the Physical Index alone walks the data file).
long saved_copy_records() {
  std::string stem = data_file_path(saved_data_name);
  stem.resize(stem.size() - 3);
  return database_records(stem);
}

// Whether file a was last written after file b (by their DOS times).
bool file_newer(const std::string& a, const std::string& b) {
  auto stamp = [](const std::string& path) -> uint32_t {
    int h = dos_open(path.c_str(), 0);
    if (h < 0) return 0;
    uint16_t date = 0, time = 0;
    dos_get_file_time(h, &date, &time);
    dos_close(h);
    return static_cast<uint32_t>(date) << 16 | time;
  };
  return stamp(a) > stamp(b);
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

// A rebuild's copy KORVEL1 found: what each file holds is shown, and the
// file with fewer records is the one offered for removal, whichever name
// it has (a catalogue made again beside the copy is the smaller one).
void offer_rebuild() {
  std::string copy = data_file_path(rebuild_name);
  if (!file_exists(data_file_of(copy))) return;
  long copied = database_records(copy);
  if (!file_exists(data_file_of(catalogue_path))) {
    int16_t answer =
        ask({"A rebuild of the data file was interrupted after the old",
             "data file was removed: the whole catalogue is in KORVEL1",
             "KORVEL1 " + records_text(copied) + "; KORVEL.DB is missing."},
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
  long kept = database_records(catalogue_path);
  std::vector<std::string> lines = {"A rebuild of the data file was interrupted, or the",
                                    "catalogue was made again beside the rebuilt copy:",
                                    "  KORVEL  (the catalogue)     " + records_text(kept),
                                    "  KORVEL1 (the rebuilt copy)  " + records_text(copied)};
  if (kept < 0 && copied < 0) {
    lines.push_back("Neither can be read: both are left as they are.");
    ask(lines, {"<N> Leave them as they are for now"}, {'N'});
    return;
  }
  if (copied > kept) {
    lines.push_back("KORVEL1 holds more records than the catalogue.");
    int16_t answer = ask(lines,
                         {"<Y> KORVEL1 becomes the catalogue; KORVEL is removed",
                          "<N> Leave both as they are for now"},
                         {'Y', 'N'});
    if (answer != 'Y') return;
    if (db_destroy(catalogue_path.c_str()) != 1 ||
        db_rename(copy.c_str(), catalogue_path.c_str()) != 1) {
      error_window();
      return;
    }
    message_wait("KORVEL1 is the catalogue again");
    return;
  }
  lines.push_back("The catalogue holds at least as many: KORVEL1 is unused.");
  int16_t answer = ask(lines, {"<Y> Remove the copy KORVEL1 " + records_text(copied),
                               "<N> Leave it as it is for now"},
                       {'Y', 'N'});
  if (answer == 'Y' && db_destroy(copy.c_str()) != 1) error_window();
}

void offer_reorder() {
  std::string temporary = data_file_path(reorder_name);
  if (!file_exists(data_file_of(temporary))) return;
  std::string tray = leftover_tray(temporary);
  std::string records = tray.empty() ? "The records of the tray" : "The records of tray " + tray;
  const bool catalogue_there = file_exists(data_file_of(catalogue_path));
  const std::string holds =
      "TMPDB " + records_text(database_records(temporary)) + ", " +
      (catalogue_there ? "KORVEL " + records_text(database_records(catalogue_path)) + "."
                       : std::string("KORVEL.DB is missing."));
  int16_t answer;
  if (saved_copies_present()) {
    answer = ask({"A tray re-order was interrupted before it finished.",
                  records + " are in TMPDB, and the",
                  "catalogue may lack them.  The saved copies OLD_DB.DB and",
                  "OLD_IDX.IDX hold the catalogue as it was before.", holds},
                 {"<Y> Restore the catalogue from the saved copies",
                  "<N> Leave everything as it is for now",
                  "<CTRL-D> Discard TMPDB, keep the catalogue as it is"},
                 {'Y', 'N', key_ctrl_d});
  } else if (catalogue_there) {
    answer = ask({"A tray re-order was interrupted before it finished.",
                  records + " are in TMPDB, and the",
                  "catalogue may lack them.  The saved copies OLD_DB.DB and",
                  "OLD_IDX.IDX are missing: it cannot be restored from them.", holds},
                 {"<N> Leave everything as it is for now",
                  "<CTRL-D> Discard TMPDB, keep the catalogue as it is"},
                 {'N', key_ctrl_d});
  } else {
    // TMPDB may hold the only copy of the tray's records: nothing is
    // offered that would remove it.
    answer = ask({"A tray re-order was interrupted before it finished.",
                  records + " are only in TMPDB: the catalogue",
                  "and the saved copies OLD_DB.DB and OLD_IDX.IDX are missing.", holds},
                 {"<N> Leave everything as it is for now"}, {'N'});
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

// The saved copies of a re-order when they hold more than the catalogue:
// the catalogue missing, or older than the copies with fewer records (a
// catalogue put back from an old backup, or made again).  After every
// finished re-order the copies stay, older than the catalogue: nothing
// is said then.
void offer_saved_copies() {
  if (file_exists(data_file_of(data_file_path(reorder_name))) || !saved_copies_present()) return;
  const std::string saved = data_file_path(saved_data_name);
  const bool catalogue_there = file_exists(data_file_of(catalogue_path));
  const long saved_records = saved_copy_records();
  std::vector<std::string> lines;
  if (!catalogue_there) {
    lines = {"The catalogue KORVEL.DB is missing.  The saved copies",
             "OLD_DB.DB and OLD_IDX.IDX of a tray re-order hold",
             "a catalogue " + records_text(saved_records) + "."};
  } else {
    long kept = database_records(catalogue_path);
    if (saved_records <= kept || !file_newer(saved, data_file_of(catalogue_path))) return;
    lines = {"The saved copies OLD_DB.DB and OLD_IDX.IDX of a tray",
             "re-order are newer than the catalogue and hold more:",
             "  OLD_DB.DB  (the saved copy)  " + records_text(saved_records),
             "  KORVEL.DB  (the catalogue)   " + records_text(kept)};
  }
  int16_t answer = ask(lines,
                       {"<Y> Restore the catalogue from the saved copies",
                        "<N> Leave everything as it is for now"},
                       {'Y', 'N'});
  if (answer != 'Y') return;
  status_show("Restoring original datafile ...");
  if (saved_copies_restore()) message_wait("The catalogue has been restored from the saved copies");
}

// The program's own temporary files of a copy (~KVnnnnn.TMP) that a kill
// left in the data directory, and lock files left by killed runs for the
// repairs' databases: removed, the temporary files named in the window.
void remove_own_temporaries() {
  for (const char* name : {rebuild_name, index_build_name, reorder_name}) {
    const std::string path = data_file_path(name);
    // Taken and given back, the lock file goes with the last take.
    if (file_exists(path + ".LCK") && db_lock(path.c_str(), db_lock_mode::write) == 1)
      db_unlock(path.c_str());
  }
  std::vector<std::string> removed;
  dos_find find;
  if (dos_find_first((data_directory + "\\~KV*.TMP").c_str(), 0, &find) == 0) {
    do {
      if (file_copy_temporary(find.entry.name) &&
          dos_delete(data_file_path(find.entry.name.c_str()).c_str()) == 0)
        removed.push_back(find.entry.name);
    } while (dos_find_next(&find) == 0);
  }
  if (removed.empty()) return;
  std::vector<std::string> lines = {"Temporary files of a copy that was interrupted were",
                                    "removed from the data directory:"};
  std::string names;
  for (const std::string& name : removed) {
    if (names.size() + name.size() + 1 > box_width - 6) {
      lines.push_back(names);
      names.clear();
    }
    names += (names.empty() ? "" : " ") + name;
  }
  lines.push_back(names);
  ask(lines, {"Press any key"}, {});
}

// The re-order's tray index, left in the catalogue.
void offer_tray_index() {
  // Looked for without writing anything; opened for the change only when
  // it is there.
  if (db_handle* look = db_open_reading(catalogue_path.c_str())) {
    const bool there = index_find(look, "index1") != nullptr;
    db_close(look);
    if (!there) return;
  }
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

// A rename of the rebuilt copy over the catalogue stopped between its two
// files: KORVEL.DB is the copy's data file, and KORVEL1.IDX, alone, its
// index file.  The rename is finished (with the copy's marker and
// journal, as the rename moves them).
void finish_rebuild_rename() {
  const std::string copy = data_file_path(rebuild_name);
  if (file_exists(data_file_of(copy)) || !file_exists(index_file_of(copy)) ||
      !file_exists(data_file_of(catalogue_path)) || file_exists(index_file_of(catalogue_path)))
    return;
  if (dos_rename(index_file_of(copy).c_str(), index_file_of(catalogue_path).c_str()) != 0) return;
  for (const char* ext : {".OPN", ".JNL"}) {
    const std::string from = copy + ext, to = catalogue_path + ext;
    if (file_exists(from)) dos_replace(from.c_str(), to.c_str());
  }
  message_wait("The rebuilt catalogue's index file has been put in place");
}

// An index file whose data file went first (a delete of both stopped in
// between) holds no record: it is removed without a word.
void remove_stray_index(const char* name) {
  std::string path = data_file_path(name);
  if (!file_exists(data_file_of(path)) && file_exists(index_file_of(path))) db_destroy(path.c_str());
}

// Every offer for left-over files; true when none remain.
bool offer_leftovers() {
  finish_rebuild_rename();
  remove_stray_index(rebuild_name);
  remove_stray_index(reorder_name);
  offer_index_build();
  offer_rebuild();
  offer_reorder();
  offer_saved_copies();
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
  if (!data_directory_reachable()) return;
  // The catalogue held for the whole look, so that no other program opens
  // or makes it while its copies are judged and renamed.
  db_lock_scope hold(catalogue_path.c_str(), db_lock_mode::write);
  if (!hold.held || catalogue_in_use()) return;
  remove_own_temporaries();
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
  db_lock_scope hold(catalogue_path.c_str(), db_lock_mode::write);
  if (!hold.held || catalogue_in_use() || offer_leftovers()) return true;
  message_wait("An interrupted operation's files must be dealt with first");
  return false;
}
