// Node blocks of the index file: decoding a block into a list of items,
// packing a list back into a block, node sizes, the binary search inside a
// node and the descent from the root to a leaf.  See tree_node.h.
#include "engine/tree_node.h"

#include <cstring>

namespace {

bool same_key(const tree_item& a, const tree_item& b) {
  return a.key.size() == b.key.size() &&
         (a.key.empty() || std::memcmp(a.key.data(), b.key.data(), a.key.size()) == 0);
}

}  // namespace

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

bool node_read(tree_file* f, int32_t block, tree_node& node) {
  uint8_t* d = block_get(f, block);
  if (!d) return false;
  const int B = f->block_size;
  node = tree_node{};
  node.block = block;
  int32_t first = static_cast<int32_t>(get32(d));
  node.leaf = first == -1;
  node.left = static_cast<int32_t>(get32(d + 4));
  node.right = static_cast<int32_t>(get32(d + 8));
  int count = static_cast<int16_t>(get16(d + 12));
  int slot = node.leaf ? tree_leaf_slot : tree_interior_slot;
  bool ok = first != 0 && count >= 0 && tree_node_header + count * slot <= B;
  if (ok && !node.leaf) {
    tree_item leftmost;
    leftmost.child = first;
    leftmost.has_key = false;
    node.items.push_back(leftmost);
  }
  for (int i = 0; ok && i < count; i++) {
    const uint8_t* s = d + tree_node_header + i * slot;
    int offset = get16(s), length = get16(s + 2);
    if (offset < tree_node_header + count * slot || offset + length > B) {
      ok = false;
      break;
    }
    tree_item it;
    it.key.assign(d + offset, d + offset + length);
    it.value = static_cast<int32_t>(get32(s + 4));
    if (!node.leaf) it.child = static_cast<int32_t>(get32(s + 8));
    if (node.leaf) {
      it.origin_block = block;
      it.origin_slot = static_cast<int16_t>(i);
    }
    node.items.push_back(std::move(it));
  }
  pool_release(f->pf, d);
  if (!ok) {
    tree_reason = tree_r_damaged;
    return false;
  }
  return true;
}

bool node_write(tree_file* f, tree_node& node, tree_moves* moves) {
  const int B = f->block_size;
  if (node_bytes(node.items, node.leaf) > B || (!node.leaf && node.items.empty())) {
    tree_reason = tree_r_damaged;
    return false;
  }
  uint8_t* d = block_get(f, node.block);
  if (!d) return false;
  std::memset(d, 0, B);
  size_t first = node.leaf ? 0 : 1;
  int slot = node.leaf ? tree_leaf_slot : tree_interior_slot;
  int count = static_cast<int>(node.items.size() - first);
  put32(d, node.leaf ? 0xFFFFFFFFu : static_cast<uint32_t>(node.items[0].child));
  put32(d + 4, static_cast<uint32_t>(node.left));
  put32(d + 8, static_cast<uint32_t>(node.right));
  put16(d + 12, static_cast<uint32_t>(count));
  // Key bytes: slot order from the key area start, the last ending at B.
  int total = node_bytes(node.items, node.leaf) - tree_node_header - count * slot;
  int start = B - total;
  put16(d + 14, static_cast<uint32_t>(start));
  int at = start, previous = start;
  for (size_t i = first; i < node.items.size(); i++) {
    const tree_item& it = node.items[i];
    uint8_t* s = d + tree_node_header + (i - first) * slot;
    int offset = at;
    if (i > first && same_key(node.items[i - 1], it)) {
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
        (*moves)[{it.origin_block, it.origin_slot}] = {node.block, static_cast<int16_t>(i)};
    }
  }
  if (pool_release_changed(f->pf, d, false) < 0) {
    tree_reason = tree_r_release;
    return false;
  }
  return true;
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
  int32_t block = item.child;
  for (int depth = 0; depth < 64; depth++) {
    tree_node n;
    if (!node_read(f, block, n)) return false;
    if (n.items.empty()) break;
    if (n.leaf) {
      item.key = n.items[0].key;
      item.value = n.items[0].value;
      item.has_key = true;
      return true;
    }
    block = n.items[0].child;
  }
  tree_reason = tree_r_damaged;
  return false;
}

int32_t tree_descend(tree_file* f, tree_compare cmp, const uint8_t* key, int length,
                     int32_t value, std::vector<tree_step>* path, tree_node& leaf,
                     int* position, int* result) {
  if (path) path->clear();
  if (f->root == 0) return 0;
  int32_t block = f->root;
  for (int depth = 0; depth <= f->height + 1; depth++) {
    if (!node_read(f, block, leaf)) return -1;
    int pos = 0;
    int r = node_search(cmp, leaf, key, length, value, &pos);
    if (leaf.leaf) {
      *position = pos;
      *result = r;
      return block;
    }
    int child = r == 0 ? pos : pos - 1;
    if (path) path->push_back({block, child});
    block = leaf.items[child].child;
  }
  tree_reason = tree_r_damaged;
  return -1;
}
