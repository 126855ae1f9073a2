// B+tree deletion and replacement: removing an entry from its leaf,
// freeing a leaf that became empty, merging a node into its neighbour under
// the same parent when both fit together below three quarters of a block,
// removing the separators of freed children level by level, and shrinking
// the root.  There is no redistribution on delete.
//
// A cursor on the removed entry moves to the entry that followed it: the
// next slot of the leaf, slot 0 of the right neighbour leaf, or EOI.
//
// A delete that needs no merge, and a replace within one leaf that fits,
// are done in the block itself (tree_slots.cpp), with the same bytes as
// the decoding path, which does the rest (and everything when
// tree_in_place is off).
#include <cstdint>
#include <cstring>

#include "engine/tree_change.h"

namespace {

int threshold(const tree_file* f) { return (f->block_size - tree_node_header) * 3 / 4; }

// The items of a and b as one node; b's first item takes the separator
// that comes down from the parent when b is interior.
std::vector<tree_item> joined(const tree_node& a, const tree_node& b, const tree_item& sep) {
  std::vector<tree_item> all = a.items;
  for (size_t i = 0; i < b.items.size(); i++) {
    tree_item it = b.items[i];
    if (i == 0 && !b.leaf) {
      it.key = sep.key;
      it.value = sep.value;
      it.has_key = true;
    }
    all.push_back(std::move(it));
  }
  return all;
}

// node_bytes(joined(a, b, sep), a.leaf), counted without building the
// joined list (a delete asks this of every neighbour it could merge with).
int joined_bytes(const tree_node& a, const tree_node& b, const tree_item& sep) {
  const bool leaf = a.leaf;
  const size_t na = a.items.size(), n = na + b.items.size();
  tree_item b0;  // b's first item as the joined node holds it
  if (!b.items.empty()) {
    b0 = b.items[0];
    if (!b.leaf) {
      b0.key = sep.key;
      b0.value = sep.value;
      b0.has_key = true;
    }
  }
  auto at = [&](size_t i) -> const tree_item& {
    return i < na ? a.items[i] : (i == na ? b0 : b.items[i - na]);
  };
  const size_t first = leaf ? 0 : 1;
  int bytes = tree_node_header;
  for (size_t i = first; i < n; i++) {
    bytes += leaf ? tree_leaf_slot : tree_interior_slot;
    if (i > first && at(i - 1).key == at(i).key) continue;  // shares the bytes before it
    bytes += static_cast<int>(at(i).key.size());
  }
  return bytes;
}

bool can_merge(const tree_file* f, const tree_node& a, const tree_node& b, const tree_item& sep) {
  int bytes = joined_bytes(a, b, sep);
  if (!a.leaf && (a.items.size() == 1 || b.items.size() == 1) && bytes <= f->block_size)
    return true;  // an interior node without separators always goes
  return bytes < threshold(f);
}

bool node_gone(tree_file* f, tree_path& path, size_t d, tree_node& n,
               tree_moves& moves);

// Tries to merge n (at depth d > 0) into its left neighbour, then its right
// neighbour into whichever node is on the left of it.
bool try_merges(tree_file* f, tree_path& path, size_t d, tree_node& n,
                tree_moves& moves) {
  tree_node parent;
  size_t j = 0;
  if (!parent_of(f, path, d, n, parent, &j)) return false;
  bool parent_changed = false;
  tree_node left;
  tree_node* target = &n;
  size_t tj = j;
  if (j >= 1) {
    if (!node_read(f, parent.items[j - 1].child, left)) return false;
    if (!can_merge(f, left, n, parent.items[j])) return node_write(f, n, &moves);
    left.items = joined(left, n, parent.items[j]);
    if (!block_free(f, n, &left, nullptr)) return false;
    parent.items.erase(parent.items.begin() + static_cast<long>(j));
    parent_changed = true;
    target = &left;
    tj = j - 1;
  }
  if (tj + 1 < parent.items.size()) {
    tree_node right;
    if (!node_read(f, parent.items[tj + 1].child, right)) return false;
    if (can_merge(f, *target, right, parent.items[tj + 1])) {
      target->items = joined(*target, right, parent.items[tj + 1]);
      if (!block_free(f, right, target, nullptr)) return false;
      parent.items.erase(parent.items.begin() + static_cast<long>(tj + 1));
      parent_changed = true;
    }
  }
  if (!node_write(f, *target, &moves)) return false;
  if (!parent_changed) return true;
  path.resize(d);
  return node_gone(f, path, d - 1, parent, moves);
}

// `n` at depth d has lost the items of children that were freed.
bool node_gone(tree_file* f, tree_path& path, size_t d, tree_node& n,
               tree_moves& moves) {
  if (d == 0) {
    // The root: while it is interior with one child, that child is root.
    while (!n.leaf && n.items.size() == 1) {
      int32_t child = n.items[0].child;
      if (!block_free(f, n, nullptr, nullptr)) return false;
      f->root = child;
      f->height--;
      if (!node_read(f, child, n)) return false;
    }
    if (n.items.empty()) {
      if (!block_free(f, n, nullptr, nullptr)) return false;
      f->root = f->first_leaf = f->last_leaf = 0;
      f->height = 0;
      return true;
    }
    return node_write(f, n, &moves);
  }
  if (n.items.empty()) {
    if (!block_free(f, n, nullptr, nullptr)) return false;
    tree_node parent;
    if (!node_read(f, path[d - 1].block, parent)) return false;
    size_t j = static_cast<size_t>(path[d - 1].child);
    if (j >= parent.items.size()) {
      tree_reason = tree_r_damaged;
      return false;
    }
    parent.items.erase(parent.items.begin() + static_cast<long>(j));
    path.resize(d);
    return node_gone(f, path, d - 1, parent, moves);
  }
  return try_merges(f, path, d, n, moves);
}

// Cursors on entry pos of a leaf of `count` entries (as read, before the
// entry goes) move to the entry after it: the next slot, slot 0 of the
// right neighbour leaf, or EOI.  The slot numbers are put right when the
// leaf is written.
void redirect_removed(tree_file* f, int32_t block, int count, int32_t right, int pos) {
  const auto slot = static_cast<int16_t>(pos);
  if (pos + 1 < count)
    tree_redirect_cursors(f, block, slot, 1, block, static_cast<int16_t>(pos + 1));
  else if (right != 0)
    tree_redirect_cursors(f, block, slot, 1, right, 0);
  else
    tree_redirect_cursors(f, block, slot, -3, -1, -1);
}

void redirect_removed(tree_file* f, const tree_node& leaf, int pos) {
  redirect_removed(f, leaf.block, static_cast<int>(leaf.items.size()), leaf.right, pos);
}

// Scratch for a replace within one leaf: the block is changed here and
// copied into the pool only when the new entry fits.
uint8_t scratch[32768];

// Removes item pos of the leaf found by a descent and restores the tree.
bool remove_at(tree_file* f, tree_path& path, tree_node& leaf, int pos) {
  journal_begin(f);
  redirect_removed(f, leaf, pos);
  leaf.items.erase(leaf.items.begin() + pos);

  tree_moves moves;
  bool ok;
  size_t d = path.size();
  if (leaf.items.empty() || d == 0) {
    ok = node_gone(f, path, d, leaf, moves);
  } else if (node_bytes(leaf.items, true) < threshold(f)) {
    ok = try_merges(f, path, d, leaf, moves);
  } else {
    ok = node_write(f, leaf, &moves);
  }
  if (ok) tree_move_cursors(f, moves);
  return journal_end(f, ok);
}

// The key bytes of slot i of a node block.
struct slot_key {
  const uint8_t* bytes;
  int length;
};
slot_key key_at(const uint8_t* d, bool leaf, int i) {
  const uint8_t* s = d + tree_node_header + i * (leaf ? tree_leaf_slot : tree_interior_slot);
  return {d + get16(s), get16(s + 2)};
}
bool same_bytes(slot_key a, slot_key b) {
  return a.length == b.length && std::memcmp(a.bytes, b.bytes, static_cast<size_t>(a.length)) == 0;
}

// For a delete from a packed leaf `d` (block b, `count` entries, slot pos
// going) that leaves it below the merge threshold with `after` bytes:
// true when try_merges would find no merge and only write the leaf back,
// so the delete can be made in place with the same bytes; false when a
// merge would be made, or anything needed is not as this layer packs it
// (the decoding path then decides).  It asks what try_merges asks: the
// left neighbour under the same parent when there is one (and nothing
// more), else the right one; the leaves' joined size as can_merge counts
// it, from the blocks.
bool no_merge_after(tree_file* f, const tree_path& path, int32_t b, const uint8_t* d, int count,
                    int pos, int after) {
  const int B = f->block_size;
  const tree_step& up = path[path.size() - 1];
  uint8_t* p = block_get(f, up.block);
  if (!p) return false;
  bool leaf = false;
  int pcount = 0;
  const bool ok = block_checked(f, up.block, p, &leaf, &pcount) && !leaf && up.child >= 0 &&
                  up.child <= pcount;
  auto child = [&](int j) {
    return static_cast<int32_t>(j == 0 ? get32(p) : get32(p + tree_node_header + (j - 1) * tree_interior_slot + 8));
  };
  int32_t neighbour = 0;
  bool left = up.child >= 1;
  if (ok && child(up.child) == b) {
    if (left) neighbour = child(up.child - 1);
    else if (pcount >= 1) neighbour = child(1);
  }
  const bool found = ok && child(up.child) == b;
  pool_release(f->pf, p);
  if (!found) return false;
  if (neighbour == 0) return !left;  // no right neighbour: the leaf is written back
  uint8_t* n = block_get(f, neighbour);
  if (!n) return false;
  int ncount = 0;
  bool merge = true;
  if (block_checked(f, neighbour, n, &leaf, &ncount) && leaf && ncount > 0 &&
      block_packed(f, neighbour, n, true, ncount)) {
    // The entries of the leaf once slot pos is gone: its first and last.
    const slot_key first = key_at(d, true, pos == 0 ? 1 : 0);
    const slot_key last = key_at(d, true, pos == count - 1 ? count - 2 : count - 1);
    int joined = after + block_used(n, B, true, ncount) - tree_node_header;
    if (left ? same_bytes(key_at(n, true, ncount - 1), first) : same_bytes(last, key_at(n, true, 0)))
      joined -= first.length * left + last.length * !left;  // the boundary keys share one copy
    merge = joined < threshold(f);
  }
  pool_release(f->pf, n);
  return !merge;
}

}  // namespace

int tree_delete(tree_cursor* c, const uint8_t* key, int length, int32_t value) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  tree_file* f = c->file;
  const int B = f->block_size;
  tree_path path;
  uint8_t* d = nullptr;
  int count = 0, pos = 0, r = 0;
  int32_t b = tree_descend_pinned(f, c->compare, key, length, value, &path, &d, &count, &pos, &r);
  if (b < 0) return -1;
  if (b == 0 || r != 0) {
    if (b > 0) pool_release(f->pf, d);
    tree_reason = tree_r_not_found;
    return -1;
  }
  // In place when the leaf keeps entries and needs no merge: it stays at
  // or above the threshold, or no neighbour can take it (the root leaf
  // never merges).
  if (tree_in_place && count > 1 && block_packed(f, b, d, true, count) &&
      (path.empty() || block_bytes_without(d, B, true, count, pos) >= threshold(f) ||
       no_merge_after(f, path, b, d, count, pos, block_bytes_without(d, B, true, count, pos)))) {
    redirect_removed(f, b, count, static_cast<int32_t>(get32(d + 8)), pos);
    journal_note(f, b, d);
    block_remove(d, B, true, count, pos);
    if (pool_release_changed(f->pf, d, false) < 0) {
      tree_reason = tree_r_release;
      return -1;
    }
    tree_shift_cursors(f, b, pos + 1, -1);
    return 1;
  }
  tree_node leaf;
  if (!node_decode(f, b, d, leaf)) return -1;
  return remove_at(f, path, leaf, pos) ? 1 : -1;
}

namespace {

// A replace whose old and new entry lie in one leaf, in place: 1 done, 0
// when the new entry does not fit there once the old is gone (or the leaf
// is not as this layer packs it; nothing changed), -1 failure.
int replace_in_leaf(tree_cursor* c, int32_t b, int pos_old, const uint8_t* new_key,
                    int new_length, int32_t new_value) {
  tree_file* f = c->file;
  const int B = f->block_size;
  uint8_t* d = block_get(f, b);
  if (!d) return -1;
  bool leaf = false;
  int count = 0;
  if (!block_checked(f, b, d, &leaf, &count) || !leaf || pos_old >= count ||
      !block_packed(f, b, d, true, count)) {
    pool_release(f->pf, d);
    return 0;
  }
  std::memcpy(scratch, d, static_cast<size_t>(B));
  block_remove(scratch, B, true, count, pos_old);
  int pos = 0;
  block_search(c->compare, scratch, count - 1, new_key, new_length, new_value, &pos);
  if (!block_insert(scratch, B, true, count - 1, pos, new_key, new_length, new_value, 0)) {
    pool_release(f->pf, d);
    return 0;
  }
  int32_t right = static_cast<int32_t>(get32(d + 8));
  journal_note(f, b, d);
  std::memcpy(d, scratch, static_cast<size_t>(B));
  if (pool_release_changed(f->pf, d, false) < 0) {
    tree_reason = tree_r_release;
    return -1;
  }
  redirect_removed(f, b, count, right, pos_old);
  // Every other entry of the leaf: one slot back when after the old
  // entry, one on when at or after the new one.
  for (tree_cursor* k = tree_cursors(); k; k = k->next) {
    if (k->file != f) continue;
    auto moved = [&](int16_t slot) {
      int s = slot - (slot > pos_old ? 1 : 0);
      return static_cast<int16_t>(s + (s >= pos ? 1 : 0));
    };
    if (k->status == 1 && k->block == b && k->slot != pos_old) k->slot = moved(k->slot);
    if (k->saved_status == 1 && k->saved_block == b && k->saved_slot != pos_old)
      k->saved_slot = moved(k->saved_slot);
  }
  return 1;
}

}  // namespace

int tree_replace(tree_cursor* c, const uint8_t* old_key, int old_length, int32_t old_value,
                 const uint8_t* new_key, int new_length, int32_t new_value, bool duplicates) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  tree_file* f = c->file;
  tree_item old_item;
  old_item.key.assign(old_key, old_key + old_length);
  old_item.value = old_value;
  if (entry_compare(c->compare, new_key, new_length, new_value, old_item) == 0) return 1;

  uint8_t* d = nullptr;
  int count = 0;
  int pos_new = 0, r_new = 0, pos_old = 0, r_old = 0;
  int32_t b_new = tree_descend_pinned(f, c->compare, new_key, new_length, new_value, nullptr, &d,
                                      &count, &pos_new, &r_new);
  if (b_new < 0) return -1;
  if (b_new > 0) pool_release(f->pf, d);
  if (b_new != 0 && r_new == 0) {
    tree_reason = tree_r_present;
    return -1;
  }
  tree_path path;
  int32_t b_old = tree_descend_pinned(f, c->compare, old_key, old_length, old_value, &path, &d,
                                      &count, &pos_old, &r_old);
  if (b_old < 0) return -1;
  if (b_old > 0) pool_release(f->pf, d);
  if (b_old == 0 || r_old != 0) {
    tree_reason = tree_r_not_found;
    return -1;
  }
  if (!duplicates) {
    // Any other entry with the new key (in the leaf where the key's run
    // starts) refuses it.
    int pos = 0, r = 0, n = 0;
    int32_t b = tree_descend_pinned(f, c->compare, new_key, new_length, INT32_MIN, nullptr, &d,
                                    &n, &pos, &r);
    if (b < 0) return -1;
    bool refused = false;
    for (int i = pos; b > 0 && i < n; i++) {
      const uint8_t* s = d + tree_node_header + i * tree_leaf_slot;
      const uint8_t* k = d + get16(s);
      int kl = get16(s + 2);
      if (c->compare(new_key, new_length, k, kl) != 0) break;
      int32_t v = static_cast<int32_t>(get32(s + 4));
      if (c->compare(old_key, old_length, k, kl) != 0 || old_value != v) {
        refused = true;
        break;
      }
    }
    if (b > 0) pool_release(f->pf, d);
    if (refused) {
      tree_reason = tree_r_duplicate;
      return -1;
    }
  }
  tree_node leaf_old;
  if (b_new == b_old) {
    if (tree_in_place) {
      int done = replace_in_leaf(c, b_old, pos_old, new_key, new_length, new_value);
      if (done != 0) return done;
    }
    // Both in one leaf: replace in place when the new entry fits there.
    if (!node_read(f, b_old, leaf_old)) return -1;
    tree_node n = leaf_old;
    n.items.erase(n.items.begin() + pos_old);
    int pos = 0;
    node_search(c->compare, n, new_key, new_length, new_value, &pos);
    tree_item x;
    x.key.assign(new_key, new_key + new_length);
    x.value = new_value;
    n.items.insert(n.items.begin() + pos, x);
    if (node_fits(f, n)) {
      journal_begin(f);
      redirect_removed(f, leaf_old, pos_old);
      tree_moves moves;
      bool ok = node_write(f, n, &moves);
      if (ok) tree_move_cursors(f, moves);
      return journal_end(f, ok) ? 1 : -1;
    }
  } else if (!node_read(f, b_old, leaf_old)) {
    return -1;
  }
  // A delete and an insert in one change: when the insert fails (the file
  // cannot grow), the old entry is back in place.
  journal_begin(f);
  bool ok = remove_at(f, path, leaf_old, pos_old) &&
            tree_insert(c, new_key, new_length, new_value, true) == 1;
  return journal_end(f, ok) ? 1 : -1;
}
