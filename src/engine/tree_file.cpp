// The tree file layer's frame: initialisation and shutdown (with the
// buffer pool), creating, opening, flushing and closing index files, the
// header block with its check word, block allocation and the free-block
// list, the key comparisons, and the registry of cursors that every
// structural change adjusts.
#include <cstring>
#include <new>

#include "engine/list.h"
#include "engine/tree_node.h"
#include "platform/dosfs.h"

// Keeps the open tree files and their cursors in two lists over one shared buffer pool, and turns
// a file's header fields into the bytes of block 0 and back. tree_init comes first, as creating
// and opening refuse without it. The first cursor on a file opens it and the last one closes it,
// with the opens count in between. Root, leaf ends, free list and height change in memory and
// reach block 0 when the header is flushed or staged. Failures show in the return value, with the
// cause in tree_reason.
int tree_reason = 0;

namespace {

pool* the_pool = nullptr;
// Zero also means not initialised; otherwise this is the largest block size tree_create accepts.
int16_t engine_block_size = 0;
tree_file* files = nullptr;
tree_cursor* cursors = nullptr;

// A path not found gets a new record that is in the list at once, with no pool file yet, so a
// caller whose open fails must drop it again. Null means no memory.
tree_file* file_for(const char* path) {
  for (tree_file* f = files; f; f = f->next)
    if (f->path == path) return f;
  tree_file* f = new (std::nothrow) tree_file;
  if (!f) return nullptr;
  f->path = path;
  f->next = files;
  files = f;
  return f;
}

// Does not close f->pf: a caller that has opened it closes it first.
void drop_file(tree_file* f) {
  block_packed_forget(f);
  list_unlink(&files, f);
  delete f;
}

// Does not count the cursor in opens; the callers do that once nothing more can fail.
tree_cursor* new_cursor(tree_file* f, tree_compare cmp) {
  tree_cursor* c = new (std::nothrow) tree_cursor;
  if (!c) return nullptr;
  c->file = f;
  c->compare = cmp ? cmp : tree_compare_default;
  c->next = cursors;
  cursors = c;
  return c;
}

// Puts the header into block 0: written at once (`write_now`), or left
// changed in the pool for the next flush (a write-out that records the
// block's new bytes before any of them reach the file).
bool write_header(tree_file* f, bool write_now = true) {
  uint8_t* d = pool_get(f->pf, 0);
  if (!d) {
    tree_reason = tree_r_read;
    return false;
  }
  // A header that already says what the file holds is not written again
  // (a close after reading writes nothing).  A file opened for reading only
  // is never written: its header must still say what the file holds.
  uint8_t now[26];
  tree_header_bytes(f, now);
  const bool same = std::memcmp(now, d, sizeof now) == 0;
  // An unchanged header is a success even on a read-only file; a changed one there fails with
  // tree_r_write.
  if (same || f->pf->read_only) {
    pool_release(f->pf, d);
    if (!same) tree_reason = tree_r_write;
    return same;
  }
  // The pool is told while d still holds the old header; the new bytes go in after that.
  pool_will_change(f->pf, d);
  tree_header_bytes(f, d);
  if (pool_release_changed(f->pf, d, write_now) < 0) {
    tree_reason = tree_r_write;
    return false;
  }
  return true;
}


}  // namespace

int tree_compare_default(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  // Identical bytes need no folding: skipped a word at a time.
  return compare_folded(a, a_length, b, b_length);
}

// Where one key is the start of the other, the shorter comes first: "ab" against "abc" compares 2
// bytes as equal, then 2 < 3 gives -1.
int tree_compare_bytes(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  int n = a_length < b_length ? a_length : b_length;
  // memcmp is skipped for an empty key, whose pointer may be null.
  int c = n ? std::memcmp(a, b, n) : 0;
  if (c) return c < 0 ? -1 : 1;
  return a_length == b_length ? 0 : (a_length < b_length ? -1 : 1);
}

// XOR of the twelve 16-bit words at offsets 0 to 22; the word at 24 is the result's own place and
// stays out. A new file with 512-byte blocks has zeros after the first word, so its check word is
// 512.
uint16_t header_check_word(const uint8_t* header) {
  uint16_t check = 0;
  for (int i = 0; i < 24; i += 2) check ^= get16(header + i);
  return check;
}

// tree_open reads the fields back at these same offsets, so the two must change together.
void tree_header_bytes(const tree_file* f, uint8_t out[26]) {
  std::memset(out, 0, 26);
  put16(out, static_cast<uint32_t>(f->block_size));
  put32(out + 2, static_cast<uint32_t>(f->root));
  put32(out + 6, static_cast<uint32_t>(f->highest));
  put32(out + 10, static_cast<uint32_t>(f->first_leaf));
  put32(out + 14, static_cast<uint32_t>(f->last_leaf));
  put32(out + 18, static_cast<uint32_t>(f->free_head));
  put16(out + 22, static_cast<uint32_t>(f->height));
  // Must come last: it is computed from the bytes stored above.
  put16(out + 24, header_check_word(out));
}

int tree_init(int16_t buffers, int16_t block_size) {
  tree_reason = 0;
  if (engine_block_size != 0) {
    tree_reason = tree_r_already_init;
    return -1;
  }
  // Zero asks for the defaults. Too few buffers are raised to 4 (2 becomes 4), but a block size
  // below the header's 26 bytes becomes 512, not 26.
  if (buffers == 0) buffers = 5;
  if (block_size == 0) block_size = 512;
  if (buffers < 4) buffers = 4;
  if (block_size < 26) block_size = 512;
  the_pool = pool_create(block_size, buffers);
  if (!the_pool) {
    tree_reason = tree_r_no_memory;
    return -1;
  }
  // Set only once the pool exists, so a failed call can be repeated.
  engine_block_size = block_size;
  return 1;
}

int tree_shutdown() {
  tree_reason = 0;
  if (engine_block_size == 0) {
    tree_reason = tree_r_not_init;
    return -1;
  }
  int result = 1;
  while (cursors) {
    // tree_close drops the cursor even when its flush fails.
    if (tree_close(cursors) < 0) result = -1;
  }
  while (files) drop_file(files);
  // The pool goes after the cursors, whose closing still flushes through it. The state is reset
  // even when this fails, so tree_init can run again.
  if (pool_destroy(the_pool) < 0) result = -1;
  the_pool = nullptr;
  engine_block_size = 0;
  return result;
}

int16_t tree_engine_block_size() { return engine_block_size; }
pool* tree_pool() { return the_pool; }
tree_cursor* tree_cursors() { return cursors; }

// The test is membership in the list, which tree_close takes a cursor out of, so it comes before
// any use of the cursor's fields.
bool tree_cursor_known(tree_cursor* c) {
  if (list_has(cursors, c)) return true;
  tree_reason = tree_r_bad_cursor;
  return false;
}

tree_cursor* tree_create(const char* path, tree_compare cmp, int16_t B) {
  tree_reason = 0;
  if (engine_block_size == 0) {
    tree_reason = tree_r_not_init;
    return nullptr;
  }
  // Small sizes are raised to 38, the least tree_open accepts (20 becomes 38); a size above the
  // pool's is refused, not lowered.
  if (B == 0) B = 512;
  if (B < 38) B = 38;
  if (B > engine_block_size) {
    tree_reason = tree_r_block_size;
    return nullptr;
  }
  tree_file* f = file_for(path);
  if (!f) {
    tree_reason = tree_r_no_memory;
    return nullptr;
  }
  if (f->opens > 0) {
    // Truncating a file that cursors are using would pull it from under
    // them; the engine never asks for that.
    tree_reason = tree_r_open;
    return nullptr;
  }
  // The block size goes in first, so the file already states it when the pool opens it below.
  int fd = dos_create(path, 0);
  uint8_t size[2];
  put16(size, static_cast<uint32_t>(B));
  bool ok = fd >= 0 && dos_write(fd, size, 2) == 2;
  if (fd >= 0) dos_close(fd);
  if (!ok) {
    drop_file(f);
    tree_reason = tree_r_open;
    return nullptr;
  }
  f->pf = pool_open_file(path, the_pool);
  if (!f->pf) {
    drop_file(f);
    tree_reason = pool_status == pool_st_block_size ? tree_r_block_size : tree_r_open;
    return nullptr;
  }
  // For failures once the pool file is open. The reason is set last, so the clean-up cannot
  // replace it.
  auto fail = [f](int reason) -> tree_cursor* {
    pool_close_file(f->pf);
    drop_file(f);
    tree_reason = reason;
    return nullptr;
  };
  // An empty tree has root and height both 0, a pairing tree_open checks. Block 0 is the header,
  // so 0 can stand for "no block" in the other fields.
  f->block_size = B;
  f->root = f->highest = f->first_leaf = f->last_leaf = f->free_head = 0;
  f->height = 0;
  uint8_t* d = pool_new(f->pf, 0);
  if (!d) return fail(tree_r_alloc);
  tree_header_bytes(f, d);
  if (pool_release_changed(f->pf, d, true) < 0) return fail(tree_r_write);
  tree_cursor* c = new_cursor(f, cmp);
  if (!c) return fail(tree_r_no_memory);
  f->opens = 1;
  return c;
}

tree_cursor* tree_open(const char* path, tree_compare cmp) {
  tree_reason = 0;
  if (engine_block_size == 0) {
    tree_reason = tree_r_not_init;
    return nullptr;
  }
  tree_file* f = file_for(path);
  if (!f) {
    tree_reason = tree_r_no_memory;
    return nullptr;
  }
  // Only the first cursor reads the header. Later ones share the record in memory, which may be
  // ahead of block 0 until a flush.
  if (f->opens == 0) {
    f->pf = pool_open_file(path, the_pool);
    if (!f->pf) {
      drop_file(f);
      tree_reason = pool_status == pool_st_block_size ? tree_r_block_size : tree_r_open;
      return nullptr;
    }
    uint8_t* d = pool_get(f->pf, 0);
    if (!d) {
      pool_close_file(f->pf);
      drop_file(f);
      tree_reason = tree_r_read;
      return nullptr;
    }
    bool good = header_check_word(d) == get16(d + 24);
    f->block_size = static_cast<int16_t>(get16(d));
    f->root = static_cast<int32_t>(get32(d + 2));
    f->highest = static_cast<int32_t>(get32(d + 6));
    f->first_leaf = static_cast<int32_t>(get32(d + 10));
    f->last_leaf = static_cast<int32_t>(get32(d + 14));
    f->free_head = static_cast<int32_t>(get32(d + 18));
    f->height = static_cast<int16_t>(get16(d + 22));
    pool_release(f->pf, d);
    // The header's block numbers must name blocks the file holds, and its
    // height must be one a tree of that many blocks can have; every walk
    // is bounded by these.
    int32_t end = dos_seek(f->pf->file, 0, 2);
    // Only whole blocks count: 2048 bytes at 512 give 4, so highest may be 3 at most. A failed
    // seek or a block size of zero or less gives 0 blocks, which no highest can pass.
    int64_t blocks = end > 0 && f->block_size > 0 ? end / f->block_size : 0;
    // Zero passes, as it means "none" for the root, the end leaves and the free list.
    auto in_file = [&](int32_t b) { return b >= 0 && b <= f->highest; };
    good = good && f->block_size >= 38 && f->highest >= 0 && f->highest < blocks &&
           in_file(f->root) && in_file(f->first_leaf) && in_file(f->last_leaf) &&
           in_file(f->free_head) && f->height >= 0 && f->height <= tree_max_height &&
           (f->root == 0) == (f->height == 0);
    if (!good) {
      pool_close_file(f->pf);
      drop_file(f);
      tree_reason = tree_r_check_word;
      return nullptr;
    }
  }
  tree_cursor* c = new_cursor(f, cmp);
  if (!c) {
    // With opens at 0 this call opened the file and must undo that; otherwise other cursors still
    // use it.
    if (f->opens == 0) {
      pool_close_file(f->pf);
      drop_file(f);
    }
    tree_reason = tree_r_no_memory;
    return nullptr;
  }
  f->opens++;
  return c;
}

int tree_flush(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  int result = 1;
  // Changed blocks go out before the header that refers to them. The header is tried even after a
  // failure here, and either failure gives -1.
  if (pool_flush(c->file->pf) < 0) {
    tree_reason = tree_r_flush;
    result = -1;
  }
  if (!write_header(c->file)) result = -1;
  return result;
}

int tree_stage_header(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  return write_header(c->file, false) ? 1 : -1;
}

int tree_close(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  tree_file* f = c->file;
  // The flush comes before the unlink, because tree_flush accepts only a cursor still in the list.
  int result = tree_flush(c);
  list_unlink(&cursors, c);
  delete c;
  if (--f->opens <= 0) {
    if (pool_close_file(f->pf) < 0) {
      tree_reason = tree_r_close;
      result = -1;
    }
    drop_file(f);
  }
  return result;
}

// Returns a block number above 0, or -1. Takes the head of the free list, else grows the file by
// one block: with free_head 7 and block 7 linking to 4, it returns 7 and leaves free_head at 4.
int32_t block_alloc(tree_file* f) {
  if (f->free_head != 0) {
    int32_t b = f->free_head;
    if (b < 0 || b > f->highest) {
      tree_reason = tree_r_damaged;
      return -1;
    }
    uint8_t* d = pool_get(f->pf, b);
    if (!d) {
      tree_reason = tree_r_alloc;
      return -1;
    }
    if (get32(d) != 0) {
      // Not a free block: the list is damaged, and taking it would
      // overwrite a node of the tree.
      pool_release(f->pf, d);
      tree_reason = tree_r_damaged;
      return -1;
    }
    // The journal needs the old bytes, and the link must be read before the block is cleared.
    journal_note(f, b, d);
    f->free_head = static_cast<int32_t>(get32(d + 4));
    std::memset(d, 0, f->block_size);
    pool_release_changed(f->pf, d, false);
    return b;
  }
  int32_t b = f->highest + 1;
  uint8_t* d = pool_new(f->pf, b);
  if (!d) {
    tree_reason = tree_r_alloc;
    return -1;
  }
  // Written at once, so a file that cannot grow fails here, before highest takes in the new block.
  if (pool_release_changed(f->pf, d, true) < 0) {
    tree_reason = tree_r_write;
    return -1;
  }
  f->highest = b;
  return b;
}

// Refuses block 0, the header, as well as numbers past highest. The caller must release the block
// it gets.
uint8_t* block_get(tree_file* f, int32_t block) {
  if (block <= 0 || block > f->highest) {
    tree_reason = tree_r_damaged;
    return nullptr;
  }
  uint8_t* d = pool_get(f->pf, block);
  if (!d) tree_reason = tree_r_read;
  return d;
}

// The note is taken before the caller can touch the bytes, so call this ahead of the first change.
uint8_t* block_get_to_change(tree_file* f, int32_t block) {
  uint8_t* d = block_get(f, block);
  if (d) journal_note(f, block, d);
  return d;
}

bool link_set(tree_file* f, int32_t block, bool left, int32_t to) {
  uint8_t* d = block_get_to_change(f, block);
  if (!d) return false;
  put32(d + (left ? 4 : 8), static_cast<uint32_t>(to));
  return pool_release_changed(f->pf, d, false) > 0;
}

// Unlinks n from its neighbours and puts it at the head of the free list: freeing 5 in the chain
// 3, 5, 8 links 3 and 8 to each other. A neighbour the caller holds decoded is passed in and
// changed in memory, since writing that node later would overwrite a link set in its block.
bool block_free(tree_file* f, const tree_node& n, tree_node* left_mem, tree_node* right_mem) {
  if (n.left) {
    if (left_mem && left_mem->block == n.left) left_mem->right = n.right;
    else if (!link_set(f, n.left, false, n.right)) return false;
  }
  if (n.right) {
    if (right_mem && right_mem->block == n.right) right_mem->left = n.left;
    else if (!link_set(f, n.right, true, n.left)) return false;
  }
  if (n.leaf) {
    // Freeing the only leaf leaves both ends at 0.
    if (f->first_leaf == n.block) f->first_leaf = n.right;
    if (f->last_leaf == n.block) f->last_leaf = n.left;
  }
  uint8_t* d = block_get_to_change(f, n.block);
  if (!d) return false;
  block_packed_drop(f, n.block);
  // The zero is the mark block_alloc looks for before it reuses a block; the next word links to
  // the former head.
  put32(d, 0);
  put32(d + 4, static_cast<uint32_t>(f->free_head));
  pool_release_changed(f->pf, d, false);
  f->free_head = n.block;
  return true;
}

// Each position is looked up once, by its old place, so moves do not chain: with 4 to 5 and 5 to
// 6, a cursor on slot 4 ends on 5. Current and saved positions move independently.
void tree_move_cursors(tree_file* f, const tree_moves& moves) {
  if (moves.empty()) return;
  for (tree_cursor* c = cursors; c; c = c->next) {
    if (c->file != f) continue;
    if (c->status == 1) {
      if (const tree_move* m = moves.find(c->block, c->slot)) {
        c->block = m->to_block;
        c->slot = m->to_slot;
      }
    }
    if (c->saved_status == 1) {
      if (const tree_move* m = moves.find(c->saved_block, c->saved_slot)) {
        c->saved_block = m->to_block;
        c->saved_slot = m->to_slot;
      }
    }
  }
}

// For any status but 1 the target is ignored and block and slot become -1, as when the tree's last
// entry is deleted and its cursors go to -3.
void tree_redirect_cursors(tree_file* f, int32_t block, int16_t slot, int16_t status,
                           int32_t to_block, int16_t to_slot) {
  for (tree_cursor* c = cursors; c; c = c->next) {
    if (c->file != f) continue;
    if (c->status == 1 && c->block == block && c->slot == slot) {
      c->status = status;
      c->block = status == 1 ? to_block : -1;
      c->slot = status == 1 ? to_slot : -1;
    }
    if (c->saved_status == 1 && c->saved_block == block && c->saved_slot == slot) {
      c->saved_status = status;
      c->saved_block = status == 1 ? to_block : -1;
      c->saved_slot = status == 1 ? to_slot : -1;
    }
  }
}
