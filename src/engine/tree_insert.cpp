// B+tree insertion: placing a new entry in its leaf, and when the leaf is
// full, shifting entries into a neighbour under the same parent before
// splitting, then repairing the separators of the level above (which may
// overflow and climb in the same way up to a new root).
//
// Two ways give the same bytes.  The common cases are done in the blocks
// themselves (tree_slots.cpp): an entry that fits its leaf, a full leaf
// that the shifts into its neighbours relieve, and a full leaf that splits
// in two with a separator that fits its parent.  Everything else (partial
// shifts before a split, splits into more parts, interior overflows, root
// splits, blocks not packed by this layer) works on decoded nodes through
// level_store.  tree_in_place off sends every insert that way.
#include "engine/tree_change.h"

#include <cstring>

tree_item separator_for(const tree_node& n) {
  tree_item s;
  s.key = n.items[0].key;
  s.value = n.items[0].value;
  s.child = n.block;
  return s;
}

bool parent_of(tree_file* f, const tree_path& path, size_t d, const tree_node& n,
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

bool level_store(tree_file* f, tree_path& path, size_t d, tree_node& n,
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

namespace {

// Scratch copies of the leaf, its right neighbour and their parent for a
// shift worked out before anything in the pool changes.
uint8_t scratch_n[32768], scratch_r[32768], scratch_l[32768], scratch_p[32768];
// The split's prefix sums, kept from call to call.
std::vector<int> split_keys, split_saved;

// Puts the parent worked out in scratch_p over its pinned block `p` (noted
// in the journal first) and releases it changed; false (tree_r_release)
// when the release fails.
bool parent_from_scratch(tree_file* f, int32_t parent_block, uint8_t* p) {
  journal_note(f, parent_block, p);
  std::memcpy(p, scratch_p, static_cast<size_t>(f->block_size));
  if (pool_release_changed(f->pf, p, false) > 0) return true;
  tree_reason = tree_r_release;
  return false;
}

// A pinned, checked node block: kind and slot count; false (released)
// unless it is a node laid out as node_write packs it.
bool pin_canonical(tree_file* f, int32_t block, uint8_t** d, bool* leaf, int* count) {
  *d = block_get(f, block);
  if (!*d) return false;
  if (block_checked(f, block, *d, leaf, count) && block_packed(f, block, *d, *leaf, *count))
    return true;
  pool_release(f->pf, *d);
  *d = nullptr;
  return false;
}

// Room for the leaf with the new entry in place before a split: twice a
// block, laid out like one.
uint8_t wide[2 * 32768];

// The insert of (key, value) at slot pos of the full leaf `b` (pinned as
// d, `count` entries, at depth path.size() > 0, its parent holding `pc`
// separators) when neither neighbour can take an entry, done as
// split_node and level_store do it: the split point chosen by byte
// balance around the new entry, the right part in a new block linked in
// after the leaf, its separator inserted into the parent (in place when
// the parent keeps fitting, else through level_store).  0 when the split
// is not a single split into two parts that fit (very long keys; nothing
// changed, d still pinned), 1 done, -1 failure (undone by the journal; d
// released).
int split_in_place(tree_file* f, tree_path& path, int32_t b, uint8_t* d, int count, int pos,
                   const uint8_t* key, int length, int32_t value, int pc) {
  const int B = f->block_size, W = 2 * B;
  // The leaf's list with the new entry, packed into the wide block.
  std::memset(wide, 0, static_cast<size_t>(W));
  int start = get16(d + 14);
  std::memcpy(wide, d, static_cast<size_t>(tree_node_header + count * tree_leaf_slot));
  std::memcpy(wide + start + B, d + start, static_cast<size_t>(B - start));
  for (int i = 0; i < count; i++) {
    uint8_t* s = wide + tree_node_header + i * tree_leaf_slot;
    put16(s, get16(s) + static_cast<uint32_t>(B));
  }
  put16(wide + 14, static_cast<uint32_t>(start + B));
  if (!block_insert(wide, W, true, count, pos, key, length, value, 0)) return 0;
  const int n = count + 1;
  // Part sizes as node_bytes counts them: slots, and key bytes unless
  // shared with the slot before in the same part.
  std::vector<int>& keys = split_keys;
  std::vector<int>& saved = split_saved;
  keys.assign(static_cast<size_t>(n) + 1, 0);
  saved.assign(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i < n; i++) {
    const uint8_t* s = wide + tree_node_header + i * tree_leaf_slot;
    int l = get16(s + 2);
    bool shared = i > 0 && get16(s) == get16(s - tree_leaf_slot) && l == get16(s - tree_leaf_slot + 2);
    keys[static_cast<size_t>(i) + 1] = keys[static_cast<size_t>(i)] + l;
    saved[static_cast<size_t>(i) + 1] = saved[static_cast<size_t>(i)] + (shared ? l : 0);
  }
  auto part = [&](size_t from, size_t to) {
    if (to <= from) return 0;
    return tree_leaf_slot * static_cast<int>(to - from) + (keys[to] - keys[from]) -
           (saved[to] - saved[from + 1]);
  };
  const size_t k = split_point_of(B, static_cast<size_t>(n), pos, part);
  if (k < 1 || k >= static_cast<size_t>(n) || part(0, k) + tree_node_header > B ||
      part(k, static_cast<size_t>(n)) + tree_node_header > B)
    return 0;

  const int32_t parent_block = path[path.size() - 1].block;
  const int j = path[path.size() - 1].child;
  const int32_t old_right = static_cast<int32_t>(get32(d + 8));
  const int32_t left = static_cast<int32_t>(get32(d + 4));
  journal_begin(f);
  int32_t nb = block_alloc(f);
  uint8_t* m = nb > 0 ? block_get_to_change(f, nb) : nullptr;
  bool ok = m != nullptr;
  if (ok) {
    block_build(m, B, true, wide, static_cast<int>(k), n, 0xFFFFFFFFu, b, old_right);
    ok = pool_release_changed(f->pf, m, false) > 0;
  }
  if (ok) {
    journal_note(f, b, d);
    block_build(d, B, true, wide, 0, static_cast<int>(k), 0xFFFFFFFFu, left, nb);
    ok = pool_release_changed(f->pf, d, false) > 0;
  } else {
    pool_release(f->pf, d);
  }
  if (ok && old_right != 0) ok = link_set(f, old_right, true, nb);
  if (ok && f->last_leaf == b) f->last_leaf = nb;
  if (ok) {
    // Entries of the leaf (v: the index with the new entry in place) from
    // the split point on are in the new block.
    auto place = [&](int32_t& blk, int16_t& slot) {
      if (blk != b) return;
      int v = slot + (slot >= pos ? 1 : 0);
      if (v >= static_cast<int>(k)) {
        blk = nb;
        slot = static_cast<int16_t>(v - static_cast<int>(k));
      } else {
        slot = static_cast<int16_t>(v);
      }
    };
    for (tree_cursor* c = tree_cursors(); c; c = c->next) {
      if (c->file != f) continue;
      if (c->status == 1) place(c->block, c->slot);
      if (c->saved_status == 1) place(c->saved_block, c->saved_slot);
    }
  }
  // The new block's separator: its first entry.
  uint8_t sep[32768];
  int sep_length = 0;
  int32_t sep_value = 0;
  {
    const uint8_t* s = wide + tree_node_header + static_cast<int>(k) * tree_leaf_slot;
    sep_length = get16(s + 2);
    sep_value = static_cast<int32_t>(get32(s + 4));
    std::memcpy(sep, wide + get16(s), static_cast<size_t>(sep_length));
  }
  uint8_t* p = nullptr;
  if (ok) ok = (p = block_get(f, parent_block)) != nullptr;
  if (ok) {
    std::memcpy(scratch_p, p, static_cast<size_t>(B));
    if (block_insert(scratch_p, B, false, pc, j, sep, sep_length, sep_value, nb)) {
      ok = parent_from_scratch(f, parent_block, p);
    } else {
      pool_release(f->pf, p);
      tree_node parent;
      tree_moves none;
      ok = node_read(f, parent_block, parent);
      if (ok) {
        tree_item it;
        it.key.assign(sep, sep + sep_length);
        it.value = sep_value;
        it.child = nb;
        it.fresh = true;
        parent.items.insert(parent.items.begin() + j + 1, it);
        ok = level_store(f, path, path.size() - 1, parent, none);
      }
    }
  }
  return journal_end(f, ok) ? 1 : -1;
}

// The insert of (key, value) at slot pos of the full leaf `b` (pinned as
// d, `count` entries, at depth path.size() > 0), done as level_store does
// it when moving entries into the neighbours under the same parent makes
// room: entries move one at a time from the end of the leaf (with the new
// one in place) to the front of the right neighbour while each fits
// there, then, while the leaf still overflows, from its front to the end
// of the left neighbour; the new entry goes in, and the parent's
// separators for the right neighbour and for this leaf become their new
// first entries.  The blocks are worked out in scratch first: 0 when the
// shifts do not settle the insert (a split is needed, or a block is not
// as this layer packs it; nothing changed, d still pinned), 1 done, -1
// failure (undone by the journal; d released either way).
int shift_in_place(tree_file* f, tree_path& path, int32_t b, uint8_t* d, int count, int pos,
                   const uint8_t* key, int length, int32_t value) {
  const int B = f->block_size;
  const size_t depth = path.size();
  const int32_t parent_block = path[depth - 1].block;
  const int j = path[depth - 1].child;
  uint8_t* p = nullptr;
  bool leaf = false;
  int pc = 0;
  if (!pin_canonical(f, parent_block, &p, &leaf, &pc)) return 0;
  auto child_of = [&](int i) {
    return i == 0 ? static_cast<int32_t>(get32(p))
                  : static_cast<int32_t>(get32(p + tree_node_header + (i - 1) * tree_interior_slot + 8));
  };
  bool usable = !leaf && j <= pc && child_of(j) == b;
  int32_t rb = usable && j < pc ? child_of(j + 1) : 0;
  int32_t lb = usable && j >= 1 ? child_of(j - 1) : 0;
  pool_release(f->pf, p);
  if (!usable || rb == b || lb == b || (rb != 0 && rb == lb)) return 0;

  std::memcpy(scratch_n, d, static_cast<size_t>(B));
  bool x_in = true;  // the new entry is still in this leaf's list
  int cn = count, xpos = pos;
  auto bytes = [&] {
    return block_used(scratch_n, B, true, cn) +
           (x_in ? block_insert_bytes(scratch_n, true, cn, xpos, key, length) : 0);
  };
  auto size = [&] { return cn + (x_in ? 1 : 0); };
  uint8_t *r = nullptr, *l = nullptr;
  int rc = 0, lc = 0, lc0 = 0, mr = 0, ml = 0;
  auto release = [&] {
    if (r) pool_release(f->pf, r);
    if (l) pool_release(f->pf, l);
  };
  if (rb != 0) {
    if (!pin_canonical(f, rb, &r, &leaf, &rc)) return 0;
    if (!leaf) {
      release();
      return 0;
    }
    std::memcpy(scratch_r, r, static_cast<size_t>(B));
    while (bytes() > B && size() > 1) {
      if (x_in && xpos == cn) {
        if (!block_insert(scratch_r, B, true, rc, 0, key, length, value, 0)) break;
        x_in = false;
      } else {
        const uint8_t* s = scratch_n + tree_node_header + (cn - 1) * tree_leaf_slot;
        if (!block_insert(scratch_r, B, true, rc, 0, scratch_n + get16(s), get16(s + 2),
                          static_cast<int32_t>(get32(s + 4)), 0))
          break;
        block_remove(scratch_n, B, true, cn, cn - 1);
        cn--;
      }
      rc++;
      mr++;
    }
  }
  if (bytes() > B && lb != 0) {
    if (!pin_canonical(f, lb, &l, &leaf, &lc)) {
      release();
      return 0;
    }
    if (!leaf) {
      release();
      return 0;
    }
    std::memcpy(scratch_l, l, static_cast<size_t>(B));
    lc0 = lc;
    while (bytes() > B && size() > 1) {
      if (x_in && xpos == 0) {
        if (!block_insert(scratch_l, B, true, lc, lc, key, length, value, 0)) break;
        x_in = false;
      } else {
        const uint8_t* s = scratch_n + tree_node_header;
        if (!block_insert(scratch_l, B, true, lc, lc, scratch_n + get16(s), get16(s + 2),
                          static_cast<int32_t>(get32(s + 4)), 0))
          break;
        block_remove(scratch_n, B, true, cn, 0);
        cn--;
        if (x_in) xpos--;
      }
      lc++;
      ml++;
    }
  }
  if (bytes() > B) {
    release();
    if (mr > 0 || ml > 0) return 0;  // shifts and a split: level_store's
    return split_in_place(f, path, b, d, count, pos, key, length, value, pc);
  }
  if (x_in) block_insert(scratch_n, B, true, cn, xpos, key, length, value, 0);

  journal_begin(f);
  journal_note(f, b, d);
  std::memcpy(d, scratch_n, static_cast<size_t>(B));
  bool ok = true;
  if (r) {
    journal_note(f, rb, r);
    if (mr > 0) std::memcpy(r, scratch_r, static_cast<size_t>(B));
    ok = (mr > 0 ? pool_release_changed(f->pf, r, false) : pool_release(f->pf, r)) > 0 && ok;
  }
  if (l) {
    journal_note(f, lb, l);
    if (ml > 0) std::memcpy(l, scratch_l, static_cast<size_t>(B));
    ok = (ml > 0 ? pool_release_changed(f->pf, l, false) : pool_release(f->pf, l)) > 0 && ok;
  }
  ok = pool_release_changed(f->pf, d, false) > 0 && ok;
  if (!ok) tree_reason = tree_r_release;
  if (ok) {
    // Where each entry of the leaf's list (v: its index with the new
    // entry in place) and of the right neighbour is now.
    const int len = count + 1;
    auto place = [&](int32_t& blk, int16_t& slot) {
      if (blk == rb && rb != 0) {
        slot = static_cast<int16_t>(slot + mr);
      } else if (blk == b) {
        int v = slot + (slot >= pos ? 1 : 0);
        if (v < ml) {
          blk = lb;
          slot = static_cast<int16_t>(lc0 + v);
        } else if (v >= len - mr) {
          blk = rb;
          slot = static_cast<int16_t>(v - (len - mr));
        } else {
          slot = static_cast<int16_t>(v - ml);
        }
      }
    };
    for (tree_cursor* k = tree_cursors(); k; k = k->next) {
      if (k->file != f) continue;
      if (k->status == 1) place(k->block, k->slot);
      if (k->saved_status == 1) place(k->saved_block, k->saved_slot);
    }
  }
  // The parent's separators for the neighbour and this leaf: their new
  // first entries, in place when the parent keeps fitting, else through
  // level_store.
  struct first_entry {
    const uint8_t* key;
    int length;
    int32_t value;
  };
  auto first_of = [](const uint8_t* blk) {
    const uint8_t* s0 = blk + tree_node_header;
    return first_entry{blk + get16(s0), get16(s0 + 2), static_cast<int32_t>(get32(s0 + 4))};
  };
  first_entry right_first = mr > 0 ? first_of(scratch_r) : first_entry{};
  first_entry own_first = ml > 0 ? first_of(scratch_n) : first_entry{};
  if (ok) ok = (p = block_get(f, parent_block)) != nullptr;
  if (ok) {
    std::memcpy(scratch_p, p, static_cast<size_t>(B));
    int n = pc;
    if (mr > 0) block_remove(scratch_p, B, false, n--, j);
    if (ml > 0) block_remove(scratch_p, B, false, n--, j - 1);
    bool fits = true;
    if (ml > 0)
      fits = block_insert(scratch_p, B, false, n++, j - 1, own_first.key, own_first.length,
                          own_first.value, b) == 1;
    if (fits && mr > 0)
      fits = block_insert(scratch_p, B, false, n++, j, right_first.key, right_first.length,
                          right_first.value, rb) == 1;
    if (fits) {
      ok = parent_from_scratch(f, parent_block, p);
    } else {
      pool_release(f->pf, p);
      tree_node parent;
      tree_moves none;
      ok = node_read(f, parent_block, parent);
      auto remake = [&](size_t i, const first_entry& e) {
        tree_item& slot = parent.items[i];
        slot.key.assign(e.key, e.key + e.length);
        slot.value = e.value;
        slot.fresh = true;
      };
      if (ok) {
        if (mr > 0) remake(static_cast<size_t>(j) + 1, right_first);
        if (ml > 0) remake(static_cast<size_t>(j), own_first);
        ok = level_store(f, path, depth - 1, parent, none);
      }
    }
  }
  return journal_end(f, ok) ? 1 : -1;
}

}  // namespace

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
  if (f->root == 0) {
    tree_item x;
    x.key.assign(key, key + length);
    x.value = value;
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

  tree_path path;
  uint8_t* d = nullptr;
  int count = 0, pos = 0, r = 0;
  int32_t b = tree_descend_pinned(f, c->compare, key, length, value, &path, &d, &count, &pos, &r);
  if (b <= 0) return -1;
  auto slot_key_equal = [&](int i) {
    const uint8_t* s = d + tree_node_header + i * tree_leaf_slot;
    return c->compare(key, length, d + get16(s), get16(s + 2)) == 0;
  };
  if (r == 0 || (!duplicates && ((pos < count && slot_key_equal(pos)) ||
                                 (pos > 0 && slot_key_equal(pos - 1))))) {
    pool_release(f->pf, d);
    tree_reason = r == 0 ? tree_r_present : tree_r_duplicate;
    return -1;
  }
  if (tree_in_place && block_packed(f, b, d, true, count)) {
    // Kept for the journal of an enclosing change (a replace) before the
    // first byte changes; nothing after this can fail.
    journal_note(f, b, d);
    if (block_insert(d, f->block_size, true, count, pos, key, length, value, 0)) {
      if (pool_release_changed(f->pf, d, false) < 0) {
        tree_reason = tree_r_release;
        return -1;
      }
      tree_shift_cursors(f, b, pos, 1);
      return 1;
    }
  }
  if (tree_in_place && !path.empty() && block_packed(f, b, d, true, count)) {
    int r2 = shift_in_place(f, path, b, d, count, pos, key, length, value);
    if (r2 != 0) return r2;
  }
  // The entry does not fit (or the block is not as this layer packs it):
  // the node is worked on as a list and stored by level_store.
  tree_node leaf;
  if (!node_decode(f, b, d, leaf)) return -1;
  tree_item x;
  x.key.assign(key, key + length);
  x.value = value;
  leaf.items.insert(leaf.items.begin() + pos, x);
  tree_moves moves;
  journal_begin(f);
  bool ok = level_store(f, path, path.size(), leaf, moves);
  if (ok) tree_move_cursors(f, moves);
  return journal_end(f, ok) ? 1 : -1;
}
