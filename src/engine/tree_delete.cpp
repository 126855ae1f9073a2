// B+tree deletion and replacement: removing an entry from its leaf,
// freeing a leaf that became empty, merging a node into its neighbour under
// the same parent when both fit together below three quarters of a block,
// removing the separators of freed children level by level, and shrinking
// the root.  There is no redistribution on delete.
//
// A cursor on the removed entry moves to the entry that followed it: the
// next slot of the leaf, slot 0 of the right neighbour leaf, or EOI.
#include <cstdint>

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

bool can_merge(const tree_file* f, const tree_node& a, const tree_node& b, const tree_item& sep) {
  int bytes = node_bytes(joined(a, b, sep), a.leaf);
  if (!a.leaf && (a.items.size() == 1 || b.items.size() == 1) && bytes <= f->block_size)
    return true;  // an interior node without separators always goes
  return bytes < threshold(f);
}

bool node_gone(tree_file* f, std::vector<tree_step>& path, size_t d, tree_node& n,
               tree_moves& moves);

// Tries to merge n (at depth d > 0) into its left neighbour, then its right
// neighbour into whichever node is on the left of it.
bool try_merges(tree_file* f, std::vector<tree_step>& path, size_t d, tree_node& n,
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
bool node_gone(tree_file* f, std::vector<tree_step>& path, size_t d, tree_node& n,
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

// Cursors on item pos of a leaf (as read, before the item goes) move to
// the entry after it: the next slot, slot 0 of the right neighbour leaf,
// or EOI.  The slot numbers are put right when the leaf is written.
void redirect_removed(tree_file* f, const tree_node& leaf, int pos) {
  const auto slot = static_cast<int16_t>(pos);
  if (pos + 1 < static_cast<int>(leaf.items.size()))
    tree_redirect_cursors(f, leaf.block, slot, 1, leaf.block, static_cast<int16_t>(pos + 1));
  else if (leaf.right != 0)
    tree_redirect_cursors(f, leaf.block, slot, 1, leaf.right, 0);
  else
    tree_redirect_cursors(f, leaf.block, slot, -3, -1, -1);
}

// Removes item pos of the leaf found by a descent and restores the tree.
bool remove_at(tree_file* f, std::vector<tree_step>& path, tree_node& leaf, int pos) {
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

}  // namespace

int tree_delete(tree_cursor* c, const uint8_t* key, int length, int32_t value) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  tree_file* f = c->file;
  std::vector<tree_step> path;
  tree_node leaf;
  int pos = 0, r = 0;
  int32_t b = tree_descend(f, c->compare, key, length, value, &path, leaf, &pos, &r);
  if (b < 0) return -1;
  if (b == 0 || r != 0) {
    tree_reason = tree_r_not_found;
    return -1;
  }
  return remove_at(f, path, leaf, pos) ? 1 : -1;
}

int tree_replace(tree_cursor* c, const uint8_t* old_key, int old_length, int32_t old_value,
                 const uint8_t* new_key, int new_length, int32_t new_value, bool duplicates) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  tree_file* f = c->file;
  tree_item old_item;
  old_item.key.assign(old_key, old_key + old_length);
  old_item.value = old_value;
  if (entry_compare(c->compare, new_key, new_length, new_value, old_item) == 0) return 1;

  tree_node leaf_new, leaf_old;
  int pos_new = 0, r_new = 0, pos_old = 0, r_old = 0;
  int32_t b_new =
      tree_descend(f, c->compare, new_key, new_length, new_value, nullptr, leaf_new, &pos_new, &r_new);
  if (b_new < 0) return -1;
  if (b_new != 0 && r_new == 0) {
    tree_reason = tree_r_present;
    return -1;
  }
  std::vector<tree_step> path;
  int32_t b_old =
      tree_descend(f, c->compare, old_key, old_length, old_value, &path, leaf_old, &pos_old, &r_old);
  if (b_old < 0) return -1;
  if (b_old == 0 || r_old != 0) {
    tree_reason = tree_r_not_found;
    return -1;
  }
  if (!duplicates) {
    // Any other entry with the new key refuses it.
    tree_node leaf;
    int pos = 0, r = 0;
    int32_t b = tree_descend(f, c->compare, new_key, new_length, INT32_MIN, nullptr, leaf, &pos, &r);
    if (b < 0) return -1;
    for (int i = pos; b > 0 && i < static_cast<int>(leaf.items.size()); i++) {
      const tree_item& it = leaf.items[i];
      if (c->compare(new_key, new_length, it.key.data(), static_cast<int>(it.key.size())) != 0) break;
      if (entry_compare(c->compare, old_key, old_length, old_value, it) != 0) {
        tree_reason = tree_r_duplicate;
        return -1;
      }
    }
  }
  if (b_new == b_old) {
    // Both in one leaf: replace in place when the new entry fits there.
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
  }
  // A delete and an insert in one change: when the insert fails (the file
  // cannot grow), the old entry is back in place.
  journal_begin(f);
  bool ok = remove_at(f, path, leaf_old, pos_old) &&
            tree_insert(c, new_key, new_length, new_value, true) == 1;
  return journal_end(f, ok) ? 1 : -1;
}
