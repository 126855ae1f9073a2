// The buffer pool: recency list, pin counts, lazy write-back.  See pool.h.
//
// Each buffer is one allocation: the header record followed by the data
// area.  The recency list runs from `mru` (hottest) through `colder` links
// to `lru`; touching a buffer moves it to the hot end.  Beside it, every
// buffer that holds a block is chained into the bucket of its (file,
// block) hash, so a lookup reads one short chain; the chains change only
// where a buffer takes or gives up a block (`hold`, `forget`).
#include "engine/pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/host_error.h"
#include "engine/list.h"
#include "platform/dosfs.h"

int pool_status = 0;

namespace {

pool* pools = nullptr;
pool_file* pool_files = nullptr;

bool pool_known(pool* p) { return list_has(pools, p); }

// Validates a pool file and its pool (statuses 8 and 1).
bool check_file(pool_file* f) {
  if (!list_has(pool_files, f)) {
    pool_status = pool_st_bad_file;
    return false;
  }
  if (!pool_known(f->owner)) {
    pool_status = pool_st_bad_pool;
    return false;
  }
  return true;
}

void unlink_buffer(pool* p, pool_buffer* b) {
  if (b->hotter) b->hotter->colder = b->colder; else p->mru = b->colder;
  if (b->colder) b->colder->hotter = b->hotter; else p->lru = b->hotter;
  b->hotter = b->colder = nullptr;
}

void touch(pool* p, pool_buffer* b) {
  if (p->mru == b) return;
  unlink_buffer(p, b);
  b->colder = p->mru;
  if (p->mru) p->mru->hotter = b;
  p->mru = b;
  if (!p->lru) p->lru = b;
}

std::size_t bucket_of(const pool* p, int16_t file, int32_t block) {
  uint64_t h = (static_cast<uint64_t>(static_cast<uint16_t>(file)) << 32 | static_cast<uint32_t>(block)) *
               0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(h >> 32) & (p->buckets.size() - 1);
}

void unchain(pool* p, pool_buffer* b) {
  if (b->file < 0) return;
  for (pool_buffer** q = &p->buckets[bucket_of(p, b->file, b->block)]; *q; q = &(*q)->hash_next)
    if (*q == b) {
      *q = b->hash_next;
      break;
    }
  b->hash_next = nullptr;
}

// Sets or clears a buffer's dirty flag, keeping the dirty list.
void set_dirty(pool* p, pool_buffer* b, bool dirty) {
  if ((b->dirty != 0) == dirty) return;
  if (dirty) {
    b->dirty_prev = nullptr;
    b->dirty_next = p->dirty;
    if (p->dirty) p->dirty->dirty_prev = b;
    p->dirty = b;
  } else {
    if (b->dirty_prev) b->dirty_prev->dirty_next = b->dirty_next; else p->dirty = b->dirty_next;
    if (b->dirty_next) b->dirty_next->dirty_prev = b->dirty_prev;
    b->dirty_prev = b->dirty_next = nullptr;
  }
  b->dirty = dirty ? 1 : 0;
}

// Empties a buffer: it holds no block any more.
void forget(pool* p, pool_buffer* b) {
  unchain(p, b);
  b->file = -1;
  b->block = -1;
  set_dirty(p, b, false);
  b->unread = 0;
}

// Gives an empty buffer a block.
void hold(pool* p, pool_buffer* b, int16_t file, int32_t block) {
  b->file = file;
  b->block = block;
  pool_buffer*& head = p->buckets[bucket_of(p, file, block)];
  b->hash_next = head;
  head = b;
}

// The write guard of the file a buffer's block belongs to: true when the
// block may be written.
bool guard_allows(pool_buffer* b) {
  for (pool_file* f = pool_files; f; f = f->next)
    if (f->file == b->file) return !f->guard || f->guard(f->guard_context, f, b->block);
  return true;
}

bool write_back(pool_buffer* b) {
  if (!guard_allows(b)) return false;
  int32_t offset = b->block * b->transfer;
  host_error_arm();
  if (dos_seek(b->file, offset, 0) != offset) {
    host_error_note();
    return false;
  }
  if (dos_write(b->file, b->data, b->transfer) == b->transfer) {
    b->unread = 0;
    return true;
  }
  host_error_note();
  // A block appended to the file that could not be written whole (the disk
  // is full) is cut off again, so the file stays a whole number of blocks.
  int32_t end = dos_seek(b->file, 0, 2);
  if (end > offset && end < offset + b->transfer) dos_set_size(b->file, offset);
  return false;
}

// The next buffer of the arena made ready and put at the cold end: buffers
// are made as the pool first needs them, so that a short run does not
// touch (and fault in) the whole arena.  An unmade buffer is as free as a
// made one that holds nothing, so this changes no write and no eviction.
pool_buffer* make_buffer(pool* p) {
  uint8_t* mem = p->arena + static_cast<std::size_t>(p->count) * p->stride;
  pool_buffer* b = new (mem) pool_buffer;
  b->data = mem + sizeof(pool_buffer);
  b->hotter = p->lru;
  if (p->lru) p->lru->colder = b; else p->mru = b;
  p->lru = b;
  p->count++;
  return b;
}

// Whether a buffer's block may be written without the guard's wait.
bool write_ready(pool_buffer* b) {
  for (pool_file* f = pool_files; f; f = f->next)
    if (f->file == b->file) return !f->ready || f->ready(f->guard_context, f, b->block);
  return true;
}

pool_buffer* victim(pool* p) {
  // A free buffer first: one that holds nothing, at the cold end, or one
  // not made yet.
  if (p->lru && p->lru->file < 0 && p->lru->pins == 0) return p->lru;
  if (p->count < p->capacity) return make_buffer(p);
  int32_t passed = 0;
  const int32_t pass_limit = p->count / 2;
  for (pool_buffer* b = p->lru, *next; b; b = next) {
    next = b->hotter;
    if (b->pins != 0) continue;
    if (b->dirty) {
      if (passed < pass_limit && !write_ready(b)) {
        // Another turn in the pool: one later force serves it with the rest.
        touch(p, b);
        passed++;
        continue;
      }
      if (!write_back(b)) {
        pool_status = pool_st_io;
        continue;
      }
    }
    forget(p, b);
    return b;
  }
  pool_status = pool_st_all_pinned;
  return nullptr;
}

pool_buffer* buffer_of(pool* p, uint8_t* data) {
  // Every buffer lies in the pool's one arena, header then data, at a
  // fixed stride: a data pointer is known by its place in it.
  const uint8_t* first = p->arena + sizeof(pool_buffer);
  if (!p->arena || data < first) return nullptr;
  const std::size_t offset = static_cast<std::size_t>(data - first);
  if (offset % p->stride != 0 || offset / p->stride >= static_cast<std::size_t>(p->count)) return nullptr;
  return reinterpret_cast<pool_buffer*>(p->arena + offset);
}

// The first half of a release: the pinned buffer holding `data`, its pin
// count taken down by one and touched; null (status 8) when the data is no
// pinned buffer of this pool.
pool_buffer* unpin(pool_file* f, uint8_t* data) {
  if (!check_file(f)) return nullptr;
  pool_buffer* b = buffer_of(f->owner, data);
  if (!b || b->pins == 0) {
    pool_status = pool_st_bad_file;
    return nullptr;
  }
  b->pins--;
  touch(f->owner, b);
  return b;
}

}  // namespace

pool_buffer* pool_lookup(pool* p, int16_t file, int32_t block) {
  if (file < 0 || p->buckets.empty()) return nullptr;
  for (pool_buffer* b = p->buckets[bucket_of(p, file, block)]; b; b = b->hash_next)
    if (b->file == file && b->block == block) return b;
  return nullptr;
}

void pool_will_change(pool_file* f, const uint8_t* data) {
  if (!f->before_change) return;
  pool_buffer* b = buffer_of(f->owner, const_cast<uint8_t*>(data));
  if (b && b->file == f->file && !b->dirty && !b->unread) f->before_change(f->guard_context, f, b->block, data);
}

const uint8_t* pool_clean_bytes(pool_file* f, int32_t block) {
  pool_buffer* b = pool_lookup(f->owner, f->file, block);
  return b && !b->dirty && !b->unread ? b->data : nullptr;
}

const uint8_t* pool_held_bytes(pool_file* f, int32_t block) {
  pool_buffer* b = pool_lookup(f->owner, f->file, block);
  return b ? b->data : nullptr;
}

void pool_dirty_blocks(pool_file* f, std::vector<int32_t>& blocks) {
  blocks.clear();
  if (!check_file(f)) return;
  for (pool_buffer* b = f->owner->dirty; b; b = b->dirty_next)
    if (b->file == f->file) blocks.push_back(b->block);
}

pool* pool_create(int16_t block_size, int16_t count) {
  pool_status = pool_st_ok;
  pool* p = new (std::nothrow) pool;
  if (!p || block_size <= 0 || count <= 0) {
    delete p;
    pool_status = pool_st_no_memory;
    return nullptr;
  }
  p->block_size = block_size;
  p->next = pools;
  pools = p;
  std::size_t buckets = 16;
  while (buckets < 2 * static_cast<std::size_t>(count)) buckets *= 2;
  // One allocation for all buffers: each a header followed by its data,
  // the stride keeping every header aligned.
  const std::size_t align = alignof(pool_buffer);
  p->stride = (sizeof(pool_buffer) + static_cast<std::size_t>(block_size) + align - 1) / align * align;
  try {
    p->buckets.assign(buckets, nullptr);
  } catch (const std::bad_alloc&) {
    pool_destroy(p);
    pool_status = pool_st_no_memory;
    return nullptr;
  }
  p->arena = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(count), p->stride));
  if (!p->arena) {
    pool_destroy(p);
    pool_status = pool_st_no_memory;
    return nullptr;
  }
  // The buffers are made as they are first needed (victim).
  p->capacity = count;
  return p;
}

int pool_destroy(pool* p) {
  if (!pool_known(p)) {
    pool_status = pool_st_bad_pool;
    return -1;
  }
  int result = 1;
  pool_buffer* b = p->mru;
  while (b) {
    pool_buffer* next = b->colder;
    if (b->dirty && b->file >= 0 && !write_back(b)) {
      pool_status = pool_st_io;
      result = -1;
    }
    b->~pool_buffer();
    b = next;
  }
  std::free(p->arena);
  list_unlink(&pools, p);
  delete p;
  return result;
}

pool_file* pool_open_file(const char* path, pool* p) {
  pool_status = pool_st_ok;
  if (!pool_known(p)) {
    pool_status = pool_st_bad_pool;
    return nullptr;
  }
  pool_file* f = new (std::nothrow) pool_file;
  if (!f) {
    pool_status = pool_st_no_memory;
    return nullptr;
  }
  f->file = static_cast<int16_t>(dos_open(path, 2));
  // A file that may only be read (a database opened read-only) is read
  // through a read-only handle; nothing is written to it.
  if (f->file < 0 && dos_error() == dos_err_access_denied) {
    f->file = static_cast<int16_t>(dos_open(path, 0));
    f->read_only = true;
  }
  uint8_t size[2];
  if (f->file < 0 || dos_read(f->file, size, 2) != 2) {
    if (f->file >= 0) dos_close(f->file);
    delete f;
    pool_status = pool_st_io;
    return nullptr;
  }
  f->block_size = static_cast<int16_t>(size[0] | size[1] << 8);
  if (f->block_size <= 0 || p->block_size < f->block_size) {
    dos_close(f->file);
    delete f;
    pool_status = pool_st_block_size;
    return nullptr;
  }
  f->owner = p;
  f->next = pool_files;
  pool_files = f;
  return f;
}

int pool_flush(pool_file* f) {
  if (!check_file(f)) return -1;
  int result = 1;
  for (pool_buffer* b = f->owner->dirty, *next; b; b = next) {
    next = b->dirty_next;
    if (b->file != f->file) continue;
    if (write_back(b)) {
      set_dirty(f->owner, b, false);
    } else {
      pool_status = pool_st_io;
      result = -1;
    }
  }
  return result;
}

int pool_close_file(pool_file* f) {
  if (!check_file(f)) return -1;
  int result = 1;
  if (pool_flush(f) < 0) {
    result = -1;
  } else {
    for (pool_buffer* b = f->owner->mru; b; b = b->colder) {
      if (b->file != f->file) continue;
      if (b->pins) {
        pool_status = pool_st_pinned_close;
        result = -1;
        continue;
      }
      forget(f->owner, b);
    }
  }
  // A pinned buffer keeps its block, but the descriptor is going away: it
  // must never be written under a number that a later open may reuse.
  for (pool_buffer* b = f->owner->mru; b; b = b->colder)
    if (b->file == f->file) forget(f->owner, b);
  dos_close(f->file);
  list_unlink(&pool_files, f);
  delete f;
  return result;
}

int pool_truncate(pool_file* f, int32_t blocks) {
  if (!check_file(f)) return -1;
  for (pool_buffer* b = f->owner->mru; b; b = b->colder)
    if (b->file == f->file && b->block >= blocks && b->pins == 0) forget(f->owner, b);
  int32_t size = blocks * f->block_size;
  int32_t end = dos_seek(f->file, 0, 2);
  if (end > size && dos_set_size(f->file, size) != 0) {
    pool_status = pool_st_io;
    return -1;
  }
  return 1;
}

int pool_commit(pool_file* f) {
  if (!check_file(f)) return -1;
  host_error_arm();
  if (dos_commit(f->file) != 0) {
    host_error_note();
    pool_status = pool_st_io;
    return -1;
  }
  return 1;
}

uint8_t* pool_get(pool_file* f, int32_t block) {
  if (!check_file(f)) return nullptr;
  pool* p = f->owner;
  pool_buffer* b = pool_lookup(p, f->file, block);
  if (!b) {
    b = victim(p);
    if (!b) return nullptr;
    int32_t offset = block * f->block_size;
    if (block < 0 || dos_seek(f->file, offset, 0) != offset ||
        dos_read(f->file, b->data, f->block_size) != f->block_size) {
      pool_status = pool_st_io;
      return nullptr;  // the buffer stays empty and unpinned
    }
    hold(p, b, f->file, block);
    b->transfer = f->block_size;
    set_dirty(p, b, false);
  }
  b->pins++;
  touch(p, b);
  pool_status = pool_st_ok;
  return b->data;
}

uint8_t* pool_new(pool_file* f, int32_t block) {
  if (!check_file(f)) return nullptr;
  pool* p = f->owner;
  // A stale copy of the same block must not survive next to the new one.
  pool_buffer* old = pool_lookup(p, f->file, block);
  if (old && old->pins == 0) forget(p, old);
  pool_buffer* b = victim(p);
  if (!b) return nullptr;
  b->pins++;
  hold(p, b, f->file, block);
  b->transfer = f->block_size;
  set_dirty(p, b, false);
  b->unread = 1;
  std::memset(b->data, 0, p->block_size);
  touch(p, b);
  pool_status = pool_st_ok;
  return b->data;
}

int pool_release_changed(pool_file* f, uint8_t* data, bool write_now) {
  pool_buffer* b = unpin(f, data);
  if (!b) return -1;
  if (write_now) {
    if (!write_back(b)) {
      set_dirty(f->owner, b, true);
      pool_status = pool_st_io;
      return -1;
    }
    set_dirty(f->owner, b, false);
  } else {
    set_dirty(f->owner, b, true);
  }
  pool_status = pool_st_ok;
  return 1;
}

int pool_release(pool_file* f, uint8_t* data) {
  if (!unpin(f, data)) return -1;
  pool_status = pool_st_ok;
  return 1;
}
