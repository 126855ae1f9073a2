// Inside the engine: the journal of a database, NAME.JNL beside NAME.DB
// and NAME.IDX, which makes everything between two write-outs (db_flush,
// db_close) one change that a crash either finishes or undoes.
//
// Between write-outs ("an epoch") the files change in place: records are
// appended and freed, the buffer pool writes index blocks back when it
// reuses their buffers.  Before the first change of an epoch the journal
// records the two files' sizes (its header); before any byte that existed
// at the last write-out is overwritten, its old content is appended to
// the journal (an undo record: a whole block of the index file, the bytes
// of the data file); appends past the recorded sizes need no copy.
//
// A write-out is committed one of two ways:
//   - in the journal alone, when nothing of the epoch was written over the
//     files yet (no old block written back early, no held-back data write
//     let through) and its new bytes are few (4 MB; the usual write-out of
//     a diskette is tens of KB): the new bytes of every changed index
//     block, of every block appended since, of the held-back data writes
//     and of the data file's appended end go to the journal as redo
//     records, then a commit record (the files' new sizes and prints, and
//     the CRC-32 of every record of the epoch before it), and the journal
//     is forced: one force.  Then the files are written in place, not
//     forced; the next epoch's records follow the commit.
//   - in full otherwise, and at a close, before a new index file, and once
//     the journal passes 32 MB: the journal forced, the data file forced,
//     the index file forced (which also puts every write-out committed in
//     the journal alone on the device), then the header rewritten for the
//     next epoch (a new generation, the new sizes, no records) and forced.
// A database opened after a run that died finds the journal and recovers
// it under the database's lock: the undo records after the last commit
// written back (the epoch that was not committed undone), then the redo
// records of every committed write-out in order, both files cut to the
// sizes of the last commit (or of the header) and forced, the journal
// removed: the files are exactly what they were at the last write-out.
//
// Order of writes, the whole of the guarantee:
//   - kill -9 (or any end of the process while the system runs on): every
//     undo record is written before the overwrite it undoes, the header
//     before the first change, and a commit record after the redo records
//     it closes, so the page cache always holds a journal that brings the
//     files back to the last write-out;
//   - power cut: the header of an epoch is forced before its first change,
//     and the journal is forced before any overwrite is written: the
//     index file's old blocks are recorded as the tree first changes them
//     (from the pool's copy, which is the file's), any dirty old block not
//     yet recorded when one must be written (all at once), and one force
//     covers every block recorded so far; writes over the data file's old
//     bytes are held back in memory until the next force (dataio.h).  A
//     write-out committed in the journal is on the device with its force,
//     before anything of it is written in place; its bytes in the files
//     are forced before any header drops them from the journal.
// A record carries the generation of its header and a CRC-32, so a record
// torn by the crash (which undoes nothing that reached the file: the
// overwrite comes after it) and records left from an earlier generation
// end the recovery; a commit record whose CRC of its epoch's records does
// not match (left from a write-out whose force failed, and partly written
// over since) ends it too.  The undo records of one epoch cover disjoint
// bytes (each index block, and each 64-byte piece of the data file, is
// kept once, before its first overwrite), so they are written back in any
// order; an undo record holds the bytes of the last commit, so writing the
// redo records after them gives every byte its committed content, and a
// recovery cut short by another crash is simply done again.
//
// File format (integers little-endian):
//   header, 64 bytes: "KORVJNL1"; generation (4); flags (4; bit 0: the
//   index file is not covered, as while a new index file is made); data
//   file size (4); index file size (4); identities of the data and index
//   files (8 + 8; device and inode, 0 when unknown); with flags bit 1, the
//   prints of the data and index files (4 + 4) and the index file's block
//   size (2); zeros to 60; CRC-32 of bytes 0-59 (4).
//   records: generation (4); kind (1: 0 old data bytes, 1 old index block,
//   2 new data bytes, 3 new index block, 4 commit); zeros (3); offset (4;
//   of a commit, the data file's size); length n (4, at most 65,536); the
//   n bytes (of a commit: the index file's size, the data and index
//   files' prints, the CRC-32 of the epoch's records before it, 4 each);
//   CRC-32 of the record up to here (4).
// A journal whose header is torn or damaged undoes nothing: the header is
// forced before any change of its epoch, and rewritten only once the
// epoch's changes are on the device.  The header and each commit hold the
// files' prints (the CRC-32s of a few pieces of each file, see file_print
// in journal.cpp): a crashed catalogue copied or moved with its journal
// is recognised by its content (the pieces as the recovery will leave
// them) and recovered in its new place.  A journal whose files give other
// prints, or are smaller than its header's sizes, was written for other
// files (a saved copy was put in their place): it is kept, nothing is
// written, and the open is refused (code 7, the journal named in
// db_host_error), since recovering it would mix two catalogues and
// opening without it would take a half-written one as whole.  Such a
// journal that would change nothing (no records, the files at its sizes)
// is simply removed.
//
// When the journal cannot be made at all (a directory the program may not
// write), the database is used without one, and a crash is found out only
// by the unclean-close marker (unclean.cpp), as before.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct db_handle;
struct pool_file;

struct journal_state {
  std::string path;                 // NAME.JNL
  int16_t file = -1;                // its handle, once made
  bool unusable = false;            // could not be made: changes go unrecorded
  bool epoch = false;               // changes made since the last write-out
  bool header_ready = false;        // the header on the device describes the files as now
  bool forced = true;               // everything written to it is on the device
  bool index_covered = true;        // the index file's old blocks are recorded
  uint32_t generation = 0;
  uint32_t flags = 0;
  int32_t data_size = 0;            // at the last write-out
  int32_t index_size = 0;
  int16_t index_block_size = 0;
  int32_t write_at = 0;             // where the next record goes
  // Per block of the index file this epoch: 0 not recorded, 1 recorded
  // (in `batch` or written) but not yet on the device, 2 on the device.
  std::vector<uint8_t> index_kept;
  std::vector<int32_t> index_pending;  // the blocks at 1
  std::vector<bool> data_kept;      // 64-byte pieces of the data file recorded this epoch
  std::vector<uint8_t> batch;       // records being put together
  // Write-outs committed in the journal alone since its header (their
  // bytes written over the files, which are not yet forced).
  int32_t commits = 0;
  bool in_place = false;            // this epoch wrote over old bytes before its write-out
  uint32_t epoch_crc = 0;           // CRC-32 of the records written since the last commit
  // The files were made or cut outside the journal (a database created)
  // and not forced since: the next write-out goes in full.
  bool files_unforced = false;
};

// What a roll-back found.
enum class journal_found {
  none,        // no journal, or one that undoes nothing
  rolled_back, // the files are back at their last write-out
  uncovered,   // rolled back, but the index file was being made anew and
               // the data file had to be undone under it
  failed,      // the journal could not be rolled back (kept for the next try)
  foreign,     // the files beside it are not those it was written for (another
               // catalogue put in their place): kept, nothing changed, and
               // the files are not to be opened
};

// The journal's path for a normalised data path: NAME.JNL.
std::string journal_path_for(const std::string& data_path);

// Rolls back the journal of a database whose data file `data_file` is open
// read/write (and locked), before anything else reads the files; the index
// file is reached by its path.  Removes the journal when done.
journal_found journal_recover(const std::string& data_path, int data_file,
                              const std::string& index_path);

// At open, after the roll-back: the journal's path; nothing is made yet.
void journal_open(db_handle* db);
// Ahead of the first change: the journal made and its header on the
// device, so that journal_begin has only its records to start.  False
// (code 7) when it cannot be written.
bool journal_ready(db_handle* db);
// Before the first change of an epoch: the header with the files' sizes
// in the journal, on the device.  False (code 7) when it cannot be written.
bool journal_begin(db_handle* db);
// From here to the next write-out the index file is not covered (it is
// replaced or made anew in place): the header says so, on the device.
// False (code 7) when it cannot be written.
bool journal_leave_index(db_handle* db);
// The write guard of the index file's pool file (pool.h).
bool journal_guard(void* db, pool_file* f, int32_t block);
// Its readiness: whether the guard would let the block be written without
// forcing the journal first.
bool journal_write_ready(void* db, pool_file* f, int32_t block);
// Its change hook: the old bytes of a block about to change for the first
// time this epoch, recorded from the pool's copy (forced with the next
// force of the journal, before the block is written).
void journal_keep_block(void* db, pool_file* f, int32_t block, const uint8_t* data);
// Puts the guard on the database's index file (after its index side was
// opened on NAME.IDX).
void journal_watch(db_handle* db);
// Whether a write of the data file at `at` must be held back.
bool journal_holds_data(const db_handle* db, int32_t at);
// Records the old bytes of the data file in [at, at + n) that are not yet
// recorded (reading them through `read`).  False (code 7) on failure.
bool journal_keep_data(db_handle* db, int32_t at, int32_t n);
// Forces the journal to the device and writes the held-back writes of the
// data file.  False with the code set on failure.
bool journal_sync(db_handle* db);
// The first step of a write-out: records every dirty old block of the
// index file (and its header block), forces the journal, writes the
// held-back data writes.  False with the code set.
bool journal_prepare_commit(db_handle* db);
// A write-out committed in the journal alone, when the epoch allows it
// (nothing of it was written over the files yet, and it is small): the
// new bytes of every changed index block and of the data file go to the
// journal with a commit record, and one force makes the epoch safe.  1
// done (the caller then writes the files in place, unforced); 0 the epoch
// must be written out the other way; -1 failure (code set; the epoch goes
// on as before).
int journal_commit_in_journal(db_handle* db);
// After the caller forced both files (a full write-out): the write-outs
// committed in the journal alone are on the files themselves now.
void journal_files_forced(db_handle* db);
// The last step of a write-out, once both files are on the device: the
// header of the next epoch, forced.  False (code 7) when it cannot be
// written (the journal then still undoes the epoch just written, which
// leaves the files consistent at their earlier state after a crash).
bool journal_commit(db_handle* db);
// At close after a complete write-out: the journal goes.  After a failed
// one it is left for the next open to roll back.
void journal_close(db_handle* db, bool written);
