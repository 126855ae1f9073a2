// The unclean-close marker: how the next open of a database knows that a
// run ended without closing it (killed, crashed, the power cut).
//
// The marker is a small text file beside the database, NAME.OPN, that
// lives while the database is open: made at open, removed at close.  It
// holds one word: "open" while the files on the device are whole (as at
// the open or the last write-out, db_flush), "edit" from the first change
// after that until the next write-out.  "edit" is forced to the device
// before the change itself can reach the files, and "open" is written only
// once a write-out has forced both files, so after any crash the word
// never claims more than is true.  KORVEL.DB and KORVEL.IDX are not
// touched by any of this.
//
// What an open finds (db_was_left_open): no marker, 0; "open", 1 (the run
// died, but after its last write-out nothing had changed: the files are
// whole); anything else, 2 (changes were under way: the index file may
// disagree with the data file, and a new index file made from the data
// file is the cure).  A database opened with 2 stays suspect until its
// index file is made again (index_new_file): its marker keeps saying
// "edit" and is left in place at close, so every later open reports it
// too, whichever program makes it.
//
// A run that died may also have left the last record of the data file
// half written; the open after it cuts that torn slot off (it was never a
// whole record, and new records appended behind it would be hidden by it).
//
// When the marker cannot be made (a directory the program may not write),
// the database is used without one.
#include <algorithm>

#include "engine/datafile.h"
#include "engine/handles.h"
#include "platform/dosfs.h"

namespace {

constexpr char word_open[] = "open\r\n";
constexpr char word_edit[] = "edit\r\n";
constexpr int32_t word_length = 6;

// Writes one of the words over the marker's first bytes; forced to the
// device when `force`.
void put_word(db_handle* db, const char* word, bool force) {
  if (db->marker_file < 0) return;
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
  const int32_t end = dos_seek(db->data_file, 0, 2);
  if (end < 0) return;
  int32_t a = db->data_start;
  while (a < end) {
    int16_t length = 0;
    if (a + 2 > end || !df_read_length(db, a, &length)) break;
    if (length == 0) return;  // the walk's end, as every reader takes it
    int32_t next = a + 2 + (length < 0 ? -static_cast<int32_t>(length) : length);
    if (next > end) break;
    a = next;
  }
  if (a < end) dos_set_size(db->data_file, a);
}

}  // namespace

std::string marker_path_for(const std::string& data_path) {
  std::string path = data_path;
  std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.find('\\', dot) == std::string::npos) path.resize(dot);
  return path + ".OPN";
}

void marker_open(db_handle* db) {
  db->marker_path = marker_path_for(db->data_path);
  db->left_open = 0;
  db->changed = false;
  int found = dos_open(db->marker_path.c_str(), 0);
  if (found >= 0) {
    char word[word_length] = {};
    bool whole = dos_read(found, word, word_length) == word_length &&
                 std::equal(word, word + word_length, word_open);
    dos_close(found);
    db->left_open = whole ? 1 : 2;
    if (!whole) db->suspect = true;
  }
  // An old marker is taken over as it stands (no moment without one).
  int made = db->left_open ? dos_open(db->marker_path.c_str(), 2) : dos_create(db->marker_path.c_str(), 0);
  db->marker_file = static_cast<int16_t>(made >= 0 ? made : -1);
  int16_t code = db_error;
  if (db->marker_file < 0)
    db->marker_path.clear();
  else
    put_word(db, db->suspect ? word_edit : word_open, db->suspect);
  if (db->left_open) cut_torn_tail(db);
  db_error = code;
}

void marker_changing(db_handle* db) {
  if (db->changed) return;
  db->changed = true;
  int16_t code = db_error;
  put_word(db, word_edit, true);
  db_error = code;
}

void marker_written(db_handle* db) {
  if (!db->changed) return;
  db->changed = false;
  if (!db->suspect) put_word(db, word_open, true);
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
