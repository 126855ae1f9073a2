// Inside the tree file layer: nodes decoded into memory, the changes made
// in a node block itself (see tree_slots.cpp), block allocation and
// freeing, and the moving of cursors after a structural change.
//
// A node is worked on as a list of items.  A leaf item is one entry (key,
// value).  An interior node's items are its children: item 0 is the
// leftmost child, whose key is not stored in the block (has_key false until
// some change needs it); item i > 0 is slot i - 1 of the block, a separator
// (key, value) with its child.  Splits, shifts and merges are then plain
// list operations, and encoding packs the block again.
//
// Every leaf item remembers where it was read from (origin block and
// slot); when a leaf is written, items that now live elsewhere are noted in
// a move list, and tree_move_cursors applies that list once to every cursor
// on the file after the whole change is done.  A new leaf entry is the item
// without an origin; a new or re-made separator is marked fresh: either
// steers the choice of the split point when its node overflows.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/tree.h"

// A key's bytes.  Keys of catalogue indexes are short, so they are kept in
// the item itself and copying an item allocates nothing; a longer key (up
// to a block) goes to the heap.
struct item_key {
  static constexpr size_t inline_size = 48;

  const uint8_t* data() const { return length <= inline_size ? small : large.data(); }
  size_t size() const { return length; }
  bool empty() const { return length == 0; }
  void assign(const uint8_t* begin, const uint8_t* end) {
    length = static_cast<size_t>(end - begin);
    if (length <= inline_size) {
      if (length) std::memcpy(small, begin, length);
      large.clear();
    } else {
      large.assign(begin, end);
    }
  }
  bool operator==(const item_key& o) const {
    if (length != o.length) return false;
    if (length == 0) return true;
    const uint8_t *a = data(), *b = o.data();
    // Neighbouring keys of a node are often equal (duplicate keys) and
    // short: compared here a word at a time rather than by a library call.
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    for (; i < length; i++)
      if (a[i] != b[i]) return false;
    return true;
  }

 private:
  size_t length = 0;
  uint8_t small[inline_size];
  std::vector<uint8_t> large;
};

struct tree_item {
  // Provided so that a new item (emplace_back() of a decode) does not clear
  // the key's inline bytes before they are written.
  tree_item() {}

  item_key key;
  int32_t value = 0;
  int32_t child = 0;
  bool has_key = true;
  bool fresh = false;  // a separator put in by the change under way
  bool shared = false; // scratch of node_write: the key repeats the one before
  int32_t origin_block = -1;
  int16_t origin_slot = -1;
};

struct tree_node {
  int32_t block = 0;
  bool leaf = true;
  int32_t left = 0;
  int32_t right = 0;
  std::vector<tree_item> items;
};

// Old position (block, slot) -> new position, in the order noted; when a
// position is noted twice (a leaf written twice in one change) the later
// note holds.
struct tree_move {
  int32_t from_block;
  int16_t from_slot;
  int32_t to_block;
  int16_t to_slot;
};
struct tree_moves {
  std::vector<tree_move> list;

  bool empty() const { return list.empty(); }
  void note(int32_t from_block, int16_t from_slot, int32_t to_block, int16_t to_slot) {
    list.push_back({from_block, from_slot, to_block, to_slot});
  }
  // The last note for (block, slot), or null.
  const tree_move* find(int32_t block, int16_t slot) const {
    for (size_t i = list.size(); i-- > 0;)
      if (list[i].from_block == block && list[i].from_slot == slot) return &list[i];
    return nullptr;
  }
};

constexpr int tree_node_header = 16;
constexpr int tree_leaf_slot = 8;
constexpr int tree_interior_slot = 12;

// Checks a node block's header and slots: false when the block is not a
// node or a slot's key lies outside the key area.  Gives the kind and the
// slot count.
bool block_valid(const uint8_t* d, int block_size, bool* leaf, int* count);
// Reads and decodes a block (pinned only while decoding).
bool node_read(tree_file* f, int32_t block, tree_node& node);
// Encodes and writes a node lazily, noting moved leaf items in `moves`.
bool node_write(tree_file* f, tree_node& node, tree_moves* moves);
// The same for a node that may not fit: 1 written, 0 too large for a block
// (nothing written), -1 failure.
int node_write_if_fits(tree_file* f, tree_node& node, tree_moves* moves);
// Bytes a list of items takes in a node (header included).
int node_bytes(const std::vector<tree_item>& items, bool leaf, size_t from = 0,
               size_t to = SIZE_MAX);
inline bool node_fits(const tree_file* f, const tree_node& n) {
  return node_bytes(n.items, n.leaf) <= f->block_size;
}
// Entry order: key by the comparison, then value as signed.
int entry_compare(tree_compare cmp, const uint8_t* key, int length, int32_t value,
                  const tree_item& item);
// Binary search over the items holding keys.  Returns 0 and the exact
// position, or -1/1 and the first item greater than the pair (count when
// none).
int node_search(tree_compare cmp, const tree_node& n, const uint8_t* key, int length,
                int32_t value, int* position);
// Fills an interior item's key with the first entry of its subtree.
bool item_load_key(tree_file* f, tree_item& item);

// One step of a descent: the interior node and the child index followed.
struct tree_step {
  int32_t block;
  int child;
};
// The interior nodes of a descent, root first: at most one per level, so
// a fixed array (no allocation per change).
struct tree_path {
  tree_step steps[tree_max_height];
  size_t count = 0;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  void clear() { count = 0; }
  void resize(size_t n) { count = n; }
  void push_back(tree_step s) { steps[count++] = s; }
  tree_step& operator[](size_t i) { return steps[i]; }
  const tree_step& operator[](size_t i) const { return steps[i]; }
};
// Descends to the leaf for (key, value).  Returns the leaf block (0 when
// the tree is empty), fills the path and the position in the leaf and the
// search result there.  -1 on failure.
int32_t tree_descend(tree_file* f, tree_compare cmp, const uint8_t* key, int length,
                     int32_t value, tree_path* path, tree_node& leaf, int* position,
                     int* result);

// The same without decoding the leaf: the leaf block stays pinned (*data,
// to be released by the caller, or handed to node_decode) and is already
// checked by block_valid; *count is its entry count.  Nothing is pinned
// when the result is 0 or -1.
int32_t tree_descend_pinned(tree_file* f, tree_compare cmp, const uint8_t* key, int length,
                            int32_t value, tree_path* path, uint8_t** data, int* count,
                            int* position, int* result);
// Decodes the pinned block `d` into `node` and releases it.
bool node_decode(tree_file* f, int32_t block, uint8_t* d, tree_node& node);

// Changes of one node block in place (tree_slots.cpp).  They give exactly
// the bytes that decoding the node, changing its item list and packing it
// again with node_write gives, provided the block is as node_write packs
// it (block_canonical); the tree layer takes the decoding path otherwise,
// and always when tree_in_place is false (tests compare the two paths).
extern bool tree_in_place;
// True when the block (already checked by block_valid) is laid out as
// node_write would pack it: keys in slot order from the key area start to
// the end of the block, byte-identical neighbours sharing one copy, the
// gap between slots and keys zero.
bool block_canonical(const uint8_t* d, int block_size, bool leaf, int count);
// block_canonical, remembered per open file for the blocks found packed
// (block_packed_forget when the file's last cursor closes).
bool block_packed(tree_file* f, int32_t block, const uint8_t* d, bool leaf, int count);
void block_packed_forget(tree_file* f);
// block_valid for a block of the file, taken as given for a block already
// found packed (packed implies valid).  A freed block, and the blocks an
// undone change appended, are dropped from what is known.
bool block_checked(tree_file* f, int32_t block, const uint8_t* d, bool* leaf, int* count);
void block_packed_drop(tree_file* f, int32_t block);
void block_packed_drop_from(tree_file* f, int32_t first);
// node_search over a leaf block's slots: 0 and the exact slot, or -1/1 and
// the first slot greater than the pair (count when none).
int block_search(tree_compare cmp, const uint8_t* d, int count, const uint8_t* key, int length,
                 int32_t value, int* position);
// Opens slot `slot` (0 .. count) of a canonical leaf or interior block for
// the entry (key, value[, child]); 1 done, 0 when it does not fit
// (nothing changed).  The slot count grows by one.
int block_insert(uint8_t* d, int block_size, bool leaf, int count, int slot, const uint8_t* key,
                 int length, int32_t value, int32_t child);
// The bytes (header included) a block uses, and the bytes block_insert
// would add for the entry at `slot`.
int block_used(const uint8_t* d, int block_size, bool leaf, int count);
int block_insert_bytes(const uint8_t* d, bool leaf, int count, int slot, const uint8_t* key,
                       int length);
// The bytes (header included) the block uses once slot `slot` is removed.
int block_bytes_without(const uint8_t* d, int block_size, bool leaf, int count, int slot);
// Removes slot `slot` of a canonical block; the slot count drops by one.
void block_remove(uint8_t* d, int block_size, bool leaf, int count, int slot);
// Packs the slots [from, to) of a packed block `src` (any size) into a new
// node block `dst` of B bytes, as node_write would pack that list, with the
// given first word (-1 for a leaf, else the leftmost child) and links.
void block_build(uint8_t* dst, int block_size, bool leaf, const uint8_t* src, int from, int to,
                 uint32_t first_word, int32_t left, int32_t right);
// Moves every cursor (and saved position) on the file whose slot in
// `block` is at or after `from` by `by` slots.
void tree_shift_cursors(tree_file* f, int32_t block, int from, int by);

// Blocks.  Allocation takes the free list's head or appends a block,
// written cleared at once; freeing unlinks the node from its level.
int32_t block_alloc(tree_file* f);
// Unlinks `n` from its level and puts its block on the free list.  A
// neighbour that is held in memory (left_mem / right_mem) is changed there
// instead of in the file.
bool block_free(tree_file* f, const tree_node& n, tree_node* left_mem, tree_node* right_mem);
// Sets the left (or right) neighbour link of a block in the file.
bool link_set(tree_file* f, int32_t block, bool left, int32_t to);

// Reads block `block` into the pool (pinned; the caller releases it).
// Null with reason 20 for a block number outside the file, 6 when it
// cannot be read.
uint8_t* block_get(tree_file* f, int32_t block);
// The same for a block about to be changed: its bytes are kept in the
// journal of the change under way first.
uint8_t* block_get_to_change(tree_file* f, int32_t block);

// The journal of a structural change (tree_journal.cpp): begin before the
// first block is changed, note each block before its first change (done by
// block_get_to_change and block_alloc), end with whether the change
// succeeded.  A failed change is undone whole: blocks, appended blocks,
// header fields and cursors as they were at begin.  Changes nest; only the
// outermost ends the journal.  journal_end returns ok.
bool journal_begin(tree_file* f);
void journal_note(tree_file* f, int32_t block, const uint8_t* data);
bool journal_end(tree_file* f, bool ok);

// The header's check word: the XOR of its twelve 16-bit words before it.
uint16_t header_check_word(const uint8_t* header);

// Cursor registry.  tree_cursor_known is false (reason 15) for a cursor
// that is not open.
tree_cursor* tree_cursors();
bool tree_cursor_known(tree_cursor* c);
void tree_move_cursors(tree_file* f, const tree_moves& moves);
// Moves every cursor (and saved position) on (block, slot) to another
// position first (used for the entry a delete removes).
void tree_redirect_cursors(tree_file* f, int32_t block, int16_t slot, int16_t status,
                           int32_t to_block, int16_t to_slot);

// tree_compare_default inlined for the searches of the descent (the
// comparison most cursors use); any other comparison is called.
inline int compare_folded(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  int n = a_length < b_length ? a_length : b_length;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  for (; i < n; i++) {
    int x = a[i], y = b[i];
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a_length == b_length ? 0 : (a_length < b_length ? -1 : 1);
}
inline int compare_keys_with(tree_compare cmp, const uint8_t* a, int a_length, const uint8_t* b,
                             int b_length) {
  return cmp == tree_compare_default ? compare_folded(a, a_length, b, b_length)
                                     : cmp(a, a_length, b, b_length);
}

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
