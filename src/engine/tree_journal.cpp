// The undo record of one structural change of a tree file.
//
// An insert, delete or replace changes several blocks (a split writes the
// node, its new neighbours, the neighbour links and the parents, a merge
// frees blocks, a root change moves the header's root and height), and any
// step may fail: the file cannot grow (the disk is full), a block cannot be
// read, or the change meets damage part-way.  So that a failed change
// leaves the tree as it was, with every entry it held before, the change
// runs inside a journal: before a block is changed for the first time its
// bytes are kept, and the header fields and every cursor of the file are
// kept at the start.  A change that fails puts all of it back: the kept
// blocks into the pool (written back like any change), blocks appended
// during the change dropped from the pool and cut off the file again, the
// header fields and the cursors as they were.  A change that succeeds just
// forgets the record.
//
// Changes nest (a replace is a delete and an insert): only the outermost
// one commits or undoes.  The engine is single-threaded, so one journal
// serves every file.
#include <cstring>
#include <vector>

#include "engine/list.h"
#include "engine/tree_node.h"

namespace {

struct kept_block {
  int32_t block;
  std::vector<uint8_t> bytes;
};

struct kept_cursor {
  tree_cursor* cursor;
  tree_cursor copy;
};

// The kept blocks' storage stays from change to change (only `kept` of
// them are in use), so a change allocates nothing once the journal has
// kept as many blocks before.
struct journal {
  int depth = 0;
  tree_file* file = nullptr;
  tree_file header;  // root, highest, leaves, free head, height
  std::vector<kept_block> blocks;
  size_t kept = 0;
  std::vector<kept_cursor> cursors;
};

journal the_journal;

}  // namespace

bool journal_begin(tree_file* f) {
  journal& j = the_journal;
  if (j.depth++ > 0) return false;
  j.file = f;
  j.header.root = f->root;
  j.header.highest = f->highest;
  j.header.first_leaf = f->first_leaf;
  j.header.last_leaf = f->last_leaf;
  j.header.free_head = f->free_head;
  j.header.height = f->height;
  j.kept = 0;
  j.cursors.clear();
  for (tree_cursor* c = tree_cursors(); c; c = c->next)
    if (c->file == f) j.cursors.push_back({c, *c});
  return true;
}

void journal_note(tree_file* f, int32_t block, const uint8_t* data) {
  // The database's rollback journal may take the old bytes from here too.
  pool_will_change(f->pf, data);
  journal& j = the_journal;
  if (j.depth == 0 || j.file != f || block > j.header.highest) return;  // appended: nothing to keep
  for (size_t i = 0; i < j.kept; i++)
    if (j.blocks[i].block == block) return;
  if (j.kept == j.blocks.size()) j.blocks.emplace_back();
  kept_block& k = j.blocks[j.kept++];
  k.block = block;
  k.bytes.assign(data, data + f->block_size);
}

bool journal_end(tree_file* f, bool ok) {
  journal& j = the_journal;
  if (j.depth == 0 || --j.depth > 0) return ok;
  if (ok || j.file != f) {
    j.kept = 0;
    j.cursors.clear();
    return ok;
  }
  // Undo, keeping the reason of the failure.
  int reason = tree_reason;
  for (size_t i = j.kept; i-- > 0;) {
    uint8_t* d = pool_get(f->pf, j.blocks[i].block);
    if (!d) continue;  // nothing more can be done for this block
    std::memcpy(d, j.blocks[i].bytes.data(), static_cast<size_t>(f->block_size));
    pool_release_changed(f->pf, d, false);
  }
  f->highest = j.header.highest;
  pool_truncate(f->pf, j.header.highest + 1);
  block_packed_drop_from(f, j.header.highest + 1);
  f->root = j.header.root;
  f->first_leaf = j.header.first_leaf;
  f->last_leaf = j.header.last_leaf;
  f->free_head = j.header.free_head;
  f->height = j.header.height;
  for (const kept_cursor& k : j.cursors) {
    if (!list_has(tree_cursors(), k.cursor)) continue;
    tree_cursor* c = k.cursor;
    c->status = k.copy.status;
    c->block = k.copy.block;
    c->slot = k.copy.slot;
    c->saved_status = k.copy.saved_status;
    c->saved_block = k.copy.saved_block;
    c->saved_slot = k.copy.saved_slot;
  }
  j.kept = 0;
  j.cursors.clear();
  tree_reason = reason;
  return false;
}
