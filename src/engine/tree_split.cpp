// B+tree node splits: choosing the split point by byte balance, making the
// new right-hand node and linking it into its level, and growing a new
// root over a root that split.
//
// The split point.  With the new item at index p of the overflowing list,
// L is the size of the items left of it and R the size of those right of
// it (slot plus key bytes; shared duplicate keys count once per part; an
// interior part's first item stores no key).  When L > R the new item goes
// right and the split point walks left from p while that improves the
// balance; otherwise it stays left and the point walks right.  Neither
// part may reach B - 16 bytes while walking.
#include <cstdlib>
#include <functional>

#include "engine/tree_change.h"

namespace {

// The bytes of the items [from, to) of a list as one node's part, without
// the header: node_bytes - 16, from prefix sums of the key lengths and of
// the bytes saved by keys shared with the item before, so that the walks
// of split_point cost one step each.  (tree_in_place off: node_bytes
// itself, the computation the sums replace, for the tests' comparison.)
struct part_sizes {
  const std::vector<tree_item>& a;
  bool leaf;
  std::vector<int> keys, saved;  // sums over the items before index i

  part_sizes(const std::vector<tree_item>& items, bool is_leaf) : a(items), leaf(is_leaf) {
    if (!tree_in_place) return;
    keys.assign(a.size() + 1, 0);
    saved.assign(a.size() + 1, 0);
    for (size_t i = 0; i < a.size(); i++) {
      int k = static_cast<int>(a[i].key.size());
      keys[i + 1] = keys[i] + k;
      saved[i + 1] = saved[i] + (i > 0 && a[i - 1].key == a[i].key ? k : 0);
    }
  }
  int operator()(size_t from, size_t to) const {
    if (!tree_in_place) return node_bytes(a, leaf, from, to) - tree_node_header;
    if (to > a.size()) to = a.size();
    size_t first = leaf ? from : from + 1;  // an interior part stores no first key
    if (to <= first) return 0;
    int slot = leaf ? tree_leaf_slot : tree_interior_slot;
    return slot * static_cast<int>(to - first) + (keys[to] - keys[first]) -
           (saved[to] - saved[first + 1]);
  }
};

}  // namespace

size_t split_point_of(int B, size_t n, int hint, const std::function<int(size_t, size_t)>& sizes) {
  size_t k = 0;
  if (hint >= 0 && static_cast<size_t>(hint) < n) {
    size_t p = static_cast<size_t>(hint);
    int l = sizes(0, p), r = sizes(p + 1, n);
    bool goes_right = l > r;
    if (!goes_right) {
      l = sizes(0, p + 1);
      if (l < B - tree_node_header) {
        k = p + 1;
        r = sizes(k, n);
        while (l < r && k + 1 < n) {
          int l2 = sizes(0, k + 1);
          if (l2 >= B - tree_node_header) break;
          if (std::abs(r - l2) >= std::abs(r - l)) break;
          l = l2;
          k++;
          r = sizes(k, n);
        }
      } else {
        goes_right = true;
      }
    }
    if (goes_right) {
      k = p;
      l = sizes(0, k);
      r = sizes(k, n);
      while (r < l && k > 1) {
        int r2 = sizes(k - 1, n);
        if (r2 >= B - tree_node_header) break;
        if (std::abs(l - r2) >= std::abs(l - r)) break;
        k--;
        l = sizes(0, k);
        r = r2;
      }
    }
  }
  bool good = k >= 1 && k < n && sizes(0, k) + tree_node_header <= B;
  if (!good) {
    // No new item to steer by, or very long keys: take the most even split
    // whose left part fits (the right part is split again if need be).
    int best = -1;
    for (size_t i = 1; i < n; i++) {
      int l = sizes(0, i), r = sizes(i, n);
      if (l + tree_node_header > B) break;
      int worst = l > r ? l : r;
      if (best < 0 || worst < best) {
        best = worst;
        k = i;
      }
    }
    if (best < 0) k = 1;
  }
  return k;
}

namespace {

// Index of the first item of the right part, 1 .. size - 1.
size_t split_point(const tree_file* f, const std::vector<tree_item>& a, bool leaf, int hint) {
  const part_sizes sizes(a, leaf);
  return split_point_of(f->block_size, a.size(), hint, [&sizes](size_t from, size_t to) { return sizes(from, to); });
}

}  // namespace

bool split_node(tree_file* f, tree_node& n, int hint, std::vector<tree_node>& parts) {
  parts.clear();
  parts.push_back(n);
  for (size_t i = 0; i < parts.size(); i++) {
    while (!node_fits(f, parts[i])) {
      if (parts[i].items.size() < 2) {
        tree_reason = tree_r_damaged;
        return false;
      }
      int h = i == 0 ? hint : -1;
      size_t k = split_point(f, parts[i].items, parts[i].leaf, h);
      int32_t b = block_alloc(f);
      if (b < 0) return false;
      tree_node m;
      m.block = b;
      m.leaf = parts[i].leaf;
      m.items.assign(parts[i].items.begin() + static_cast<long>(k), parts[i].items.end());
      parts[i].items.resize(k);
      // Link m between parts[i] and its old right neighbour.
      m.left = parts[i].block;
      m.right = parts[i].right;
      if (i + 1 < parts.size()) {
        parts[i + 1].left = b;
      } else if (m.right != 0) {
        if (!link_set(f, m.right, true, b)) return false;
      }
      parts[i].right = b;
      if (m.leaf && f->last_leaf == parts[i].block) f->last_leaf = b;
      parts.insert(parts.begin() + static_cast<long>(i + 1), m);
    }
  }
  n = parts[0];
  return true;
}

bool grow_root(tree_file* f, std::vector<tree_node>& parts, tree_moves& moves) {
  for (tree_node& p : parts)
    if (!node_write(f, p, &moves)) return false;
  int32_t b = block_alloc(f);
  if (b < 0) return false;
  tree_node root;
  root.block = b;
  root.leaf = false;
  tree_item leftmost;
  leftmost.child = parts[0].block;
  leftmost.has_key = false;
  if (!parts[0].leaf) {
    leftmost.key = parts[0].items[0].key;
    leftmost.value = parts[0].items[0].value;
    leftmost.has_key = parts[0].items[0].has_key;
  } else {
    leftmost.key = parts[0].items[0].key;
    leftmost.value = parts[0].items[0].value;
    leftmost.has_key = true;
  }
  root.items.push_back(leftmost);
  for (size_t i = 1; i < parts.size(); i++) root.items.push_back(separator_for(parts[i]));
  f->root = b;
  f->height++;
  tree_path none;
  return level_store(f, none, 0, root, moves);
}
