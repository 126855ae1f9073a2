// The tree file layer: one B+tree of variable-length keys per index file,
// every entry a pair (key bytes, signed 32-bit value), with any number of
// independent cursors per file.
//
// This layer stores, orders and finds entries; it knows nothing of what
// they mean (the engine keeps its index directory, the keys of every index
// and the data file's free-space list in the one tree).  Entries are
// ordered by the cursor's key comparison, then by value, so equal keys lie
// in ascending order of value.  All block I/O goes through the buffer pool.
//
// File format (integers little-endian):
//   block 0, the header: block size B (2), root (4), highest block handed
//   out (4), first leaf (4), last leaf (4), free-list head (4), height (2),
//   check word = XOR of the twelve 16-bit words before it (2), then zeros.
//   node blocks: leftmost child or -1 for a leaf (4), left and right
//   neighbour on the level (4 + 4), entry/separator count (2), key area
//   start (2), then the slot array (leaf slots 8 bytes: key offset, key
//   length, value; interior slots 12 bytes: the same and the child), key
//   bytes packed downwards from the end of the block in slot order, adjacent
//   identical keys sharing one copy.
//   free blocks: 0 (4), next free block (4).
//
// Every structural change (insert, delete, split, shift, merge) moves the
// current and the saved position of every cursor on the file, whichever
// database handle it belongs to, so that no cursor ever names a slot that
// moved; a cursor on a deleted entry moves to the entry that followed it.
#pragma once
#include <cstdint>
#include <string>

#include "engine/pool.h"

// A key comparison: -1, 0 or 1.
using tree_compare = int (*)(const uint8_t* a, int a_length, const uint8_t* b, int b_length);

// ASCII letters folded to lower case, bytes unsigned, shorter key smaller.
int tree_compare_default(const uint8_t* a, int a_length, const uint8_t* b, int b_length);
// The same without folding (for binary keys).
int tree_compare_bytes(const uint8_t* a, int a_length, const uint8_t* b, int b_length);

// Failure reasons of the layer, left in tree_reason.
constexpr int tree_r_open = 2;          // file cannot be opened
constexpr int tree_r_not_init = 3;      // layer not initialised
constexpr int tree_r_already_init = 4;  // already initialised
constexpr int tree_r_no_memory = 5;
constexpr int tree_r_read = 6;          // block cannot be read
constexpr int tree_r_alloc = 7;         // block cannot be allocated
constexpr int tree_r_write = 8;         // block cannot be written
constexpr int tree_r_release = 9;       // block cannot be released
constexpr int tree_r_flush = 10;
constexpr int tree_r_close = 11;
constexpr int tree_r_check_word = 12;   // header check word wrong
constexpr int tree_r_block_size = 13;   // block size larger than the pool's
constexpr int tree_r_bad_file = 14;     // tree file not known
constexpr int tree_r_bad_cursor = 15;   // cursor not known
constexpr int tree_r_slot = 16;         // slot out of range
constexpr int tree_r_duplicate = 17;    // duplicate key refused
constexpr int tree_r_present = 18;      // entry already present
constexpr int tree_r_empty = 19;        // tree empty
constexpr int tree_r_damaged = 20;      // tree damaged
constexpr int tree_r_not_found = 21;    // entry not found (delete)
constexpr int tree_r_no_saved = 22;     // no saved position
constexpr int tree_r_key_length = 23;   // key longer than the tree accepts

extern int tree_reason;

// The most levels a tree file may have (a header with more is damaged):
// every node holds at least two children, so 2^40 blocks would be needed.
constexpr int16_t tree_max_height = 40;

// The in-memory copy of an index file's header and its sharing record.
struct tree_file {
  tree_file* next = nullptr;
  std::string path;
  int16_t opens = 0;
  pool_file* pf = nullptr;
  int16_t block_size = 0;
  int32_t root = 0;
  int32_t highest = 0;
  int32_t first_leaf = 0;
  int32_t last_leaf = 0;
  int32_t free_head = 0;
  int16_t height = 0;
};

struct tree_cursor {
  tree_cursor* next = nullptr;
  tree_file* file = nullptr;
  tree_compare compare = nullptr;
  int16_t status = -2;   // 1 on an entry, -2 before the first, -3 after the last
  int32_t block = -1;    // leaf of the current entry
  int16_t slot = -1;
  int16_t saved_status = -1;
  int32_t saved_block = -1;
  int16_t saved_slot = -1;
};

// Layer lifetime.  tree_init normalises its arguments (0 buffers -> 5,
// fewer than 4 -> 4; block size 0 or below 26 -> 512) and makes the pool.
int tree_init(int16_t buffers, int16_t block_size);
int tree_shutdown();
int16_t tree_engine_block_size();  // 0 when not initialised
pool* tree_pool();

// Files and cursors.  tree_create makes (or truncates) an empty file of
// block size B (0 -> 512, raised to 38).
tree_cursor* tree_create(const char* path, tree_compare compare, int16_t block_size);
tree_cursor* tree_open(const char* path, tree_compare compare);
int tree_close(tree_cursor* c);
int tree_flush(tree_cursor* c);
// The header as it would be written by the next flush, put into its block
// in the pool and left there changed (nothing written): 1, or -1.
int tree_stage_header(tree_cursor* c);

// Positioning.  find: 2 exact key, 3 on the next greater entry, -3 nothing
// at or after the key (EOI); -1 failure.  find_value positions on the pair
// and gives 2 only when key and value match; *found is the value there.
int tree_find(tree_cursor* c, const uint8_t* key, int length);
int tree_find_value(tree_cursor* c, const uint8_t* key, int length, int32_t value, int32_t* found);
int tree_first(tree_cursor* c);   // 1, or -3 when empty
int tree_last(tree_cursor* c);    // 1, or -2 when empty
int tree_next(tree_cursor* c);    // 1, or -3
int tree_prev(tree_cursor* c);    // 1, or -2

// The current entry: 1 and the value / key / key length, or the status
// when not on an entry.  tree_key copies min(length, size) bytes and adds
// a NUL when the key is shorter than the buffer.
int tree_value(tree_cursor* c, int32_t* value);
int tree_key(tree_cursor* c, uint8_t* buffer, int size);
int tree_key_length(tree_cursor* c, int* length);

int tree_save(tree_cursor* c);
int tree_restore(tree_cursor* c);  // the restored status, -1 when nothing saved

// Changes.  Duplicates are equal keys with different values; an entry
// equal in key and value is always refused.
int tree_insert(tree_cursor* c, const uint8_t* key, int length, int32_t value, bool duplicates);
int tree_delete(tree_cursor* c, const uint8_t* key, int length, int32_t value);
int tree_replace(tree_cursor* c, const uint8_t* old_key, int old_length, int32_t old_value,
                 const uint8_t* new_key, int new_length, int32_t new_value, bool duplicates);

// Bottom-up building (tree_build.cpp): the whole tree made from entries
// given in tree order (`order`: the file's order of keys, which may mix
// the comparisons of several cursors over parts of the key space), each node written once, instead of an insert per
// entry.  tree_build_start empties the cursor's file (read what it holds
// first and give it again among the entries) and puts every cursor on it
// before the first entry; tree_build_add takes the next entry (1, or -1
// with reason 20 for one out of order or repeated, 23 for a key too
// long, or the pool's failure); tree_build_finish writes the last nodes
// and the header (1 or -1).  After a failure the file is to be thrown
// away; tree_build_abandon frees a build that is not finished.  Not for a
// file whose blocks another change is using: cursors are reset, not moved.
struct tree_builder;
tree_builder* tree_build_start(tree_cursor* c, tree_compare order);
int tree_build_add(tree_builder* b, const uint8_t* key, int length, int32_t value);
int tree_build_finish(tree_builder* b);
void tree_build_abandon(tree_builder* b);

// For diagnostics and tests: the header block as it would be written.
void tree_header_bytes(const tree_file* f, uint8_t out[26]);
