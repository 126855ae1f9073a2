// Building a tree file bottom-up from entries given in order (tree.h,
// tree_build_*): what a new index file is made with, instead of one
// descent and insert per entry.
//
// Each level is built left to right.  A level keeps two nodes open: the
// one being filled and the full one before it, which is written (and its
// separator handed to the level above) only when the next one fills, so
// that at the end the last two nodes of every level can share their items
// evenly and no node is left nearly empty.  Nodes are filled up to B - 16
// bytes, the most a split leaves in either part, so that the tree takes
// later inserts as a tree grown entry by entry does (its nodes are kept
// nearly full by shifts into neighbours before splits).  A separator is the
// first entry of its node's subtree, as the insert path makes it; a node's
// neighbour links are known when it is written (its right neighbour's
// block is taken when that neighbour is opened).
//
// Invariants:
//   - entries arrive in tree order (key by the cursor's comparison, then
//     value); one out of order, or equal in key and value to the one
//     before, fails the build (reason 20): nothing is sorted here;
//   - blocks are appended to the file in the order nodes are opened (as
//     changed buffers of the pool: a block reaches the file once, when the
//     pool writes its node out); the
//     header (root, height, first and last leaf, highest block) is written
//     once, by tree_build_finish, and the tree is empty until then;
//   - nothing goes through the change journal: the file being built is new
//     and a failed build is thrown away whole by its caller.
#include "engine/tree_change.h"

namespace {

struct build_level {
  tree_node before;  // full, not yet written (has_before)
  tree_node open;    // being filled (has_open)
  int open_bytes = 0;  // node_bytes of open's items, kept as they come
  bool has_before = false;
  bool has_open = false;
};

// What the last of a node's items adds to its node_bytes: its slot and its
// key, unless the key repeats the one before it (stored once); an interior
// node's first item stores nothing.
int last_item_bytes(const tree_node& n) {
  const size_t i = n.items.size() - 1;
  const size_t first = n.leaf ? 0 : 1;
  if (i < first) return 0;
  const int slot = n.leaf ? tree_leaf_slot : tree_interior_slot;
  if (i > first && n.items[i - 1].key == n.items[i].key) return slot;
  return slot + static_cast<int>(n.items[i].key.size());
}

}  // namespace

struct tree_builder {
  tree_file* file = nullptr;
  tree_compare compare = nullptr;
  std::vector<build_level> levels;
  tree_item last;  // the last entry added
  int64_t entries = 0;
  int32_t first_leaf = 0;
  bool failed = false;
};

namespace {

bool fail(tree_builder& b, int reason) {
  b.failed = true;
  tree_reason = reason;
  return false;
}

int fill_limit(const tree_builder& b) { return b.file->block_size - tree_node_header; }

// A block for a node being opened: appended to the file as block_alloc
// appends one, but left in the pool as changed instead of written cleared
// at once, since the node is written over it when it is finished.  So each
// block of the built file goes to the file once, not twice.  (The build
// starts on a file without free blocks; block_alloc takes any there are.)
int32_t append_block(tree_file* f) {
  if (f->free_head != 0) return block_alloc(f);
  const int32_t block = f->highest + 1;
  uint8_t* d = pool_new(f->pf, block);
  if (!d) {
    tree_reason = tree_r_alloc;
    return -1;
  }
  if (pool_release_changed(f->pf, d, false) < 0) {
    tree_reason = tree_r_write;
    return -1;
  }
  f->highest = block;
  return block;
}

bool open_node(tree_builder& b, size_t level) {
  build_level& l = b.levels[level];
  const int32_t block = append_block(b.file);
  if (block < 0) return fail(b, tree_reason ? tree_reason : tree_r_alloc);
  l.open.block = block;
  l.open.leaf = level == 0;
  l.open.items.clear();
  l.open_bytes = tree_node_header;
  l.open.left = l.has_before ? l.before.block : 0;
  l.open.right = 0;
  if (l.has_before) l.before.right = block;
  l.has_open = true;
  if (level == 0 && b.first_leaf == 0) b.first_leaf = block;
  return true;
}

bool add_at(tree_builder& b, size_t level, const tree_item& item);

// Writes a finished node and gives its separator to the level above.
bool finish_node(tree_builder& b, size_t level, tree_node& n) {
  if (!node_write(b.file, n, nullptr)) return fail(b, tree_reason);
  return add_at(b, level + 1, separator_for(n));
}

bool add_at(tree_builder& b, size_t level, const tree_item& item) {
  if (level >= static_cast<size_t>(tree_max_height)) return fail(b, tree_r_damaged);
  if (b.levels.size() <= level) b.levels.resize(level + 1);
  if (!b.levels[level].has_open && !open_node(b, level)) return false;
  build_level& l = b.levels[level];
  l.open.items.push_back(item);
  const int added = last_item_bytes(l.open);
  if (l.open.items.size() == 1 || l.open_bytes + added <= fill_limit(b)) {
    l.open_bytes += added;
    return true;
  }
  // Full: the item opens the next node, the full one waits, and the one
  // that waited before it is written.
  l.open.items.pop_back();
  if (l.has_before && !finish_node(b, level, b.levels[level].before)) return false;
  build_level& m = b.levels[level];  // the level above may have grown the vector
  std::swap(m.before, m.open);
  m.has_before = true;
  m.has_open = false;
  if (!open_node(b, level)) return false;
  build_level& n = b.levels[level];
  n.open.items.push_back(item);
  n.open_bytes += last_item_bytes(n.open);
  return true;
}

// The items of the last two nodes of a level shared between them as
// evenly as both fit: the index of the first item of the second.
size_t even_split(const tree_builder& b, const std::vector<tree_item>& items, bool leaf, size_t fallback) {
  const int B = b.file->block_size;
  size_t best = fallback;
  int best_gap = -1;
  for (size_t k = 1; k < items.size(); k++) {
    const int left = node_bytes(items, leaf, 0, k), right = node_bytes(items, leaf, k, items.size());
    if (left > B || right > B) continue;
    const int gap = left > right ? left - right : right - left;
    if (best_gap < 0 || gap < best_gap) {
      best_gap = gap;
      best = k;
    }
  }
  return best;
}

}  // namespace

tree_builder* tree_build_start(tree_cursor* c, tree_compare order) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) {
    tree_reason = tree_r_bad_cursor;
    return nullptr;
  }
  tree_builder* b = new (std::nothrow) tree_builder;
  if (!b) {
    tree_reason = tree_r_no_memory;
    return nullptr;
  }
  // The file's blocks are dropped (the header keeps saying what they held
  // until the build is finished) and every cursor on it is put before the
  // first entry.
  tree_file* f = c->file;
  pool_truncate(f->pf, 1);
  block_packed_drop_from(f, 1);
  f->root = f->highest = f->first_leaf = f->last_leaf = f->free_head = 0;
  f->height = 0;
  for (tree_cursor* k = tree_cursors(); k; k = k->next)
    if (k->file == f) {
      k->status = -2;
      k->block = -1;
      k->slot = -1;
      k->saved_status = -1;
    }
  b->file = f;
  b->compare = order;
  b->levels.reserve(tree_max_height);  // no reallocation while levels refer to their nodes
  return b;
}

int tree_build_add(tree_builder* b, const uint8_t* key, int length, int32_t value) {
  if (b->failed) return -1;
  if (length < 0 || length > b->file->block_size - 28) {  // as tree_insert allows
    fail(*b, tree_r_key_length);
    return -1;
  }
  if (b->entries > 0 && entry_compare(b->compare, key, length, value, b->last) <= 0) {
    fail(*b, tree_r_damaged);
    return -1;
  }
  b->last.key.assign(key, key + length);
  b->last.value = value;
  b->last.child = 0;
  b->entries++;
  return add_at(*b, 0, b->last) ? 1 : -1;
}

int tree_build_finish(tree_builder* b) {
  tree_file* f = b->file;
  bool ok = !b->failed;
  // Level by level from the leaves up: the last two nodes share their
  // items, both are written, and their separators go up; a level with one
  // node is the root.
  for (size_t level = 0; ok && level < b->levels.size(); level++) {
    build_level& l = b->levels[level];
    if (!l.has_open) continue;
    if (!l.has_before) {
      // The only node of the top level.
      if (!node_write(f, l.open, nullptr)) {
        ok = fail(*b, tree_reason);
        break;
      }
      f->root = l.open.block;
      f->height = static_cast<int16_t>(level + 1);
      if (level == 0) f->last_leaf = l.open.block;
      break;
    }
    std::vector<tree_item> items = std::move(l.before.items);
    const size_t fallback = items.size();
    items.insert(items.end(), l.open.items.begin(), l.open.items.end());
    const size_t k = even_split(*b, items, level == 0, fallback);
    l.before.items.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(k));
    l.open.items.assign(items.begin() + static_cast<std::ptrdiff_t>(k), items.end());
    if (level == 0) f->last_leaf = l.open.block;
    tree_node before = std::move(l.before), open = std::move(l.open);
    l.has_before = l.has_open = false;
    ok = finish_node(*b, level, before) && finish_node(*b, level, open);
  }
  if (ok) {
    f->first_leaf = b->first_leaf;
    // The header goes last: until it is written the file holds no tree.
    uint8_t* d = pool_get(f->pf, 0);
    if (!d) {
      ok = fail(*b, tree_r_read);
    } else {
      tree_header_bytes(f, d);
      if (pool_release_changed(f->pf, d, true) < 0) ok = fail(*b, tree_r_write);
    }
  }
  const int reason = tree_reason;
  delete b;
  tree_reason = ok ? 0 : reason;
  return ok ? 1 : -1;
}

void tree_build_abandon(tree_builder* b) { delete b; }
