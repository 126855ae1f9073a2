// Tree cursors: finding a key, walking the leaves in both directions,
// reading the entry under a cursor, and saving and restoring a position.
// A cursor is before the first entry (-2), on an entry (1, a leaf block
// and slot) or after the last entry (-3).
#include <cstring>
#include <limits>

#include "engine/tree_node.h"

namespace {

int set_boi(tree_cursor* c) {
  c->status = -2;
  c->block = -1;
  c->slot = -1;
  return -2;
}

int set_eoi(tree_cursor* c) {
  c->status = -3;
  c->block = -1;
  c->slot = -1;
  return -3;
}

int set_on(tree_cursor* c, int32_t block, int slot) {
  c->status = 1;
  c->block = block;
  c->slot = static_cast<int16_t>(slot);
  return 1;
}

// Reads the count and the neighbours of a leaf without decoding it.
bool leaf_info(tree_file* f, int32_t block, int* count, int32_t* left, int32_t* right) {
  uint8_t* d = block_get(f, block);
  if (!d) return false;
  bool leaf = static_cast<int32_t>(get32(d)) == -1;
  *left = static_cast<int32_t>(get32(d + 4));
  *right = static_cast<int32_t>(get32(d + 8));
  *count = static_cast<int16_t>(get16(d + 12));
  pool_release(f->pf, d);
  if (!leaf || *count < 0) {
    tree_reason = tree_r_damaged;
    return false;
  }
  return true;
}

int damaged() {
  tree_reason = tree_r_damaged;
  return -1;
}

// Positions on slot 0 of `block`, or on the first entry after it when the
// leaf is empty; EOI when there is none.  `from` is the leaf the step
// leaves (0 from the start of the chain): each leaf reached must link back
// to the one before it, the chain must end at the header's last leaf, and
// it cannot be longer than the file has blocks; anything else is damage
// (a link that skips leaves, ends early or goes round).
int land_forward(tree_cursor* c, int32_t from, int32_t block) {
  tree_file* f = c->file;
  for (int32_t hops = 0; block != 0; hops++) {
    if (hops > f->highest) return damaged();
    int count;
    int32_t left, right;
    if (!leaf_info(f, block, &count, &left, &right)) return -1;
    if (left != from) return damaged();
    if (count > 0) return set_on(c, block, 0);
    from = block;
    block = right;
  }
  if (from != f->last_leaf) return damaged();
  return set_eoi(c);
}

int land_backward(tree_cursor* c, int32_t from, int32_t block) {
  tree_file* f = c->file;
  for (int32_t hops = 0; block != 0; hops++) {
    if (hops > f->highest) return damaged();
    int count;
    int32_t left, right;
    if (!leaf_info(f, block, &count, &left, &right)) return -1;
    if (right != from) return damaged();
    if (count > 0) return set_on(c, block, count - 1);
    from = block;
    block = left;
  }
  if (from != f->first_leaf) return damaged();
  return set_boi(c);
}

// Positions the cursor at the first entry >= (key, value).
int seek(tree_cursor* c, const uint8_t* key, int length, int32_t value) {
  tree_node leaf;
  int pos = 0, r = 0;
  int32_t block = tree_descend(c->file, c->compare, key, length, value, nullptr, leaf, &pos, &r);
  if (block < 0) return -1;
  if (block == 0) return set_eoi(c);
  if (pos < static_cast<int>(leaf.items.size())) return set_on(c, block, pos);
  return land_forward(c, block, leaf.right);
}

bool read_slot(tree_cursor* c, tree_item& item) {
  tree_file* f = c->file;
  uint8_t* d = block_get(f, c->block);
  if (!d) return false;
  int count = static_cast<int16_t>(get16(d + 12));
  bool ok = static_cast<int32_t>(get32(d)) == -1 && c->slot >= 0 && c->slot < count &&
            tree_node_header + count * tree_leaf_slot <= f->block_size;
  if (ok) {
    const uint8_t* s = d + tree_node_header + c->slot * tree_leaf_slot;
    int offset = get16(s), len = get16(s + 2);
    ok = offset + len <= f->block_size;
    if (ok) {
      item.key.assign(d + offset, d + offset + len);
      item.value = static_cast<int32_t>(get32(s + 4));
    }
  }
  pool_release(f->pf, d);
  if (!ok) tree_reason = tree_r_slot;
  return ok;
}

// The entry under the cursor: 1 and the entry, the status when the cursor
// is not on one, -1 on failure.
int current_entry(tree_cursor* c, tree_item& item) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  if (c->status != 1) return c->status;
  return read_slot(c, item) ? 1 : -1;
}

}  // namespace

int tree_find(tree_cursor* c, const uint8_t* key, int length) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  int r = seek(c, key, length, std::numeric_limits<int32_t>::min());
  if (r != 1) return r;
  tree_item it;
  if (!read_slot(c, it)) return -1;
  return c->compare(key, length, it.key.data(), static_cast<int>(it.key.size())) == 0 ? 2 : 3;
}

int tree_find_value(tree_cursor* c, const uint8_t* key, int length, int32_t value,
                    int32_t* found) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  int r = seek(c, key, length, value);
  if (r != 1) return r;
  tree_item it;
  if (!read_slot(c, it)) return -1;
  if (found) *found = it.value;
  return entry_compare(c->compare, key, length, value, it) == 0 ? 2 : 3;
}

int tree_first(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  if (c->file->root == 0) return set_eoi(c);
  return land_forward(c, 0, c->file->first_leaf);
}

int tree_last(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  if (c->file->root == 0) return set_boi(c);
  return land_backward(c, 0, c->file->last_leaf);
}

namespace {

// The order of the entries along the leaf chain, as the changes keep it:
// free-space keys (first byte 0xFE or 0xFF) byte by byte among
// themselves, every other pair by the default comparison; then the value.
int chain_order(const tree_item& a, const tree_item& b) {
  const uint8_t *x = a.key.data(), *y = b.key.data();
  int xl = static_cast<int>(a.key.size()), yl = static_cast<int>(b.key.size());
  bool bytes = xl > 0 && yl > 0 && x[0] >= 0xFE && y[0] >= 0xFE;
  int c = bytes ? tree_compare_bytes(x, xl, y, yl) : tree_compare_default(x, xl, y, yl);
  if (c != 0) return c;
  return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
}

// A step from one leaf to its neighbour must go on in the tree's order: a
// right link to the same leaf, a loop in the chain or a link to a leaf of
// another part of the tree shows as a first entry that does not follow
// the last one (or, going back, a last entry that does not precede the
// first).  Such a step is damage: the cursor stays where it was and the
// walk ends with -1 instead of going round for ever.
int step_checked(tree_cursor* c, bool forward, int32_t to) {
  tree_item from;
  if (!read_slot(c, from)) return -1;
  int16_t status = c->status, slot = c->slot;
  int32_t block = c->block;
  int r = forward ? land_forward(c, block, to) : land_backward(c, block, to);
  if (r != 1) return r;
  tree_item at;
  bool ok = read_slot(c, at) && (forward ? chain_order(from, at) < 0 : chain_order(at, from) < 0);
  if (ok) return 1;
  c->status = status;
  c->block = block;
  c->slot = slot;
  tree_reason = tree_r_damaged;
  return -1;
}

}  // namespace

int tree_next(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  if (c->status == -2) return tree_first(c);
  if (c->status != 1) return set_eoi(c);
  int count;
  int32_t left, right;
  if (!leaf_info(c->file, c->block, &count, &left, &right)) return -1;
  if (c->slot + 1 < count) return set_on(c, c->block, c->slot + 1);
  return step_checked(c, true, right);
}

int tree_prev(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  if (c->status == -3) return tree_last(c);
  if (c->status != 1) return set_boi(c);
  int count;
  int32_t left, right;
  if (!leaf_info(c->file, c->block, &count, &left, &right)) return -1;
  if (c->slot > 0 && c->slot <= count) return set_on(c, c->block, c->slot - 1);
  return step_checked(c, false, left);
}

int tree_value(tree_cursor* c, int32_t* value) {
  tree_item it;
  int r = current_entry(c, it);
  if (r == 1) *value = it.value;
  return r;
}

int tree_key(tree_cursor* c, uint8_t* buffer, int size) {
  tree_item it;
  int r = current_entry(c, it);
  if (r != 1) return r;
  int n = static_cast<int>(it.key.size());
  int copy = n < size ? n : size;
  if (copy > 0) std::memcpy(buffer, it.key.data(), copy);
  if (n < size) buffer[n] = 0;
  return 1;
}

int tree_key_length(tree_cursor* c, int* length) {
  tree_item it;
  int r = current_entry(c, it);
  if (r == 1) *length = static_cast<int>(it.key.size());
  return r;
}

int tree_save(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  c->saved_status = c->status;
  c->saved_block = c->block;
  c->saved_slot = c->slot;
  return 1;
}

int tree_restore(tree_cursor* c) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  if (c->saved_status == -1) {
    tree_reason = tree_r_no_saved;
    return -1;
  }
  int16_t status = c->status, slot = c->slot;
  int32_t block = c->block;
  c->status = c->saved_status;
  c->block = c->saved_block;
  c->slot = c->saved_slot;
  if (c->status != 1) return c->status;
  tree_item it;
  if (!read_slot(c, it)) {
    c->status = status;
    c->block = block;
    c->slot = slot;
    return -1;
  }
  return 1;
}
