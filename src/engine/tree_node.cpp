// Node blocks of the index file: decoding a block into a list of items,
// packing a list back into a block, node sizes, the binary search inside a
// node and the descent from the root to a leaf.  See tree_node.h.
//
// Every change and every cursor search descends the tree, so the descent
// searches every node in its pinned block (tree_descend_pinned); only
// tree_descend decodes the leaf it ends on, for the changes that work on
// decoded nodes.
#include "engine/tree_node.h"

#include <cstring>

namespace {

bool same_key(const tree_item& a, const tree_item& b) { return a.key == b.key; }

}  // namespace

bool block_valid(const uint8_t* d, int block_size, bool* leaf, int* count) {
  int32_t first = static_cast<int32_t>(get32(d));
  *leaf = first == -1;
  int n = static_cast<int16_t>(get16(d + 12));
  int slot = *leaf ? tree_leaf_slot : tree_interior_slot;
  *count = 0;
  if (first == 0 || n < 0 || tree_node_header + n * slot > block_size) return false;
  int keys_start = tree_node_header + n * slot;
  for (int i = 0; i < n; i++) {
    const uint8_t* s = d + tree_node_header + i * slot;
    int offset = get16(s), length = get16(s + 2);
    if (offset < keys_start || offset + length > block_size) return false;
  }
  *count = n;
  return true;
}

int entry_compare(tree_compare cmp, const uint8_t* key, int length, int32_t value,
                  const tree_item& item) {
  int c = cmp(key, length, item.key.data(), static_cast<int>(item.key.size()));
  if (c != 0) return c;
  if (value < item.value) return -1;
  return value > item.value ? 1 : 0;
}

int node_bytes(const std::vector<tree_item>& items, bool leaf, size_t from, size_t to) {
  if (to > items.size()) to = items.size();
  // An interior node does not store the key of its first item.
  size_t first = leaf ? from : from + 1;
  int bytes = tree_node_header;
  for (size_t i = first; i < to; i++) {
    bytes += leaf ? tree_leaf_slot : tree_interior_slot;
    if (i > first && same_key(items[i - 1], items[i])) continue;
    bytes += static_cast<int>(items[i].key.size());
  }
  return bytes;
}

bool node_decode(tree_file* f, int32_t block, uint8_t* d, tree_node& node) {
  // The item list keeps its storage from the node's last use.
  node.block = block;
  node.items.clear();
  int count = 0;
  bool ok = block_valid(d, f->block_size, &node.leaf, &count);
  node.left = static_cast<int32_t>(get32(d + 4));
  node.right = static_cast<int32_t>(get32(d + 8));
  if (ok) {
    node.items.reserve(static_cast<size_t>(count) + 1);
    if (!node.leaf) {
      tree_item& leftmost = node.items.emplace_back();
      leftmost.child = static_cast<int32_t>(get32(d));
      leftmost.has_key = false;
    }
    int slot = node.leaf ? tree_leaf_slot : tree_interior_slot;
    for (int i = 0; i < count; i++) {
      const uint8_t* s = d + tree_node_header + i * slot;
      int offset = get16(s), length = get16(s + 2);
      tree_item& it = node.items.emplace_back();
      it.key.assign(d + offset, d + offset + length);
      it.value = static_cast<int32_t>(get32(s + 4));
      if (!node.leaf) {
        it.child = static_cast<int32_t>(get32(s + 8));
      } else {
        it.origin_block = block;
        it.origin_slot = static_cast<int16_t>(i);
      }
    }
  }
  pool_release(f->pf, d);
  if (!ok) {
    tree_reason = tree_r_damaged;
    return false;
  }
  return true;
}

bool node_read(tree_file* f, int32_t block, tree_node& node) {
  uint8_t* d = block_get(f, block);
  if (!d) return false;
  return node_decode(f, block, d, node);
}

int node_write_if_fits(tree_file* f, tree_node& node, tree_moves* moves) {
  const int B = f->block_size;
  if (!node.leaf && node.items.empty()) {
    tree_reason = tree_r_damaged;
    return -1;
  }
  // One pass counts the bytes and notes which keys repeat the one before,
  // for the packing below.
  size_t first = node.leaf ? 0 : 1;
  int bytes = tree_node_header;
  for (size_t i = first; i < node.items.size(); i++) {
    tree_item& it = node.items[i];
    it.shared = i > first && same_key(node.items[i - 1], it);
    bytes += (node.leaf ? tree_leaf_slot : tree_interior_slot) +
             (it.shared ? 0 : static_cast<int>(it.key.size()));
  }
  if (bytes > B) return 0;
  uint8_t* d = block_get_to_change(f, node.block);
  if (!d) return -1;
  std::memset(d, 0, B);
  int slot = node.leaf ? tree_leaf_slot : tree_interior_slot;
  int count = static_cast<int>(node.items.size() - first);
  put32(d, node.leaf ? 0xFFFFFFFFu : static_cast<uint32_t>(node.items[0].child));
  put32(d + 4, static_cast<uint32_t>(node.left));
  put32(d + 8, static_cast<uint32_t>(node.right));
  put16(d + 12, static_cast<uint32_t>(count));
  // Key bytes: slot order from the key area start, the last ending at B.
  int total = bytes - tree_node_header - count * slot;
  int start = B - total;
  put16(d + 14, static_cast<uint32_t>(start));
  int at = start, previous = start;
  for (size_t i = first; i < node.items.size(); i++) {
    const tree_item& it = node.items[i];
    uint8_t* s = d + tree_node_header + (i - first) * slot;
    int offset = at;
    if (it.shared) {
      offset = previous;
    } else {
      if (!it.key.empty()) std::memcpy(d + at, it.key.data(), it.key.size());
      at += static_cast<int>(it.key.size());
    }
    previous = offset;
    put16(s, static_cast<uint32_t>(offset));
    put16(s + 2, static_cast<uint32_t>(it.key.size()));
    put32(s + 4, static_cast<uint32_t>(it.value));
    if (!node.leaf) put32(s + 8, static_cast<uint32_t>(it.child));
  }
  if (node.leaf && moves) {
    for (size_t i = 0; i < node.items.size(); i++) {
      tree_item& it = node.items[i];
      if (it.origin_block < 0) continue;
      if (it.origin_block != node.block || it.origin_slot != static_cast<int16_t>(i))
        moves->note(it.origin_block, it.origin_slot, node.block, static_cast<int16_t>(i));
    }
  }
  if (pool_release_changed(f->pf, d, false) < 0) {
    tree_reason = tree_r_release;
    return -1;
  }
  return 1;
}

bool node_write(tree_file* f, tree_node& node, tree_moves* moves) {
  int r = node_write_if_fits(f, node, moves);
  if (r == 0) tree_reason = tree_r_damaged;
  return r > 0;
}

int node_search(tree_compare cmp, const tree_node& n, const uint8_t* key, int length,
                int32_t value, int* position) {
  int low = n.leaf ? 0 : 1;
  int high = static_cast<int>(n.items.size()) - 1;
  int result = 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = entry_compare(cmp, key, length, value, n.items[mid]);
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
  return low < static_cast<int>(n.items.size()) ? -1 : (result > 0 ? 1 : -1);
}

bool item_load_key(tree_file* f, tree_item& item) {
  if (item.has_key) return true;
  // Down the leftmost edge of the subtree, reading each block in place.
  int32_t block = item.child;
  for (int depth = 0; depth < 64; depth++) {
    uint8_t* d = block_get(f, block);
    if (!d) return false;
    bool leaf = false;
    int count = 0;
    if (!block_valid(d, f->block_size, &leaf, &count)) {
      pool_release(f->pf, d);
      break;
    }
    if (leaf && count > 0) {
      const uint8_t* s = d + tree_node_header;
      int offset = get16(s), length = get16(s + 2);
      item.key.assign(d + offset, d + offset + length);
      item.value = static_cast<int32_t>(get32(s + 4));
      item.has_key = true;
    }
    int32_t next = static_cast<int32_t>(get32(d));
    pool_release(f->pf, d);
    if (item.has_key) return true;
    if (leaf) break;  // an empty leaf
    block = next;
  }
  tree_reason = tree_r_damaged;
  return false;
}

namespace {

// The binary search of node_search over an interior block in place: the
// child index followed for (key, value).
int interior_child(tree_compare cmp, const uint8_t* d, int count, const uint8_t* key, int length,
                   int32_t value) {
  // Items 1 .. count are the slots 0 .. count - 1.
  int low = 1, high = count;
  while (low <= high) {
    int mid = (low + high) / 2;
    const uint8_t* s = d + tree_node_header + (mid - 1) * tree_interior_slot;
    int c = compare_keys_with(cmp, key, length, d + get16(s), get16(s + 2));
    if (c == 0) {
      int32_t v = static_cast<int32_t>(get32(s + 4));
      c = value < v ? -1 : (value > v ? 1 : 0);
    }
    if (c == 0) return mid;
    if (c < 0) high = mid - 1;
    else low = mid + 1;
  }
  return low - 1;
}

}  // namespace

int32_t tree_descend_pinned(tree_file* f, tree_compare cmp, const uint8_t* key, int length,
                            int32_t value, tree_path* path, uint8_t** data, int* count,
                            int* position, int* result) {
  if (path) path->clear();
  if (f->root == 0) return 0;
  // Every leaf lies at depth height - 1: a leaf above it or an interior
  // node at or below it (a child pointer back up the tree, a tree that
  // does not match its header) is damage.
  int32_t block = f->root;
  for (int depth = 0; depth < f->height; depth++) {
    // Every node is searched in its pinned block.
    uint8_t* d = block_get(f, block);
    if (!d) return -1;
    bool is_leaf = false;
    int n = 0;
    if (!block_checked(f, block, d, &is_leaf, &n) || is_leaf != (depth == f->height - 1)) {
      pool_release(f->pf, d);
      tree_reason = tree_r_damaged;
      return -1;
    }
    if (is_leaf) {
      *data = d;
      *count = n;
      *result = block_search(cmp, d, n, key, length, value, position);
      return block;
    }
    int child = interior_child(cmp, d, n, key, length, value);
    int32_t next = child == 0 ? static_cast<int32_t>(get32(d))
                              : static_cast<int32_t>(get32(d + tree_node_header +
                                                          (child - 1) * tree_interior_slot + 8));
    pool_release(f->pf, d);
    if (path) path->push_back({block, child});
    block = next;
  }
  tree_reason = tree_r_damaged;
  return -1;
}

int32_t tree_descend(tree_file* f, tree_compare cmp, const uint8_t* key, int length,
                     int32_t value, tree_path* path, tree_node& leaf, int* position,
                     int* result) {
  uint8_t* d = nullptr;
  int count = 0;
  int32_t block = tree_descend_pinned(f, cmp, key, length, value, path, &d, &count, position, result);
  if (block <= 0) return block;
  // The leaf was checked by block_valid, so decoding it cannot fail.
  if (!node_decode(f, block, d, leaf)) return -1;
  return block;
}
