// The unclean-close marker and the recovery at open: how the next open of
// a database knows that a run ended without closing it (killed, crashed,
// the power cut), and puts its files back.
//
// The marker is a small text file beside the database, NAME.OPN, that
// lives while the database is open: made at open, removed at close.  It
// holds one word: "open" while a crash leaves files that the rollback
// journal (journal.h) brings back whole, "edit" while it would not: a new
// index file being made in place (index_new_file), a database opened
// suspect, or a database used without a journal (none could be made),
// where "edit" is forced before the first change of each epoch as before.
// "edit" is forced to the device before the change it covers can reach
// the files, and "open" is written only once a write-out has forced both
// files, so after any crash the word never claims more than is true.
// KORVEL.DB and KORVEL.IDX are not touched by any of this.
//
// What an open finds (db_was_left_open): no marker and no journal, 0;
// "open", or a journal that was rolled back, 1 (the run died, and the
// files are as at its last write-out); "edit", or a journal that could not
// be rolled back (or undid data-file changes under an index file being
// made anew), 2 (the index file may disagree with the data file, and a new
// index file made from the data file is the cure).  A database opened
// with 2 stays suspect until its index file is made again
// (index_new_file, index_rebuild_file): its marker keeps saying "edit"
// and is left in place at close, so every later open reports it too,
// whichever program makes it.
//
// A run without a journal that died may also have left the last record of
// the data file half written; the open after it cuts that torn slot off
// (it was never a whole record, and new records appended behind it would
// be hidden by it).  With a journal the roll-back cuts the file to its
// last written-out size, which does the same.
//
// When the marker cannot be made (a directory the program may not write),
// the database is used without one.
#include <algorithm>

#include "engine/datafile.h"
#include "engine/handles.h"
#include "engine/host_error.h"
#include "platform/dosfs.h"

namespace {

constexpr char word_open[] = "open\r\n";
constexpr char word_edit[] = "edit\r\n";
constexpr int32_t word_length = 6;

// Writes one of the words over the marker's first bytes; forced to the
// device when `force`.
void put_word(db_handle* db, const char* word, bool force) {
  if (db->marker_file < 0) return;
  db->marker_edit = word == word_edit;
  if (dos_seek(db->marker_file, 0, 0) != 0 || dos_write(db->marker_file, word, word_length) != word_length ||
      (force && dos_commit(db->marker_file) != 0)) {
    // A marker that cannot be written is no help: it is given up, and the
    // database is used without one.
    dos_close(db->marker_file);
    db->marker_file = -1;
  }
}

// Cuts the data file at a last slot whose length word runs past the end of
// the file (or that has only one byte of its length word).
void cut_torn_tail(db_handle* db) {
  const int32_t end = db->io.end;
  int32_t a = db->data_start;
  while (a < end) {
    int16_t length = 0;
    if (a + 2 > end || !df_read_length(db, a, &length)) break;
    if (length == 0) return;  // the walk's end, as every reader takes it
    int32_t next = a + 2 + (length < 0 ? -static_cast<int32_t>(length) : length);
    if (next > end) break;
    a = next;
  }
  if (a < end) dio_truncate(db, a);
}

// Writes the word "edit" into a database's marker file (made when it is
// not there), for a recovery that leaves the files in need of a new index
// file.
void mark_suspect(const std::string& marker_path) {
  int h = dos_open(marker_path.c_str(), 2);
  if (h < 0) h = dos_create(marker_path.c_str(), 0);
  if (h < 0) return;
  if (dos_write(h, word_edit, word_length) == word_length) dos_commit(h);
  dos_close(h);
}

// The reason of an open refused for a journal of other files: the journal
// by name, and what to do.
void refuse_foreign_journal(const std::string& data_path) {
  std::string name = journal_path_for(data_path);
  std::size_t cut = name.find_last_of("\\:/");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  host_error_restore(name + " holds changes of other files: move it away to open these");
  db_error = db_err_data_io;
}

}  // namespace

std::string marker_path_for(const std::string& data_path) {
  std::string path = data_path;
  std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.find('\\', dot) == std::string::npos) path.resize(dot);
  return path + ".OPN";
}

namespace {

// A read-only open: what an earlier run left is read, and nothing is
// written.  Its journal cannot be rolled back from here, so changes it
// covers may still be in the files: the database counts as left in the
// middle of changes (2).
void marker_open_read_only(db_handle* db) {
  const std::string marker = marker_path_for(db->data_path);
  int found = dos_open(marker.c_str(), 0);
  if (found >= 0) {
    char word[word_length] = {};
    bool whole = dos_read(found, word, word_length) == word_length &&
                 std::equal(word, word + word_length, word_open);
    dos_close(found);
    db->left_open = whole ? 1 : 2;
  }
  if (dos_access(journal_path_for(db->data_path).c_str(), 0) == 0) db->left_open = 2;
  if (db->left_open == 2) db->suspect = true;
  journal_open(db);
  db->journal.unusable = true;
  dio_start(db);
}

}  // namespace

bool marker_open(db_handle* db) {
  db->left_open = 0;
  db->changed = false;
  db->marker_edit = false;
  int16_t saved = db_error;
  if (db->read_only) {
    marker_open_read_only(db);
    db_error = saved;
    return true;
  }
  db->marker_path = marker_path_for(db->data_path);
  int found = dos_open(db->marker_path.c_str(), 0);
  if (found >= 0) {
    char word[word_length] = {};
    int32_t read = dos_read(found, word, word_length);
    bool whole = read == word_length && std::equal(word, word + word_length, word_open);
    dos_close(found);
    // An empty marker is one made by an open that ended before it wrote
    // its first word, so before any change: the files are whole.  (Every
    // later word overwrites the first in place, so a marker once written
    // is never empty again.)
    if (read == 0) whole = true;
    db->left_open = whole ? 1 : 2;
    if (!whole) db->suspect = true;
  }
  // The journal of a run that died, rolled back before anything reads the
  // records.
  std::string data, index;
  const journal_found rolled = build_file_names(db->data_path.c_str(), data, index)
                                   ? journal_recover(db->data_path, db->data_file, index)
                                   : journal_found::none;
  if (rolled == journal_found::foreign) {
    refuse_foreign_journal(db->data_path);
    return false;
  }
  if (rolled != journal_found::none) db->left_open = std::max<int16_t>(db->left_open, 1);
  if (rolled == journal_found::uncovered || rolled == journal_found::failed) {
    db->left_open = 2;
    db->suspect = true;
  }
  int16_t code = db_error;
  dio_start(db);
  // (Only a run without a journal can have torn the last record: one with
  // a journal says "open" and leaves the journal that cuts it off.)
  if (db->left_open == 2 && rolled == journal_found::none) cut_torn_tail(db);
  // An old marker is taken over as it stands (no moment without one).
  int made = found >= 0 ? dos_open(db->marker_path.c_str(), 2) : dos_create(db->marker_path.c_str(), 0);
  db->marker_file = static_cast<int16_t>(made >= 0 ? made : -1);
  if (db->marker_file < 0)
    db->marker_path.clear();
  else
    put_word(db, db->suspect ? word_edit : word_open, db->suspect);
  journal_open(db);
  db_error = code;
  return true;
}

bool change_begin(db_handle* db) {
  if (db->read_only) {
    host_error_restore(db->read_only_reason);
    return db_fail(db_err_read_only), false;
  }
  if (db->changed) return true;
  int16_t code = db_error;
  if (!journal_begin(db)) return false;
  db->changed = true;
  // Without a journal the marker is all a crash leaves to go by.
  if (db->journal.unusable && !db->marker_edit) put_word(db, word_edit, true);
  db_error = code;
  return true;
}

void marker_uncovered(db_handle* db) {
  int16_t code = db_error;
  if (!db->marker_edit) put_word(db, word_edit, true);
  db_error = code;
}

void marker_written(db_handle* db) {
  if (!db->changed) return;
  db->changed = false;
  if (db->marker_edit && !db->suspect) put_word(db, word_open, true);
}

void marker_close(db_handle* db, bool written) {
  if (db->marker_file >= 0) dos_close(db->marker_file);
  db->marker_file = -1;
  // A close whose write-out failed, or a database still suspect, leaves
  // the marker for the next open to find.
  if (!db->marker_path.empty() && written && !db->suspect) dos_delete(db->marker_path.c_str());
  db->marker_path.clear();
}

int16_t db_was_left_open(db_handle* db) {
  db_error = db_ok;
  if (!db_valid(db)) return -1;
  return db->left_open;
}

int16_t db_recover(const char* path) {
  db_error = db_ok;
  std::string data, index;
  if (!build_file_names(path, data, index)) return -1;
  if (db_path_open(data)) return db_fail(db_err_in_use);
  if (!lock_database(data, true)) return -1;
  struct release {
    const std::string& data;
    ~release() { unlock_database(data); }
  } held{data};
  int data_file = dos_open(data.c_str(), 2);
  if (data_file < 0) {
    // Nothing to roll back without a data file to write (a read-only one
    // with a journal beside it cannot be put back).
    if (dos_access(journal_path_for(data).c_str(), 0) == 0 && dos_access(data.c_str(), 0) == 0)
      return db_fail(db_err_data_io);
    return 0;
  }
  if (!lock_handle(data_file)) {
    dos_close(data_file);
    return -1;
  }
  int index_lock = lock_file(index);
  if (index_lock == -2) {
    dos_close(data_file);
    return -1;
  }
  const journal_found rolled = journal_recover(data, data_file, index);
  if (rolled == journal_found::foreign) {
    if (index_lock >= 0) dos_close(index_lock);
    dos_close(data_file);
    refuse_foreign_journal(data);
    return -1;
  }
  if (rolled == journal_found::uncovered || rolled == journal_found::failed) mark_suspect(marker_path_for(data));
  if (index_lock >= 0) dos_close(index_lock);
  dos_close(data_file);
  if (rolled == journal_found::failed) return db_fail(db_err_data_io);
  return rolled == journal_found::none ? 0 : 1;
}
