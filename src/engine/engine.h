// The database engine: the public interface.
//
// A database is a pair of files with one full path and two extensions: the
// data file NAME.DB (variable-length records whose fields are all strings)
// and the index file NAME.IDX (one B+tree holding the keys of every index of
// the database, the index directory and the data file's free-space list).
// Index blocks are cached in one buffer pool shared by all open databases.
//
// Every operation is a plain function.  Status results: 1 success, -1
// failure with the reason left in db_error; cursor operations may also give
// -2 (before the first record, "BOI") or -3 (after the last, "EOI"); a key
// search gives 2 (exact) or 3 (the next greater key).  Operations returning
// a handle or a table give null on failure.  Every operation that takes
// handles validates them first: a database handle must be in the list of
// open databases (else code 1), an index handle in that database's list of
// indexes (else code 2).
//
// Record values go in and out as tables of C strings in field order (F =
// db_field_count entries; the engine stores each value with its NUL).  A
// key search takes one value per key field of the index, in key order.
// Keys compare without regard to ASCII letter case; equal keys are walked
// in ascending record address.
//
// The engine is single-threaded and not re-entrant; the progress callback
// must not call the engine.
//
// A database belongs to the one program that has it open: db_open and
// db_create take a lock on both its files (held until db_close, dropped by
// the system when the process ends in any way), and every operation that
// opens, creates, replaces, renames or deletes a database refuses at once,
// with code 23, one that another program holds; none ever waits.  Within
// one program a second open of an open database, under any name that
// leads to the same files, gives code 3.
//
// Changes reach the files as they are made, except the index file's
// blocks, which the buffer pool keeps until db_flush, db_close or the
// reuse of their buffer.  Everything between two write-outs (db_flush,
// db_close) is one change that a crash either keeps whole or undoes
// whole: the database keeps a rollback journal, NAME.JNL, beside its two
// files while it changes, and the next open after a run that ended
// without closing it (killed, crashed, the power cut) rolls the files back
// to their last write-out under the lock (see db_was_left_open).  Neither
// NAME.DB nor NAME.IDX holds any trace of it.
#pragma once
#include <cstdint>

// The engine's handle records (opaque; the engine allocates and frees them).
struct db_handle;     // one open database
struct index_handle;  // one index of an open database, with its cursor

// A saved position ("mark") lives in the index handle's tree cursor: it is
// set by cur_set_mark, taken back by cur_goto_mark, and kept pointing at the
// same entry by every change to the tree, like the cursor itself.

// The engine error code: the reason of the last failure, 0 to 23.  Reset to
// 0 at the start of nearly every operation.
extern int16_t db_error;

constexpr int16_t db_ok = 0;                   // no error
constexpr int16_t db_err_bad_db = 1;           // not a valid database handle
constexpr int16_t db_err_bad_index = 2;        // not a valid index handle
constexpr int16_t db_err_in_use = 3;           // database in use (open)
constexpr int16_t db_err_no_current = 4;       // no current record
constexpr int16_t db_err_no_memory = 5;        // out of memory
constexpr int16_t db_err_not_allowed = 6;      // operation not allowed for this index
constexpr int16_t db_err_data_io = 7;          // I/O error on the data file
constexpr int16_t db_err_unknown_index = 8;    // unknown index name
constexpr int16_t db_err_internal = 9;         // internal error of the index file
constexpr int16_t db_err_not_found = 10;       // file not found
constexpr int16_t db_err_key_too_long = 11;    // key too long for the key buffer
constexpr int16_t db_err_bad_index_file = 12;  // corrupted (or missing) index file
constexpr int16_t db_err_too_many = 13;        // too many indexes
constexpr int16_t db_err_no_mark = 14;         // no marked record (never raised)
constexpr int16_t db_err_rename = 15;          // cannot rename database
constexpr int16_t db_err_filename = 16;        // cannot make filename
constexpr int16_t db_err_dup_index = 17;       // new index name duplicates existing
constexpr int16_t db_err_not_field = 18;       // name is not a field name
constexpr int16_t db_err_copy_self = 19;       // cannot copy a database to itself
constexpr int16_t db_err_block_size = 20;      // block size too big for the buffer pool
constexpr int16_t db_err_index_exists = 21;    // index file already exists
constexpr int16_t db_err_already_init = 22;    // already initialised
constexpr int16_t db_err_locked = 23;          // database in use by another program
constexpr int16_t db_err_no_access = 24;       // the database's files cannot be read (the host's reason kept)
constexpr int16_t db_err_read_only = 25;       // a change asked of a database opened read-only

// The message shown for an engine error code (the error window's texts);
// "Unknown internal error .." for a code outside 0..25.
const char* db_error_text(int code);

// The host's own reason for the last file operation of the engine that
// failed or came short, such as "No space left on device" or "File too
// large"; "" when the host gave none.  Kept beside db_error, whose fixed
// text says what failed: callers show it after that text (the status
// line's second part, standard error).  Cleared when an operation that
// changes files (the record operations, creating, opening, closing,
// copying, the index operations) starts.
const char* db_host_error();

// The name of the built-in index every database has.
constexpr const char* db_physical_index = "Physical Index";

// ---- Frame ---------------------------------------------------------------

// Initialises the engine with a buffer pool of `buffers` blocks of
// `block_size` bytes (0 gives 5 and 512; fewer than 4 buffers become 4; a
// block size below 26 becomes 512).  Registers db_shutdown to run at exit.
// -1 with code 22 when already initialised, code 9 when the pool cannot be
// made.
int16_t db_init(int16_t buffers, int16_t block_size);

// Closes every open database, writes back and frees the buffer pool.  1, or
// -1 with the first error met.  db_init may be called again afterwards.
int16_t db_shutdown();

// Opens the database at a DOS path (".DB"/".IDX" are put on the last
// component whatever extension it has) and takes its lock.  Initialises
// the engine with 5 buffers of 512 bytes if needed.  A database whose
// index file cannot be opened still opens, with the Physical Index only
// and code 12 left set.  Null on failure (3 already open in this program,
// 23 open in another program, 10 no data file, 16 bad name, 7, 5).
db_handle* db_open(const char* path);
// The same for a program that will only read: the database is opened
// read-only (db_read_only; its lock shared with other readers, nothing
// written beside it or into it, not even at the close), unless a journal
// or an unclean-close marker beside it says a run left it open, when it is
// opened as db_open opens it, so that the roll-back is done first.
db_handle* db_open_reading(const char* path);

// Closes a database: writes it out as db_flush does, closes both files
// (which lets go of the lock) and frees the handle and its index handles.
// 1, or -1 (codes 1, 7, 9).
int16_t db_close(db_handle* db);

// Writes the database's changes out, the commit of everything changed
// since the last write-out, so that a crash or a power cut at any moment
// after it loses none of them, and one before or in the middle of it
// comes back to the last write-out: a small change is committed in the
// journal with one device force (the files are written then and forced
// later), a larger one forces the journal, the data file and the index
// file's changed blocks and header, then empties the journal for what
// follows.  The files are written exactly as db_close would write them.
// 1, or -1 (codes 1, 7, 9; after a failure the changes stay uncommitted,
// and a crash undoes them).
int16_t db_flush(db_handle* db);
// Makes the journal ready (created, its header on the device) before the
// first change, for a program about to make changes while the user is
// still typing them: that change then does not wait for it.  1, or -1
// (code 7; the first change tries again and reports it).  Nothing to do
// for a database opened read-only.
int16_t db_ready_for_changes(db_handle* db);

// Whether the database was opened read-only: 1 when it was, 0 when not,
// -1 (code 1) for a bad handle.  db_open opens a database read-only when
// either of its files may be read but not written (a CD, another user's
// files, a read-only file system): every change is then refused with code
// 25 and the host's reason (db_host_error), nothing is written beside it
// (no marker, no journal), and its files are shared with other readers
// (db_lock.h) while a writer is kept out.
int16_t db_read_only(db_handle* db);

// Whether the run that last had the database open ended without closing
// it, as db_open found it (the database keeps a marker file, NAME.OPN,
// beside its two files while it is open, and its journal NAME.JNL while it
// changes; the .DB and .IDX files hold no trace of them):
//   0  closed properly (or no marker could be kept there);
//   1  left open, and the files are whole: as at its last write-out
//      (db_flush, db_close), what it changed after that rolled back;
//   2  left open where the journal could not cover it (a new index file
//      was being made in place by index_new_file, no journal could be kept
//      beside the files, or the journal could not be rolled back): the
//      index file may disagree with the data file (records missing from
//      the indexes, or worse).  index_new_file followed by index_create
//      (or index_rebuild_file) makes the indexes again from the data file;
//      until that is done the database stays in this state, and every
//      later open reports 2 again.
// An open after a run without a journal also cuts off a record that the
// run left half written at the end of the data file.  -1 with code 1 for
// a bad handle.
int16_t db_was_left_open(db_handle* db);

// Rolls back what a program that ended without closing a closed database
// left of its changes (its journal), as db_open would, taking the
// database's locks while it works: for a reader of the files that does not
// go through the engine (korvel-db check).  1 when the files were rolled
// back, 0 when there was nothing to roll back, -1 (3 open in this program,
// 23 open in another, 16 bad name, 7 the journal cannot be rolled back:
// the data file cannot be written, the device failed).  A roll-back that
// leaves the index file to be made again marks the database so
// (db_was_left_open 2 at its next open).
int16_t db_recover(const char* path);

// The index of that name (ASCII case ignored), or null with code 8 (12 when
// the database was opened without its index file).
index_handle* index_find(db_handle* db, const char* name);

// The number of fields F, or -1 with code 1.
int16_t db_field_count(db_handle* db);

// The database's field names (F entries, then null), or null with code 1.
// The table belongs to the handle.
const char* const* db_field_names(db_handle* db);

// The names of all indexes of the database, newest first, the Physical
// Index included, ending with null.  The table belongs to the engine and
// is overwritten by the next call.  Null with code 1 or 5.
const char* const* db_index_names(db_handle* db);

// The callback of the long operations (filling and emptying an index,
// copying a database): called once per record with the running count.
using db_progress_fn = void (*)(int32_t count);
void set_progress(db_progress_fn callback);

// ---- Records -------------------------------------------------------------

// Adds a record (F values).  With an index handle, the new record becomes
// its current record.  1 or -1; a failed add is undone whole: the keys
// already put into the indexes are taken out again and the record is cut
// off the end of the data file, so the database is as it was before.
int16_t rec_add(db_handle* db, index_handle* index, const char* const* values);

// Replaces the current record of `index` by F new values.  The record stays
// where it is unless it grows, when it moves to free space or the end of
// the file.  1 or -1; the status (-2/-3) when not on a record.
int16_t rec_update(db_handle* db, index_handle* index, const char* const* values);

// Deletes the current record; the handle moves to the record that followed
// it in its index (or EOI).  1, or -1 (code 4 when not on a record).
int16_t rec_delete(db_handle* db, index_handle* index);

// Reads the current record into `buffer` (size bytes, NUL-terminated) and
// points fields[0..F-1] at its values; fields[F] and the values a short
// buffer cut off are null.  The caller's table has F + 1 entries.  1 or -1;
// the status (-2/-3) when not on a record.
int16_t rec_read(db_handle* db, index_handle* index, char** fields, char* buffer,
                 int32_t size);

// The current record's length word (its content plus up to 2 unused
// bytes) in *length.  1 or -1; the status when not on a record (length 0).
int16_t rec_length(db_handle* db, index_handle* index, int16_t* length);

// ---- Cursors -------------------------------------------------------------

// First record of the index: 1, or -3 when the index is empty, or -1.
int16_t cur_first(db_handle* db, index_handle* index);
// Last record: 1, or -2 when empty, or -1 (code 6 on the Physical Index).
int16_t cur_last(db_handle* db, index_handle* index);
// Next record: 1, or -3 past the last, or -1.  From BOI it is cur_first.
int16_t cur_next(db_handle* db, index_handle* index);
// Previous record: 1, or -2 before the first, or -1 (code 6 on the
// Physical Index).  From EOI it is cur_last.
int16_t cur_prev(db_handle* db, index_handle* index);

// Finds the first record whose key equals the K values (one per key field,
// in key order; ASCII case ignored): 2 exact (the lowest address of equal
// keys), 3 not exact (the handle is on the next greater record, or at EOI:
// status -3), -1 failure (code 6 on the Physical Index, 11 key too long).
int16_t cur_find(db_handle* db, index_handle* index, const char* const* values);

// Compares the current record's key with K values, ASCII case ignored: 1
// equal, 0 different, -1 failure (code 4 when not on a record).
int16_t cur_match(db_handle* db, index_handle* index, const char* const* values);

// Saves the cursor's position: 1 (code 6 and -1 on the Physical Index).
int16_t cur_set_mark(db_handle* db, index_handle* index);
// Goes back to the saved position: 1, or the saved status (-2/-3), or -3
// when the marked record was deleted and no record of the index followed
// it, or -1 (code 9 when no mark was set, code 6 on the Physical Index).
int16_t cur_goto_mark(db_handle* db, index_handle* index);

// ---- Databases and indexes -------------------------------------------------

// Creates (or truncates) a database with the given field names (null-ended
// table) and an index file of `block_size` bytes per block (0 for 512), and
// opens it with the Physical Index only.  Null on failure (3 open, 23 open
// in another program, which leaves its files untouched, 16 bad name, 7
// data file, 20 block size too big, 9 index file); both files are removed
// again when they cannot be completed.
db_handle* db_create(const char* path, int16_t block_size, const char* const* field_names);

// Defines a new index over the given fields (null-ended table, key order)
// and fills it from the data file, calling the progress callback once per
// record.  1 or -1 (17 duplicate name, 18 not a field, 11, 13, 9).
int16_t index_create(db_handle* db, const char* name, const char* const* field_names);
// Several indexes at once, built bottom-up when the index file holds no
// index keys yet (a new index file): one pass of the data file per index,
// the keys sorted in memory and the tree written once, node by node; the
// same entries as index_create called for each, in a tree of another
// shape.  A failure then leaves the index file without a tree, to be
// thrown away (the callers build beside the old file).  On a file that
// holds index keys, index_create for each.  before_index (may be null) is
// called with 1, 2, ... as each index's keys begin to be read.  1 or -1
// (index_create's codes).
struct db_index_definition;
using db_index_step = void (*)(int index);
int16_t index_create_all(db_handle* db, const db_index_definition* definitions, int16_t count,
                         db_index_step before_index = nullptr);

// Removes an index and all its keys (progress callback once per record).
// Its handle becomes invalid.  1 or -1 (8/12 unknown, 6 Physical Index, 9).
int16_t index_drop(db_handle* db, const char* name);

// Replaces the database's index file by a new empty one of `block_size`
// (0 for 512).  An existing file is replaced only when replace is 1 (else
// code 21 and the database is left without its index side).  Every index
// handle of the database becomes invalid; afterwards it has the Physical
// Index only, and index_create rebuilds the others from the data file.
// The data file's free blocks are listed in the new file, so their space
// is used again.  A database left open with unsaved changes
// (db_was_left_open 2) counts as closed properly from then on.
int16_t index_new_file(db_handle* db, int16_t block_size, int16_t replace);

// One index to build: its name and its key field names (null-ended, key
// order).
struct db_index_definition {
  const char* name;
  const char* const* fields;
};

// Builds a new index file for the database beside its present one and
// puts it in place only when it is complete, so that a crash or a failure
// at any moment leaves either the old index file untouched or the new one
// whole.  The new file (block size `block_size`, 0 for 512) is written
// under the temporary name NAME.IX$ in the database's directory: the
// Physical Index, the data file's free blocks, and the `count` indexes of
// `definitions` (in that order, each filled from the data file, progress
// callback once per record), then written to the device and renamed over
// NAME.IDX in one step.  Every index handle of the database becomes
// invalid; afterwards the database has the new file's indexes.  On failure
// the temporary file is removed and the database keeps its old index side
// (or none, as before); -1 with the code of the step that failed (16, 20,
// 9, 17, 18, 11, 13, 7, or 15 when the rename failed).
int16_t index_rebuild_file(db_handle* db, int16_t block_size,
                           const db_index_definition* definitions, int16_t count);

// Deletes both files of a closed database.  1 or -1 (3 open, 23 open in
// another program, 16, 10).
int16_t db_destroy(const char* path);

// Renames both files of a closed database.  1 or -1 (3, 23, 16, 15); when
// the index file cannot be renamed the data file gets its old name back.
int16_t db_rename(const char* old_path, const char* new_path);

// Copies a database: the target gets the source's fields and indexes and
// its live records packed without free space, in the order of the index
// named (null: storage order).  The records go first, then the indexes
// are built bottom-up from them (index_create_all), once.  block_size 0
// takes the source's.  Progress callback once per record copied, then
// once per record and index built.  1 or -1 (19 copy to itself, and the
// codes of db_open, db_create, index_create, rec_add).
int16_t db_copy(const char* source, const char* target, const char* index_name,
                int16_t block_size);
