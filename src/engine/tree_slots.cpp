// Changes of one node block in place: opening a slot for a new entry and
// removing one, shifting the slot array and the key bytes as the node
// format lays them out, without decoding the node into a list of items.
//
// Invariant kept: for a block that node_write packed (block_canonical),
// each change gives byte for byte the block that decoding it, changing the
// item list and packing it again gives.  The packing rules, and so the
// cases below:
//   - keys lie in slot order from the key area start to the end of the
//     block; a slot whose key is byte-identical to the slot before it
//     shares that slot's bytes (same offset) and adds none;
//   - the bytes between the slot array and the key area are zero.
// Inserting key X between slots P and N: X shares P's bytes when equal to
// them; else when N equals X, N (which then cannot share P's) keeps its
// bytes and X takes their offset; else X's bytes go in at the end of P's,
// and when N was sharing P's bytes (equal keys of another letter case
// around X) N gets a copy of its own behind X's.  Removing is the mirror
// image.  Key bytes before the place move down (insert) or up (remove)
// and their slots' offsets with them; the slots after it move by one.
#include <cstring>
#include <vector>

#include "engine/tree_node.h"

bool tree_in_place = true;

namespace {

struct slots {
  uint8_t* d;
  int size;  // 8 in a leaf, 12 in an interior node
  uint8_t* at(int i) const { return d + tree_node_header + i * size; }
  int offset(int i) const { return get16(at(i)); }
  int length(int i) const { return get16(at(i) + 2); }
  void set_offset(int i, int o) const { put16(at(i), static_cast<uint32_t>(o)); }
};

bool equal_bytes(const uint8_t* a, const uint8_t* b, int n) {
  return n == 0 || std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}

}  // namespace

bool block_canonical(const uint8_t* d, int B, bool leaf, int count) {
  slots s{const_cast<uint8_t*>(d), leaf ? tree_leaf_slot : tree_interior_slot};
  int start = get16(d + 14);
  int slots_end = tree_node_header + count * s.size;
  if (slots_end > start || start > B) return false;
  int at = start;
  for (int i = 0; i < count; i++) {
    int o = s.offset(i), l = s.length(i);
    if (i > 0 && l == s.length(i - 1) &&
        (o == s.offset(i - 1) || equal_bytes(d + o, d + s.offset(i - 1), l))) {
      if (o != s.offset(i - 1)) return false;  // equal bytes stored twice
    } else {
      if (o != at) return false;
      at += l;
    }
  }
  if (at != B) return false;
  for (int i = slots_end; i < start; i++)
    if (d[i] != 0) return false;
  return true;
}

namespace {

// Blocks found packed, per open file: every change this layer makes keeps
// a packed block packed (node_write packs, the in-place changes keep the
// packing, the journal puts back bytes that were packed), and the file is
// locked against other writers while open, so a block needs the check
// once per open file.  Forgotten when the file's last cursor closes.
struct packed_file {
  tree_file* file;
  std::vector<uint8_t> blocks;
};
std::vector<packed_file> packed_files;

}  // namespace

bool block_packed(tree_file* f, int32_t block, const uint8_t* d, bool leaf, int count) {
  packed_file* p = nullptr;
  for (packed_file& q : packed_files)
    if (q.file == f) p = &q;
  if (!p) p = &packed_files.emplace_back(packed_file{f, {}});
  size_t b = static_cast<size_t>(block);
  if (b < p->blocks.size() && p->blocks[b]) return true;
  if (!block_canonical(d, f->block_size, leaf, count)) return false;
  if (b >= p->blocks.size()) p->blocks.resize(b + 1 + b / 2, 0);
  p->blocks[b] = 1;
  return true;
}

namespace {

packed_file* packed_of(tree_file* f) {
  for (packed_file& q : packed_files)
    if (q.file == f) return &q;
  return nullptr;
}

}  // namespace

bool block_checked(tree_file* f, int32_t block, const uint8_t* d, bool* leaf, int* count) {
  packed_file* p = packed_of(f);
  size_t b = static_cast<size_t>(block);
  if (p && b < p->blocks.size() && p->blocks[b]) {
    *leaf = static_cast<int32_t>(get32(d)) == -1;
    *count = static_cast<int16_t>(get16(d + 12));
    return true;
  }
  if (!block_valid(d, f->block_size, leaf, count)) return false;
  block_packed(f, block, d, *leaf, *count);
  return true;
}

void block_packed_drop(tree_file* f, int32_t block) {
  packed_file* p = packed_of(f);
  size_t b = static_cast<size_t>(block);
  if (p && b < p->blocks.size()) p->blocks[b] = 0;
}

void block_packed_drop_from(tree_file* f, int32_t first) {
  packed_file* p = packed_of(f);
  size_t b = static_cast<size_t>(first < 0 ? 0 : first);
  if (p && b < p->blocks.size()) p->blocks.resize(b);
}

void block_packed_forget(tree_file* f) {
  for (size_t i = 0; i < packed_files.size(); i++)
    if (packed_files[i].file == f) {
      packed_files.erase(packed_files.begin() + static_cast<long>(i));
      return;
    }
}

int block_search(tree_compare cmp, const uint8_t* d, int count, const uint8_t* key, int length,
                 int32_t value, int* position) {
  // The same steps as node_search, so that a damaged (unsorted) leaf gives
  // the same position on either path.
  int low = 0, high = count - 1;
  int result = 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    const uint8_t* s = d + tree_node_header + mid * tree_leaf_slot;
    int c = compare_keys_with(cmp, key, length, d + get16(s), get16(s + 2));
    if (c == 0) {
      int32_t v = static_cast<int32_t>(get32(s + 4));
      c = value < v ? -1 : (value > v ? 1 : 0);
    }
    if (c == 0) {
      *position = mid;
      return 0;
    }
    if (c < 0) {
      high = mid - 1;
      result = -1;
    } else {
      low = mid + 1;
      result = 1;
    }
  }
  *position = low;
  return low < count ? -1 : (result > 0 ? 1 : -1);
}

namespace {

// Where and how a new key goes into slot q (see the top of the file).
struct insert_plan {
  int delta = 0;     // key bytes added
  int x_offset = 0;  // the new slot's key offset, after the move
  int b = 0;         // the end of P's bytes (the key area start when q is 0)
  bool copy_n = false;
};

insert_plan plan_insert(const slots& s, const uint8_t* d, int count, int q, const uint8_t* x,
                        int lx) {
  insert_plan p;
  int start = get16(d + 14);
  bool has_p = q > 0, has_n = q < count;
  bool same_p = has_p && s.length(q - 1) == lx && equal_bytes(x, d + s.offset(q - 1), lx);
  bool same_n = !same_p && has_n && s.length(q) == lx && equal_bytes(x, d + s.offset(q), lx);
  bool n_shares_p =
      has_p && has_n && s.offset(q) == s.offset(q - 1) && s.length(q) == s.length(q - 1);
  p.b = has_p ? s.offset(q - 1) + s.length(q - 1) : start;
  if (same_p) {
    p.x_offset = s.offset(q - 1);
  } else if (same_n) {
    p.x_offset = p.b;
  } else if (n_shares_p) {
    p.delta = lx + s.length(q);
    p.copy_n = true;
    p.x_offset = p.b - p.delta;
  } else {
    p.delta = lx;
    p.x_offset = p.b - lx;
  }
  return p;
}

}  // namespace

int block_used(const uint8_t* d, int B, bool leaf, int count) {
  return tree_node_header + count * (leaf ? tree_leaf_slot : tree_interior_slot) + (B - get16(d + 14));
}

int block_insert_bytes(const uint8_t* d, bool leaf, int count, int q, const uint8_t* x, int lx) {
  slots s{const_cast<uint8_t*>(d), leaf ? tree_leaf_slot : tree_interior_slot};
  return s.size + plan_insert(s, d, count, q, x, lx).delta;
}

int block_insert(uint8_t* d, int B, bool leaf, int count, int q, const uint8_t* x, int lx,
                 int32_t value, int32_t child) {
  slots s{d, leaf ? tree_leaf_slot : tree_interior_slot};
  int start = get16(d + 14);
  int used = tree_node_header + count * s.size + (B - start);
  bool has_p = q > 0;
  insert_plan plan = plan_insert(s, d, count, q, x, lx);
  int b = plan.b, delta = plan.delta, x_offset = plan.x_offset;
  bool copy_n = plan.copy_n;
  if (used + s.size + delta > B) return 0;
  int old_p = has_p ? s.offset(q - 1) : 0;
  if (delta > 0) {
    std::memmove(d + start - delta, d + start, static_cast<size_t>(b - start));
    if (lx > 0) std::memcpy(d + x_offset, x, static_cast<size_t>(lx));
    if (copy_n) {
      int ln = s.length(q);
      std::memmove(d + b - ln, d + old_p - delta, static_cast<size_t>(ln));
    }
    for (int i = 0; i < q; i++) s.set_offset(i, s.offset(i) - delta);
  }
  std::memmove(s.at(q + 1), s.at(q), static_cast<size_t>((count - q) * s.size));
  uint8_t* n = s.at(q);
  put16(n, static_cast<uint32_t>(x_offset));
  put16(n + 2, static_cast<uint32_t>(lx));
  put32(n + 4, static_cast<uint32_t>(value));
  if (!leaf) put32(n + 8, static_cast<uint32_t>(child));
  if (copy_n) {
    // N and the slots after it that shared P's bytes now share N's copy.
    int ln = s.length(q + 1);
    for (int i = q + 1; i <= count && s.offset(i) == old_p && s.length(i) == ln; i++)
      s.set_offset(i, b - ln);
  }
  put16(d + 12, static_cast<uint32_t>(count + 1));
  put16(d + 14, static_cast<uint32_t>(start - delta));
  return 1;
}

namespace {

// The key bytes that removing slot q frees, and whether the slot after it
// then shares the bytes of the slot before it.
int removed_bytes(const slots& s, const uint8_t* d, int count, int q, bool* n_joins_p) {
  *n_joins_p = false;
  bool x_shares_p = q > 0 && s.offset(q) == s.offset(q - 1) && s.length(q) == s.length(q - 1);
  bool n_shares_x =
      q + 1 < count && s.offset(q + 1) == s.offset(q) && s.length(q + 1) == s.length(q);
  if (x_shares_p || n_shares_x) return 0;
  int bytes = s.length(q);
  if (q > 0 && q + 1 < count && s.length(q + 1) == s.length(q - 1) &&
      equal_bytes(d + s.offset(q + 1), d + s.offset(q - 1), s.length(q - 1))) {
    *n_joins_p = true;
    bytes += s.length(q + 1);
  }
  return bytes;
}

}  // namespace

int block_bytes_without(const uint8_t* d, int B, bool leaf, int count, int q) {
  slots s{const_cast<uint8_t*>(d), leaf ? tree_leaf_slot : tree_interior_slot};
  bool joins = false;
  int freed = removed_bytes(s, d, count, q, &joins);
  return tree_node_header + (count - 1) * s.size + (B - get16(d + 14)) - freed;
}

void block_remove(uint8_t* d, int B, bool leaf, int count, int q) {
  (void)B;
  slots s{d, leaf ? tree_leaf_slot : tree_interior_slot};
  int start = get16(d + 14);
  bool n_joins_p = false;
  int delta = removed_bytes(s, d, count, q, &n_joins_p);
  int old_n = q + 1 < count ? s.offset(q + 1) : 0;
  int ln = q + 1 < count ? s.length(q + 1) : 0;
  if (delta > 0) {
    int gone = s.offset(q);  // X's bytes (and N's, right behind them)
    std::memmove(d + start + delta, d + start, static_cast<size_t>(gone - start));
    std::memset(d + start, 0, static_cast<size_t>(delta));
    for (int i = 0; i < q; i++) s.set_offset(i, s.offset(i) + delta);
  }
  if (n_joins_p) {
    int p = s.offset(q - 1);
    for (int i = q + 1; i < count && s.offset(i) == old_n && s.length(i) == ln; i++)
      s.set_offset(i, p);
  }
  std::memmove(s.at(q), s.at(q + 1), static_cast<size_t>((count - q - 1) * s.size));
  std::memset(s.at(count - 1), 0, static_cast<size_t>(s.size));
  put16(d + 12, static_cast<uint32_t>(count - 1));
  put16(d + 14, static_cast<uint32_t>(start + delta));
}

void block_build(uint8_t* dst, int B, bool leaf, const uint8_t* src, int from, int to,
                 uint32_t first_word, int32_t left, int32_t right) {
  const int S = leaf ? tree_leaf_slot : tree_interior_slot;
  slots in{const_cast<uint8_t*>(src), S};
  slots out{dst, S};
  // In a packed source, equal neighbours share one offset; the first slot
  // of the range shares with nothing.
  auto shares = [&](int i) {
    return i > from && in.offset(i) == in.offset(i - 1) && in.length(i) == in.length(i - 1);
  };
  int total = 0;
  for (int i = from; i < to; i++)
    if (!shares(i)) total += in.length(i);
  std::memset(dst, 0, static_cast<size_t>(B));
  put32(dst, first_word);
  put32(dst + 4, static_cast<uint32_t>(left));
  put32(dst + 8, static_cast<uint32_t>(right));
  put16(dst + 12, static_cast<uint32_t>(to - from));
  int at = B - total, previous = at;
  put16(dst + 14, static_cast<uint32_t>(at));
  for (int i = from; i < to; i++) {
    uint8_t* o = out.at(i - from);
    const uint8_t* s = in.at(i);
    int offset = previous;
    if (!shares(i)) {
      offset = at;
      std::memcpy(dst + at, src + in.offset(i), static_cast<size_t>(in.length(i)));
      at += in.length(i);
    }
    previous = offset;
    put16(o, static_cast<uint32_t>(offset));
    std::memcpy(o + 2, s + 2, static_cast<size_t>(S - 2));  // length, value (and child)
  }
}

void tree_shift_cursors(tree_file* f, int32_t block, int from, int by) {
  for (tree_cursor* c = tree_cursors(); c; c = c->next) {
    if (c->file != f) continue;
    if (c->status == 1 && c->block == block && c->slot >= from)
      c->slot = static_cast<int16_t>(c->slot + by);
    if (c->saved_status == 1 && c->saved_block == block && c->saved_slot >= from)
      c->saved_slot = static_cast<int16_t>(c->saved_slot + by);
  }
}
