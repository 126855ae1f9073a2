// The data file (NAME.DB): header, records and free blocks.
//
// Layout (little-endian): N, the size of the field-name area (2); F, the
// number of fields (2); the F names each with its NUL; then slots back to
// back from the data start 4 + N: a signed 16-bit length L, then |L|
// bytes.  L > 0 is a live record (its F values each with a NUL, possibly
// followed by up to 2 unused bytes); L < 0 a free block of -L bytes.  A
// record's address is the offset of its length word.
//
// Free blocks are listed in the index file's tree through the database's
// free-space cursor: a size key 0xFF, size (16 bits, high byte first) with
// the address as value, and an address key 0xFE, address (32 bits, high
// byte first) with the size as value.  The size keys sort last in the
// tree, so the largest free block is its last entry; space is reused
// largest block first.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/handles.h"

// Writes the header of a new data file into an open, empty one (code 7;
// the caller removes the file after a failure).
bool df_create(int fd, const char* const* names);
// Reads the header of the open data file into the handle (codes 7, 5).
bool df_read_header(db_handle* db);
// The length word at an address (code 7; *length 0 on failure).
bool df_read_length(db_handle* db, int32_t address, int16_t* length);

// A record loaded by df_load: its bytes and F + 1 pointers to its values.
struct df_record {
  std::vector<char> bytes;
  std::vector<const char*> values;
};
bool df_load(db_handle* db, int32_t address, df_record& record);
// Reads n bytes at an address (code 7 when the file holds fewer).  After
// df_read_length of the same slot this is usually served from the
// read-ahead, without a system call.
bool df_read_at(db_handle* db, int32_t address, char* buffer, int32_t n);

// The content size of F values (each with its NUL); -1 when above 32767.
int32_t df_content_size(const db_handle* db, const char* const* values);
// Finds room for S bytes (S may grow by up to 2 to take a whole free
// block): the address, or -1.  `appended` (when given) tells whether the
// room is at the end of the file rather than a free block.
int32_t df_allocate(db_handle* db, int32_t* size, bool* appended = nullptr);
// Writes the length word and the values at an address (code 7).
bool df_write_at(db_handle* db, int32_t address, int32_t length, const char* const* values);
// Allocates and writes a new record: its address, or -1.
int32_t df_write_new(db_handle* db, const char* const* values);

// Records appended in batches, for filling a new database's data file (a
// copy): each record's slot, as df_write_new would append it to a file
// with no free blocks, is put after the one before in memory, and a batch
// goes to the file with one write.  Only for a data file without free
// blocks and a database without index keys to add (db_copy builds its
// indexes afterwards).  df_batch_add is false (code 7) for a record too
// long for a slot; df_batch_write is false (code 7) when the write fails,
// with the file cut back to where the batch began.
struct df_batch {
  std::vector<uint8_t> bytes;
};
bool df_batch_add(const db_handle* db, df_batch& batch, const char* const* values);
// The same for a record given as the bytes of a slot (of a database with
// the same fields): the slot df_batch_add makes of the values rec_read
// finds in those bytes (each up to its NUL or the end, missing ones
// empty, spare bytes after the last left out).
bool df_batch_add_slot(const db_handle* db, df_batch& batch, const char* bytes, int32_t length);
bool df_batch_write(db_handle* db, df_batch& batch);
// Gives a slot back to the free list, merging with free neighbours.  All
// or nothing: on failure the slot and the list are as they were.
bool df_release(db_handle* db, int32_t address, int32_t length);
// Takes back a record just written by df_write_new whose add failed: a
// slot at the end of the file is cut off (the file shrinks back, which
// needs no new space), any other goes back to the free list.
bool df_take_back(db_handle* db, int32_t address);
// Whether the slot at `address` with length word `length` lies wholly in
// the file (false, code 7, when it runs past the end).
bool df_slot_in_file(db_handle* db, int32_t address, int16_t length);

// Lists every free block of the data file in the free-space list of a new,
// empty index file (neighbours merge as in a release), so that a database
// whose index file was replaced reuses its free space again (code 9).
bool df_relist_free(db_handle* db);

// The storage-order walk: an address, 0 at the end, -1 on failure.
int32_t df_first(db_handle* db);
int32_t df_next(db_handle* db, int32_t address);

// The same walk for a reader of every record (the bottom-up index build):
// the file read in stretches of about 256 KB, each record handed out as a
// view into the stretch, so a record costs neither a read nor a copy.  It
// sees what df_first/df_next and df_load see (held-back writes included),
// and ends where they end (a zero length word, or the end of the file).
struct df_scan {
  std::vector<uint8_t> stretch;
  int32_t stretch_at = 0;
  int32_t stretch_length = 0;
  int32_t next = 0;  // the slot after the last one handed out
};
void df_scan_start(db_handle* db, df_scan& scan);
// The next live record: 1 with its address, its bytes and their count
// (the view stays valid until the next call), 0 at the end, -1 (code 7)
// on failure.
int df_scan_next(db_handle* db, df_scan& scan, int32_t* address, const char** bytes,
                 int32_t* length);
