// The buffer pool: one cache of fixed-size blocks through which every read
// and write of an index file goes.
//
// The tree layer asks for a block by (pool file, block number), works on it
// while it is pinned, and hands it back unchanged or changed.  Changed
// blocks are written back lazily (when their buffer is reused, when the
// file is flushed or closed, when the pool is destroyed), except that the
// caller may ask for write-now, which the tree layer does for the file
// header and for blocks appended at the end of the file, so that the file
// always covers every block number handed out.
//
// Buffers sit on one recency list, most recently used first; a victim is
// the coldest unpinned buffer, except that a dirty buffer whose write the
// guard would have to wait for (pool_write_ready: the journal must be
// forced first) is passed over, and moved to the hot end, while fewer than
// half the pool's buffers have been passed over in this search: so the
// journal's forces come once per many such blocks, not once per turn of
// the pool.  A buffer is found by (file, block) through
// a hash of chains, and by its data pointer from its place in the pool's
// one arena (all buffers, header then data, at a fixed stride), so neither
// lookup walks the list and a large pool costs no more
// per access than a small one.  Pools
// and pool files are validated by membership in their lists; the layer
// leaves a status for its caller in pool_status (0 after success).
//
// Beside the recency list, the dirty buffers are chained on a list of
// their own, so that a flush or the journal's look at the dirty blocks
// visits those alone, not the whole pool.
//
// Invariants: every buffer is on the recency list exactly once; a buffer
// is on the dirty list exactly when its dirty flag is set; a buffer
// holding a block (file >= 0) is in the chain of its (file, block) hash
// bucket exactly once, an empty one in none; a (file, block) pair is held
// by at most one buffer; a pinned buffer keeps its block.
//
// A pool file may carry a write guard, which is asked before any block of
// the file is written to it (the engine's rollback journal keeps the old
// contents of a block there first), and a change hook, which is handed a
// block's bytes when the caller is about to change a buffer that holds
// exactly what the file holds (pool_will_change): the journal takes the
// old contents from there instead of reading them back from the file.
#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>

// Status values of the layer.
constexpr int pool_st_ok = 0;
constexpr int pool_st_bad_pool = 1;     // pool not known
constexpr int pool_st_no_memory = 2;    // out of memory
constexpr int pool_st_all_pinned = 3;   // every buffer pinned
constexpr int pool_st_io = 4;           // read or write failed
constexpr int pool_st_pinned_close = 6; // a buffer of the file still pinned at close
constexpr int pool_st_block_size = 7;   // file's block size larger than the pool's
constexpr int pool_st_bad_file = 8;     // pool file not known

extern int pool_status;

struct pool_buffer {
  pool_buffer* hotter = nullptr;  // towards the most recently used end
  pool_buffer* colder = nullptr;  // towards the least recently used end
  int16_t pins = 0;
  int16_t file = -1;              // descriptor of the file whose block it holds
  int32_t block = -1;
  int16_t transfer = 0;           // that file's block size
  int16_t dirty = 0;
  int16_t unread = 0;             // made by pool_new: not the file's bytes until written
  uint8_t* data = nullptr;        // follows the header in the same allocation
  pool_buffer* hash_next = nullptr;  // next buffer in its (file, block) bucket
  pool_buffer* dirty_prev = nullptr;  // the dirty list (when dirty)
  pool_buffer* dirty_next = nullptr;
};

struct pool {
  pool* next = nullptr;
  pool_buffer* lru = nullptr;  // coldest
  pool_buffer* mru = nullptr;  // hottest
  int16_t block_size = 0;
  int32_t count = 0;                              // buffers made so far
  int32_t capacity = 0;                           // buffers the arena holds
  std::vector<pool_buffer*> buckets;              // (file, block) chains; a power of two
  pool_buffer* dirty = nullptr;                   // the dirty list's first buffer
  uint8_t* arena = nullptr;       // the buffers, `count` of them, `stride` bytes apart
  std::size_t stride = 0;
};

struct pool_file;
// Asked before a block of the file is written to it: true lets the write
// go ahead; false refuses it, and the write then fails as a failed write
// does (status 4, the block stays dirty).
using pool_write_guard = bool (*)(void* context, pool_file* f, int32_t block);
// Whether the guard would let a write of the block go ahead without a
// wait (the journal already holds its old bytes on the device).
using pool_write_ready = bool (*)(void* context, pool_file* f, int32_t block);
// Handed the bytes of a block, as the file holds them, before they change.
using pool_change_hook = void (*)(void* context, pool_file* f, int32_t block, const uint8_t* data);

struct pool_file {
  pool_file* next = nullptr;
  int16_t file = -1;
  pool* owner = nullptr;
  int16_t block_size = 0;      // from the file's first two bytes
  pool_write_guard guard = nullptr;  // null: every write goes ahead
  pool_write_ready ready = nullptr;   // null: every write is ready
  pool_change_hook before_change = nullptr;  // null: nobody keeps old bytes
  void* guard_context = nullptr;     // of all three
  bool read_only = false;      // opened for reading only: nothing may be written to it
};

pool* pool_create(int16_t block_size, int16_t count);
int pool_destroy(pool* p);
pool_file* pool_open_file(const char* path, pool* p);
int pool_close_file(pool_file* f);
uint8_t* pool_get(pool_file* f, int32_t block);
uint8_t* pool_new(pool_file* f, int32_t block);
int pool_release_changed(pool_file* f, uint8_t* data, bool write_now);
int pool_release(pool_file* f, uint8_t* data);
int pool_flush(pool_file* f);
// Drops the file's unpinned buffers of blocks `blocks` and above, changed
// or not, and cuts the file to `blocks` blocks when it is longer (for
// taking back blocks appended by a change that failed).
int pool_truncate(pool_file* f, int32_t blocks);
// Asks the host to put the file's written blocks on the device (after a
// flush): 1, or -1 with status 4.
int pool_commit(pool_file* f);

// Before the caller changes the pinned buffer `data` of the file: when the
// buffer holds the file's own bytes (read from it or written to it, not
// changed since), they go to the file's change hook.
void pool_will_change(pool_file* f, const uint8_t* data);
// The buffer of (file, block) when it holds the file's own bytes, else null.
const uint8_t* pool_clean_bytes(pool_file* f, int32_t block);

// The buffer of (file, block) whatever it holds (changed or not), else null.
const uint8_t* pool_held_bytes(pool_file* f, int32_t block);

// The blocks of the file held dirty in the pool, in no particular order.
void pool_dirty_blocks(pool_file* f, std::vector<int32_t>& blocks);

// For tests and diagnostics: the buffer holding (file, block), or null.
pool_buffer* pool_lookup(pool* p, int16_t file, int32_t block);
