// B+tree insertion: placing a new entry in its leaf, and when the leaf is
// full, shifting entries into a neighbour under the same parent before
// splitting, then repairing the separators of the level above (which may
// overflow and climb in the same way up to a new root).
#include "engine/tree_change.h"

tree_item separator_for(const tree_node& n) {
  tree_item s;
  s.key = n.items[0].key;
  s.value = n.items[0].value;
  s.child = n.block;
  return s;
}

bool parent_of(tree_file* f, const std::vector<tree_step>& path, size_t d, const tree_node& n,
               tree_node& parent, size_t* j) {
  if (!node_read(f, path[d - 1].block, parent)) return false;
  *j = static_cast<size_t>(path[d - 1].child);
  if (*j >= parent.items.size() || parent.items[*j].child != n.block) {
    tree_reason = tree_r_damaged;
    return false;
  }
  return true;
}

namespace {

// The bytes item i adds to node_bytes of its list: nothing for an interior
// node's first item, a slot and the key otherwise, the key shared with an
// equal one just before it.  The sum over a list plus the header is
// node_bytes, so a shift keeps both sides' totals by adding and taking
// away the items it moves and their neighbours instead of recounting.
int item_bytes(const std::vector<tree_item>& items, bool leaf, size_t i) {
  size_t first = leaf ? 0 : 1;
  if (i < first || i >= items.size()) return 0;
  int bytes = leaf ? tree_leaf_slot : tree_interior_slot;
  if (i > first && items[i - 1].key == items[i].key) return bytes;
  return bytes + static_cast<int>(items[i].key.size());
}

// Moves items from the end of n to the front of r while each fits there
// and n still overflows.  Returns how many moved; nb is n's node_bytes,
// kept up to date.
int shift_right(tree_file* f, tree_node& n, int& nb, tree_node& r) {
  const int B = f->block_size;
  int rb = node_bytes(r.items, r.leaf);
  int moved = 0;
  while (nb > B && n.items.size() > 1) {
    int before = rb;
    rb -= item_bytes(r.items, r.leaf, 0) + item_bytes(r.items, r.leaf, 1);
    r.items.insert(r.items.begin(), n.items.back());
    rb += item_bytes(r.items, r.leaf, 0) + item_bytes(r.items, r.leaf, 1) +
          item_bytes(r.items, r.leaf, 2);
    if (rb > B) {
      r.items.erase(r.items.begin());
      rb = before;
      break;
    }
    nb -= item_bytes(n.items, n.leaf, n.items.size() - 1);
    n.items.pop_back();
    moved++;
  }
  return moved;
}

// Moves items from the front of n to the end of l while each fits there
// and n still overflows (nb as for shift_right).
int shift_left(tree_file* f, tree_node& n, int& nb, tree_node& l) {
  const int B = f->block_size;
  int lb = node_bytes(l.items, l.leaf);
  int moved = 0;
  while (nb > B && n.items.size() > 1) {
    l.items.push_back(n.items.front());
    lb += item_bytes(l.items, l.leaf, l.items.size() - 1);
    if (lb > B) {
      l.items.pop_back();
      break;
    }
    nb -= item_bytes(n.items, n.leaf, 0) + item_bytes(n.items, n.leaf, 1) +
          item_bytes(n.items, n.leaf, 2);
    n.items.erase(n.items.begin());
    nb += item_bytes(n.items, n.leaf, 0) + item_bytes(n.items, n.leaf, 1);
    moved++;
  }
  return moved;
}

// The item this change put into n (the first one when there are several),
// -1 when none.
int inserted_index(const tree_node& n) {
  for (size_t i = 0; i < n.items.size(); i++)
    if (n.leaf ? n.items[i].origin_block < 0 : n.items[i].fresh) return static_cast<int>(i);
  return -1;
}

// A separator taken out and put back for a node whose first entry changed.
void remake_separator(tree_item& slot, const tree_node& child) {
  tree_item sep = separator_for(child);
  slot.key = sep.key;
  slot.value = sep.value;
  slot.fresh = true;
}

}  // namespace

bool level_store(tree_file* f, std::vector<tree_step>& path, size_t d, tree_node& n,
                 tree_moves& moves) {
  if (int r = node_write_if_fits(f, n, &moves); r != 0) return r > 0;
  if (d == 0) {
    std::vector<tree_node> parts;
    if (!split_node(f, n, inserted_index(n), parts)) return false;
    return grow_root(f, parts, moves);
  }
  tree_node parent;
  size_t j = 0;
  if (!parent_of(f, path, d, n, parent, &j)) return false;
  bool parent_changed = false;
  const int B = f->block_size;
  int nb = node_bytes(n.items, n.leaf);

  if (j + 1 < parent.items.size()) {
    tree_node right;
    if (!node_read(f, parent.items[j + 1].child, right)) return false;
    if (!right.leaf && !item_load_key(f, right.items[0])) return false;
    if (shift_right(f, n, nb, right) > 0) {
      remake_separator(parent.items[j + 1], right);
      parent_changed = true;
      if (!node_write(f, right, &moves)) return false;
    }
  }
  if (nb > B && j >= 1) {
    tree_node left;
    if (!node_read(f, parent.items[j - 1].child, left)) return false;
    if (!n.leaf && !item_load_key(f, n.items[0])) return false;
    if (shift_left(f, n, nb, left) > 0) {
      remake_separator(parent.items[j], n);
      parent_changed = true;
      if (!node_write(f, left, &moves)) return false;
    }
  }
  if (nb <= B) {
    if (!node_write(f, n, &moves)) return false;
  } else {
    std::vector<tree_node> parts;
    if (!split_node(f, n, inserted_index(n), parts)) return false;
    for (size_t i = 0; i < parts.size(); i++)
      if (!node_write(f, parts[i], &moves)) return false;
    for (size_t i = 1; i < parts.size(); i++) {
      tree_item sep = separator_for(parts[i]);
      sep.fresh = true;
      parent.items.insert(parent.items.begin() + static_cast<long>(j + i), sep);
    }
    parent_changed = true;
  }
  if (!parent_changed) return true;
  return level_store(f, path, d - 1, parent, moves);
}

int tree_insert(tree_cursor* c, const uint8_t* key, int length, int32_t value, bool duplicates) {
  tree_reason = 0;
  if (!tree_cursor_known(c)) return -1;
  tree_file* f = c->file;
  int limit = tree_engine_block_size();
  if (f->block_size < limit) limit = f->block_size;
  if (length < 0 || length > limit - 28) {
    tree_reason = tree_r_key_length;
    return -1;
  }
  tree_item x;
  x.key.assign(key, key + length);
  x.value = value;

  if (f->root == 0) {
    journal_begin(f);
    int32_t b = block_alloc(f);
    tree_node n;
    n.block = b;
    n.items.push_back(x);
    bool ok = b > 0 && node_write(f, n, nullptr);
    if (ok) {
      f->root = f->first_leaf = f->last_leaf = b;
      f->height = 1;
    }
    return journal_end(f, ok) ? 1 : -1;
  }

  std::vector<tree_step> path;
  tree_node leaf;
  int pos = 0, r = 0;
  if (tree_descend(f, c->compare, key, length, value, &path, leaf, &pos, &r) <= 0) return -1;
  if (r == 0) {
    tree_reason = tree_r_present;
    return -1;
  }
  if (!duplicates) {
    auto equal = [&](int i) {
      const tree_item& it = leaf.items[i];
      return c->compare(key, length, it.key.data(), static_cast<int>(it.key.size())) == 0;
    };
    if ((pos < static_cast<int>(leaf.items.size()) && equal(pos)) || (pos > 0 && equal(pos - 1))) {
      tree_reason = tree_r_duplicate;
      return -1;
    }
  }
  leaf.items.insert(leaf.items.begin() + pos, x);
  tree_moves moves;
  journal_begin(f);
  bool ok = level_store(f, path, path.size(), leaf, moves);
  if (ok) tree_move_cursors(f, moves);
  return journal_end(f, ok) ? 1 : -1;
}
