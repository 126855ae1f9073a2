// Inside the engine: the database and index handle records, the list of
// open databases, the shared key buffer and the helpers every operation
// uses (handle validation, file-name building, key building, opening and
// closing the index side of a database, the catalogue lock, the write-out,
// the rollback journal and the unclean-close marker).
//
// The lock: while a database is open its data file's handle holds the
// lock of that file (dos_lock), and a second handle on the index file
// holds the index file's; every operation that opens, creates, replaces,
// renames or deletes a database takes the data file's lock first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dataio.h"
#include "engine/engine.h"
#include "engine/journal.h"
#include "engine/tree.h"

struct index_handle {
  index_handle* next = nullptr;
  int16_t number = 0;                // 0 Physical Index; first byte of every key
  std::string name;
  tree_cursor* cursor = nullptr;     // null for the Physical Index
  db_handle* db = nullptr;
  std::vector<int16_t> key_fields;   // field numbers in key order
  int16_t status = -2;               // 1 on a record, -2 BOI, -3 EOI
  int32_t position = 0;              // Physical Index: current record address
};

struct db_handle {
  db_handle* next = nullptr;
  std::string data_path;             // normalised, ending ".DB"
  int16_t data_file = -1;
  int16_t field_count = 0;
  std::vector<const char*> field_names;  // F + 1 entries into name_block, last null
  std::vector<char> name_block;
  int32_t data_start = 0;
  std::string index_path;            // empty when the index file is not open
  tree_cursor* dir_cursor = nullptr;   // default comparison
  tree_cursor* free_cursor = nullptr;  // byte comparison, free-space keys only
  int16_t index_count = 0;
  index_handle* indexes = nullptr;
  int16_t index_lock = -1;           // a handle on the index file holding its lock
  bool holds_lock = false;           // holds one take of the database's lock file
  bool read_only = false;            // opened for reading only (db_read_only)
  std::string read_only_reason;      // the host's reason the files cannot be written
  // The unclean-close marker (unclean.cpp).
  std::string marker_path;           // NAME.OPN beside the files; empty when none could be made
  int16_t marker_file = -1;          // its handle while the database is open
  int16_t left_open = 0;             // what the open found: 0, 1 or 2 (db_was_left_open)
  bool marker_edit = false;          // the marker says "edit" (a crash now is state 2)
  bool changed = false;              // changed since the last write-out
  bool suspect = false;              // opened after unsaved changes; index file not rebuilt since
  data_io io;                        // the data file's length, read-ahead and held writes
  journal_state journal;             // the rollback journal, NAME.JNL
};

extern db_handle* open_databases;
extern db_progress_fn progress_callback;

// Sets db_error and returns -1 (for one-line failure returns).
inline int16_t db_fail(int16_t code) {
  db_error = code;
  return -1;
}

// A new index's definition checked against the database (create.cpp): its
// key fields' numbers, its directory entry and the lowest free number.
// False with db_error set (an empty or repeated name, an unknown field,
// a directory entry too long, no number left).
struct index_definition_check {
  std::vector<int16_t> fields;
  std::vector<uint8_t> entry;
  int16_t number = 0;
};
bool index_definition_prepare(db_handle* db, const char* name, const char* const* field_names,
                              index_definition_check& check);

bool db_valid(db_handle* db);                       // else code 1
bool index_valid(db_handle* db, index_handle* idx); // else code 2 (checks db first)
// True when a database with this normalised data path is open.
bool db_path_open(const std::string& data_path);

// Initialises the engine with 5 buffers of 512 bytes when it is not yet.
bool engine_ready();
// The first steps of opening or creating a database: the engine made
// ready, both file names built (code 16), the database not open already
// (code 3), and the key buffer made.
bool db_prepare(const char* path, std::string& data, std::string& index);
// Makes the key buffer when it does not exist yet (code 5).
bool key_buffer_ready();
size_t key_buffer_size();

// Builds the normalised data and index file names from a DOS path (code 16).
bool build_file_names(const char* path, std::string& data, std::string& index);

// ---- The lock (locks.cpp) ----
// Takes the lock of an open handle: true, or false with the code set (23
// held by another program, 3 by this one through another name, 10 the file
// went away, 7).
bool lock_handle(int handle);
// Takes the lock of an existing file through a handle of its own: the
// handle (close it to let go), -1 when the file is not there, or -2 with
// the code set when the lock cannot be had.
int lock_file(const std::string& path);
// The same with a shared lock (a read-only open), on a handle opened for
// reading.
int lock_file_shared(const std::string& path);
// Takes the shared lock of an open handle (as lock_handle).
bool lock_handle_shared(int handle);
// Closes a lock handle (nothing for -1) and sets it to -1.
void unlock_file(int16_t& handle);

// ---- The database's lock file (db_lock.cpp, see db_lock.h) ----
// NAME.LCK for a normalised data path NAME.DB.
std::string lock_path_for(const std::string& data_path);
// One take of the database's lock: true, or false with the code set (23,
// or 3 when this program holds the lock file through another name).
bool lock_database(const std::string& data_path, bool write);
// Gives one take back (nothing for a database not held).
void unlock_database(const std::string& data_path);

// ---- Opening (frame.cpp) ----
// The open proper, on a data file whose handle already holds its lock and
// (when the index file exists) an index-file lock handle: both belong to
// the new database handle from here on, and are closed again on failure.
db_handle* open_locked(const std::string& data, int data_file, int index_lock,
                       const std::string* read_only_reason = nullptr);

// ---- Write-out (flush.cpp) ----
// Writes the database's changes out in the durable order (db_flush); false
// with the code of the first failure, the rest not attempted.  With
// `in_journal` a small epoch may be committed in the journal alone (one
// force, the files forced later); without it (a close, the steps of a new
// index file or a copy) both files are on the device when it returns.
bool flush_database(db_handle* db, bool in_journal = false);

// ---- Unclean close (unclean.cpp) ----
// The marker's path for a normalised data path: NAME.OPN.
std::string marker_path_for(const std::string& data_path);
// At open, with the locks held: reads what an earlier run left, rolls
// back its journal (or, without one, cuts off a torn record at the end of
// the data file such a run may have left), and puts up this run's marker.
// False (code 7, the journal named in the host's reason) when the journal
// beside the files was written for other files: nothing is changed, and
// the database is not to be opened.
bool marker_open(db_handle* db);
// Before the first change after an open or a write-out: the journal's
// header on the device (or, without a journal, the marker's "edit") before
// the change can reach the files.  False (code 7) when that cannot be
// written, and the change must not be made.
bool change_begin(db_handle* db);
// From here to the next write-out a crash cannot be rolled back whole (the
// index file is made anew in place): the marker says "edit", on the
// device.
void marker_uncovered(db_handle* db);
// After a complete write-out: the files are whole again.
void marker_written(db_handle* db);
// At close, after the write-out: the marker goes (unless the database is
// still suspect) and its handle is closed.
void marker_close(db_handle* db, bool written);
// After a new index file was made from the data file: nothing is suspect.
inline void marker_rebuilt(db_handle* db) { db->suspect = false; }

// Builds the key of a record (or of a search) for an index: the index
// number, then each key field's value with its NUL, stopping at a null
// value.  `by_field` picks values by field number (a record's F values);
// otherwise values are taken one per key field.  Code 11 when too long.
bool build_key(const index_handle* idx, const char* const* values, bool by_field,
               std::vector<uint8_t>& key);

// ASCII case-insensitive string equality.
bool same_name(const char* a, const char* b);

// The index side of a database: its index file's cursors, the directory
// read into index handles.  open_index_side leaves the Physical Index
// alone (and code 12) when the file cannot be used.
void open_index_side(db_handle* db);
// The same with another file as the index side (a new index file being
// built under a temporary name).
void open_index_side_at(db_handle* db, const std::string& index_path);
// Gives a database without its index side the Physical Index alone.
void open_index_side_physical_only(db_handle* db);
// Releases the index side; false when a cursor failed to close (code 9).
bool close_index_side(db_handle* db);
// Frees one index handle (closing its cursor); false on a close failure.
bool free_index_handle(index_handle* idx);

// The directory entry key of an index: 0x00, name, NUL, field names each
// with NUL (code 11 when too long).
bool build_directory_entry(const char* name, const std::vector<std::string>& fields,
                           std::vector<uint8_t>& key);

// The entry under a tree cursor: 1 with its whole key and its value, the
// cursor's status when it is not on an entry, or -1 (tree failure).
int entry_at(tree_cursor* c, std::vector<uint8_t>& key, int32_t* value);

// A stored index handle's status after a tree cursor operation that gave r:
// 1 when the cursor is on an entry of this index; on an entry of another
// index, `outside` (-2 or -3), or with `outside` 0 whichever side it lies
// on; the cursor's own status when it is on no entry.  -1 (code 9) when r
// is -1 or the entry cannot be read.
int16_t index_settle(index_handle* idx, int r, int16_t outside);

// The current record address of a handle: 1 and the address, the status
// (-2/-3) when not on a record, or -1 (code 9, or 4 for a Physical Index
// with no position).
int16_t current_address(db_handle* db, index_handle* idx, int32_t* address);
