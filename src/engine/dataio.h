// Inside the engine: every read and write of a database's data file.
//
// The data file is read and written directly, not through the buffer
// pool, but never with more system calls than needed:
//   - its length is remembered (`end`), taken from the file at open and
//     kept by every write and cut made here, so adding a record does not
//     ask the file system where the file ends;
//   - the first 2 MB of the file are kept, in 4 KB blocks, once a read
//     that jumps has fetched them: a report walks an index, whose order
//     visits the file from start to end over and over (one sweep per key
//     value), every record of a sweep in another block, so that no window
//     is ever used twice; a block once kept serves every later sweep
//     without a system call.  A catalogue of about 25,000 file records
//     of 80 bytes fits whole; in a larger one the blocks past the first
//     2 MB are read as below.  The memory is taken only as blocks are kept, and only
//     reads that jump keep them (a walk in storage order reads each block
//     once anyway, through the window);
//   - reads go through a read-ahead window of one contiguous stretch of
//     the file: reading a length word fetches the record behind it (and,
//     walking in storage order, the records after it) in the same call, so
//     a record is read with one pread; a read that jumps (an index's
//     order) past the kept blocks fetches 512 bytes, going on from the
//     window 4 KB;
//   - writes over bytes that existed at the last write-out go through the
//     rollback journal (journal.h): their old bytes are recorded first, and
//     the write itself is held back in memory until the journal is forced
//     to the device (at the next batch of the index file's old blocks, when
//     too much is held, at the write-out), so that none of them can reach
//     the device before the record that undoes it.  Appends, and writes
//     over bytes appended since the last write-out, go to the file at once.
//
// Invariants: the window, the kept blocks and every read hold the file's contents as this
// program sees them, that is with the held-back writes in them; held-back
// writes never overlap one another (an overlapping write merges into
// them) and never reach past `end`.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct db_handle;

struct data_io {
  int32_t end = 0;                    // the file's length
  std::vector<uint8_t> window;        // read-ahead: bytes of the file from window_at
  int32_t window_at = 0;
  int32_t window_length = 0;          // 0: the window holds nothing
  std::unique_ptr<uint8_t[]> kept;    // the kept blocks, at their offsets in the file
  std::vector<bool> block_kept;       // by block number: whether `kept` holds it
  int32_t last_end = -1;              // where the last read ended (-1: none yet)
  std::map<int32_t, std::vector<uint8_t>> held;  // writes held back, by offset
  std::size_t held_bytes = 0;
  std::vector<uint8_t> scratch;       // a record being written
};

// At open (and after anything that changed the file outside this layer):
// the length from the file, the window emptied.  False (code 7) when the
// length cannot be had.
bool dio_start(db_handle* db);
// Reads n bytes at `at` into buffer: the count read (short at the end of
// the file), or -1 (code 7).
int32_t dio_read(db_handle* db, int32_t at, void* buffer, int32_t n);
// Writes n bytes at `at`: true, or false (code 7; the host's reason kept).
bool dio_write(db_handle* db, int32_t at, const void* buffer, int32_t n);
// Cuts the file to `size` bytes: true, or false (code 7).
bool dio_truncate(db_handle* db, int32_t size);
// Writes the held-back writes to the file, once the journal records that
// undo them are on the device: true, or false (code 7; those not written
// stay held).
bool dio_write_held(db_handle* db);
// Forgets the window, for a reader that must see the file itself.
void dio_forget_window(db_handle* db);
