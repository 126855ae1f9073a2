// The consistency check of a database as korvel-db check made it before
// it was bounded in memory: both files loaded whole, every record and
// every index entry held at once.  Kept as the oracle of the randomized
// comparison in check_compare_test.cpp: the bounded checker must report
// exactly these problems, in this order.  (The text below is the old
// check.cpp's, with check_files renamed check_files_whole.)
// The check loads both files whole and verifies, in this order:
//
//   data file   the header (name-area size, field count, the names filling
//               the area exactly), then the slots of the record area: they
//               must tile the file from the data start to its end, live
//               records must hold all their values with at most 2 unused
//               bytes, and no two free blocks may lie side by side unless
//               together they are too big for one length word (release
//               merges neighbours up to that size).
//   index file  block 0 (block size, check word, zero tail, the highest
//               block against the file length); every node reached from the
//               root (leaf marker at the right depth, counts, the key area,
//               slots in ascending order, key bytes packed in slot order,
//               byte-identical neighbours sharing one copy, key lengths);
//               neighbour links on every level and the header's first and
//               last leaf; each separator above every entry left of its
//               child and not above the child's first entry (made equal to
//               it, it stays behind when that entry is deleted); ascending
//               order along the whole leaf chain; the
//               free-block list; every block either in the tree or free.
//   contents    the index directory (names, numbers, key fields that are
//               fields of the data file); every free block described by
//               exactly one size key and one address key and no key
//               describing anything else; every live record in every stored
//               index exactly once, under the key its values give; no index
//               entry for an address that is not a live record.
//
// All reading is bounds-checked: a damaged file gives violations, never a
// crash.  Keys compare as the engine's trees order them: free-space keys
// (first bytes 0xFE and 0xFF) byte by byte, all others with ASCII letters
// folded to lower case; then the values as signed 32-bit numbers.
#include "dbtool/check_whole.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>


namespace {

// The engine's block size: the largest index-file block it can use and the
// size of its key buffer.
constexpr uint32_t engine_block_size = 512;
constexpr uint32_t max_key_length = engine_block_size - 28;
constexpr uint32_t max_tree_depth = 40;
// The largest slot a 16-bit length word can describe.
constexpr std::size_t max_slot = 32767;

bool read_whole(const std::string& path, std::string& data, std::string& error) {
  data.clear();
  if (!check_read_regular(path, data, error)) return false;
  return true;
}

uint16_t get_u16(const std::string& d, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}
int16_t get_i16(const std::string& d, std::size_t at) { return static_cast<int16_t>(get_u16(d, at)); }
uint32_t get_u32(const std::string& d, std::size_t at) {
  return static_cast<uint32_t>(get_u16(d, at)) | static_cast<uint32_t>(get_u16(d, at + 2)) << 16;
}

int fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int compare_keys(std::string_view a, std::string_view b) {
  bool bytewise = !a.empty() && !b.empty() && static_cast<unsigned char>(a[0]) >= 0xFE &&
                  static_cast<unsigned char>(b[0]) >= 0xFE;
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]);
    int y = static_cast<unsigned char>(b[i]);
    if (!bytewise) {
      x = fold(static_cast<unsigned char>(x));
      y = fold(static_cast<unsigned char>(y));
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

struct entry {
  std::string_view key;
  int32_t value = 0;
};

int compare_entries(const entry& a, const entry& b) {
  int c = compare_keys(a.key, b.key);
  if (c != 0) return c;
  if (a.value != b.value) return a.value < b.value ? -1 : 1;
  return 0;
}

bool equal_names(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A key as readable text: NUL as \0, other control and high bytes as \xHH.
std::string show_key(std::string_view key) {
  std::string s;
  for (unsigned char c : key) {
    char buf[8];
    if (c == 0) {
      s += "\\0";
    } else if (c < 32 || c >= 127 || c == '\\') {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

std::string show_entry(const entry& e) {
  return "(" + show_key(e.key) + ", " + std::to_string(e.value) + ")";
}

struct checker {
  check_result& out;
  explicit checker(check_result& r) : out(r) {}

  void problem(const std::string& line) {
    ++out.problem_count;
    if (out.problems.size() < check_problem_limit) out.problems.push_back(line);
  }
  static std::string blk(uint32_t b) { return "idx block " + std::to_string(b) + ": "; }
  static std::string rec(uint32_t a) { return "db record " + std::to_string(a) + ": "; }

  // ---- data file ----------------------------------------------------------
  std::string db;
  std::vector<std::string> field_names;
  struct record {
    uint32_t address;
    std::vector<std::string_view> values;
  };
  std::vector<record> records;
  std::map<uint32_t, uint32_t> free_blocks;  // address -> size
  bool db_ok = false;

  void check_data_file() {
    if (db.size() < 4) {
      problem("db header: the file is " + std::to_string(db.size()) + " bytes, shorter than its 4-byte header");
      return;
    }
    int32_t n = get_i16(db, 0);
    int32_t f = get_i16(db, 2);
    if (n < 0 || f < 0) {
      problem("db header: negative name-area size " + std::to_string(n) + " or field count " + std::to_string(f));
      return;
    }
    if (4u + static_cast<uint32_t>(n) > db.size()) {
      problem("db header: name area of " + std::to_string(n) + " bytes runs past the end of the file");
      return;
    }
    std::size_t at = 4, end = 4 + static_cast<std::size_t>(n);
    while (at < end) {
      std::size_t nul = db.find('\0', at);
      if (nul == std::string::npos || nul >= end) {
        problem("db header: the last field name in the name area has no NUL");
        break;
      }
      field_names.emplace_back(db, at, nul - at);
      at = nul + 1;
    }
    if (field_names.size() != static_cast<std::size_t>(f))
      problem("db header: field count " + std::to_string(f) + " but the name area holds " +
              std::to_string(field_names.size()) + " names");
    out.fields = static_cast<uint32_t>(f);
    db_ok = true;

    bool previous_free = false;
    uint32_t previous_address = 0;
    std::size_t address = end;
    while (address < db.size()) {
      if (check_progress) check_progress(address);
      uint32_t a = static_cast<uint32_t>(address);
      if (address + 2 > db.size()) {
        problem(rec(a) + "length word cut off by the end of the file");
        break;
      }
      int32_t l = get_i16(db, address);
      if (l == 0) {
        problem(rec(a) + "zero length word; the slots do not tile the file up to its end (" +
                std::to_string(db.size()) + " bytes)");
        break;
      }
      std::size_t len = static_cast<std::size_t>(l < 0 ? -l : l);
      if (address + 2 + len > db.size()) {
        problem(rec(a) + "slot of " + std::to_string(len) + " bytes runs past the end of the file (" +
                std::to_string(db.size()) + " bytes)");
        break;
      }
      if (l > 0) {
        record r{a, {}};
        std::size_t pos = address + 2, stop = address + 2 + len;
        for (int32_t i = 0; i < f; ++i) {
          std::size_t nul = db.find('\0', pos);
          if (nul == std::string::npos || nul >= stop) break;
          r.values.emplace_back(db.data() + pos, nul - pos);
          pos = nul + 1;
        }
        if (r.values.size() < static_cast<std::size_t>(f))
          problem(rec(a) + "holds only " + std::to_string(r.values.size()) + " of " + std::to_string(f) +
                  " field values");
        else if (stop - pos > 2)
          problem(rec(a) + std::to_string(stop - pos) + " unused bytes after the values (at most 2)");
        records.push_back(std::move(r));
        previous_free = false;
      } else {
        // Neighbouring free blocks are merged whenever the merged block's
        // size still fits a length word.
        if (previous_free && free_blocks[previous_address] + len + 2 <= max_slot)
          problem("db free block " + std::to_string(a) + ": follows free block " +
                  std::to_string(previous_address) + " without being merged with it");
        free_blocks[a] = static_cast<uint32_t>(len);
        previous_free = true;
      }
      previous_address = a;
      address += 2 + len;
    }
    out.records = static_cast<uint32_t>(records.size());
    out.free_blocks = static_cast<uint32_t>(free_blocks.size());
  }

  // ---- index file ---------------------------------------------------------
  std::string idx;
  uint32_t block_size = 0;
  uint32_t highest = 0;
  uint32_t blocks_in_file = 0;
  std::vector<uint8_t> owner;  // per block: 0 unseen, 1 tree, 2 free list
  struct node {
    uint32_t block = 0;
    bool leaf = false;
    uint32_t left = 0, right = 0;
    std::vector<entry> slots;
    std::vector<uint32_t> children;  // interior: leftmost, then one per slot
  };
  std::vector<std::vector<uint32_t>> levels;  // blocks per depth, left to right
  std::map<uint32_t, node> nodes;
  std::vector<uint32_t> leaf_chain;   // leaves in key order
  struct located {
    entry e;
    uint32_t block;
  };
  std::vector<located> all_entries;  // in leaf-chain order
  int32_t height = 0;

  bool block_in_range(uint32_t b) const { return b >= 1 && b <= highest && b < blocks_in_file; }

  // Parses and checks one node; false when it is too damaged to use.
  bool parse_node(uint32_t b, node& n) {
    std::size_t base = static_cast<std::size_t>(b) * block_size;
    n.block = b;
    uint32_t first = get_u32(idx, base);
    n.leaf = first == 0xFFFFFFFFu;
    n.left = get_u32(idx, base + 4);
    n.right = get_u32(idx, base + 8);
    int32_t count = get_i16(idx, base + 12);
    uint32_t kas = get_u16(idx, base + 14);
    uint32_t slot_size = n.leaf ? 8 : 12;
    if (count < 0) {
      problem(blk(b) + "entry count " + std::to_string(count));
      return false;
    }
    uint32_t slots_end = 16 + static_cast<uint32_t>(count) * slot_size;
    if (slots_end > block_size) {
      problem(blk(b) + std::to_string(count) + " slots do not fit in the block");
      return false;
    }
    if (kas > block_size || kas < slots_end) {
      problem(blk(b) + "key area start " + std::to_string(kas) + " outside " + std::to_string(slots_end) +
              ".." + std::to_string(block_size));
      return false;
    }
    if (!n.leaf) n.children.push_back(first);
    uint32_t prev_off = 0, prev_len = 0;
    for (int32_t i = 0; i < count; ++i) {
      std::size_t s = base + 16 + static_cast<std::size_t>(i) * slot_size;
      uint32_t off = get_u16(idx, s);
      uint32_t len = get_u16(idx, s + 2);
      int32_t value = static_cast<int32_t>(get_u32(idx, s + 4));
      std::string si = "slot " + std::to_string(i) + ": ";
      if (off < kas || off + len > block_size) {
        problem(blk(b) + si + "key bytes " + std::to_string(off) + ".." + std::to_string(off + len) +
                " lie outside the key area");
        return false;
      }
      if (len > max_key_length)
        problem(blk(b) + si + "key of " + std::to_string(len) + " bytes, longer than " +
                std::to_string(max_key_length));
      bool shared = i > 0 && off == prev_off;
      if (shared && len != prev_len)
        problem(blk(b) + si + "shares key bytes with slot " + std::to_string(i - 1) + " but has another length");
      uint32_t want = i == 0 ? kas : prev_off + prev_len;
      if (!shared && off != want)
        problem(blk(b) + si + "key at offset " + std::to_string(off) + ", packing in slot order puts it at " +
                std::to_string(want));
      entry e{std::string_view(idx.data() + base + off, len), value};
      if (i > 0) {
        const entry& p = n.slots.back();
        int c = compare_entries(p, e);
        if (c == 0)
          problem(blk(b) + si + "entry " + show_entry(e) + " repeats slot " + std::to_string(i - 1));
        else if (c > 0)
          problem(blk(b) + si + "entry " + show_entry(e) + " sorts before slot " + std::to_string(i - 1) + "'s " +
                  show_entry(p));
        // Equal neighbours share one copy of their bytes.  Keys equal only
        // when letter case is folded may be stored either way.
        if (!shared && p.key == e.key)
          problem(blk(b) + si + "key equal to slot " + std::to_string(i - 1) + "'s is stored twice, not shared");
      }
      n.slots.push_back(e);
      if (!n.leaf) n.children.push_back(get_u32(idx, s + 8));
      prev_off = off;
      prev_len = len;
    }
    if (count > 0 && prev_off + prev_len != block_size)
      problem(blk(b) + "the last key ends at " + std::to_string(prev_off + prev_len) + ", not at the block end");
    if (count == 0 && kas != block_size)
      problem(blk(b) + "no entries but key area start " + std::to_string(kas));
    if (count == 0 && n.leaf) problem(blk(b) + "empty leaf left in the tree");
    return true;
  }

  // The first and last entry of a subtree.
  struct span {
    std::optional<entry> first, last;
  };

  uint64_t walked_blocks = 0;  // for the progress line

  // Walks the subtree at b (depth d, 0 = root).
  span walk(uint32_t b, uint32_t d) {
    if (check_progress) check_progress(db.size() + ++walked_blocks * block_size);
    if (d >= max_tree_depth) {
      problem(blk(b) + "deeper than " + std::to_string(max_tree_depth) + " levels; walk stopped");
      return {};
    }
    node n;
    if (!parse_node(b, n)) return {};
    if (levels.size() <= d) levels.resize(d + 1);
    levels[d].push_back(b);
    int32_t leaf_depth = height - 1;
    if (n.leaf && static_cast<int32_t>(d) != leaf_depth)
      problem(blk(b) + "leaf at level " + std::to_string(d + 1) + " of a tree of height " + std::to_string(height));
    if (!n.leaf && static_cast<int32_t>(d) >= leaf_depth)
      problem(blk(b) + "interior node at level " + std::to_string(d + 1) + " of a tree of height " +
              std::to_string(height));
    span whole;
    if (n.leaf) {
      leaf_chain.push_back(b);
      for (const entry& e : n.slots) all_entries.push_back({e, b});
      if (!n.slots.empty()) whole = {n.slots.front(), n.slots.back()};
    } else {
      if (d == 0 && n.slots.empty()) problem(blk(b) + "root with one child and no separator");
      std::optional<entry> before;  // the last entry of the children so far
      for (std::size_t i = 0; i < n.children.size(); ++i) {
        uint32_t c = n.children[i];
        std::string which = i == 0 ? "leftmost child " : "child of slot " + std::to_string(i - 1) + " ";
        if (!block_in_range(c)) {
          problem(blk(b) + which + std::to_string(c) + " is not a block of the file");
          continue;
        }
        if (owner[c] != 0) {
          problem(blk(b) + which + std::to_string(c) + " is reached a second time");
          continue;
        }
        owner[c] = 1;
        span sub = walk(c, d + 1);
        if (i == 0) {
          whole.first = sub.first;
        } else {
          // A separator is made as a copy of its child's first entry.  A
          // delete of that entry leaves the separator as it was, which
          // still guides every search: it must stay above everything on
          // its left and not above the child's first entry.
          const entry& sep = n.slots[i - 1];
          std::string what = blk(b) + "separator " + std::to_string(i - 1) + " " + show_entry(sep);
          if (!sub.first)
            problem(what + " for child " + std::to_string(c) + ", whose subtree has no first entry");
          else if (compare_entries(sep, *sub.first) > 0)
            problem(what + " is above the first entry " + show_entry(*sub.first) + " of child " + std::to_string(c));
          if (before && compare_entries(*before, sep) >= 0)
            problem(what + " is not above the entry " + show_entry(*before) + " left of child " + std::to_string(c));
        }
        if (sub.last) before = sub.last;
        if (sub.first && !whole.first && i == 0) whole.first = sub.first;
      }
      whole.last = before;
    }
    nodes.emplace(b, std::move(n));
    return whole;
  }

  void check_links() {
    for (std::size_t d = 0; d < levels.size(); ++d) {
      const std::vector<uint32_t>& level = levels[d];
      for (std::size_t i = 0; i < level.size(); ++i) {
        const node& n = nodes.at(level[i]);
        uint32_t want_left = i == 0 ? 0 : level[i - 1];
        uint32_t want_right = i + 1 == level.size() ? 0 : level[i + 1];
        if (n.left != want_left)
          problem(blk(n.block) + "left neighbour " + std::to_string(n.left) + ", the level says " +
                  std::to_string(want_left));
        if (n.right != want_right)
          problem(blk(n.block) + "right neighbour " + std::to_string(n.right) + ", the level says " +
                  std::to_string(want_right));
      }
    }
    for (std::size_t i = 1; i < all_entries.size(); ++i) {
      const located& p = all_entries[i - 1];
      const located& e = all_entries[i];
      if (p.block != e.block && compare_entries(p.e, e.e) >= 0)
        problem(blk(e.block) + "first entry " + show_entry(e.e) + " does not sort after the last entry " +
                show_entry(p.e) + " of the leaf before it (" + std::to_string(p.block) + ")");
    }
  }

  void check_index_file(bool& usable) {
    usable = false;
    if (idx.size() < 26) {
      problem("idx block 0: the file is " + std::to_string(idx.size()) + " bytes, shorter than its header");
      return;
    }
    block_size = get_u16(idx, 0);
    uint16_t word = 0;
    for (std::size_t at = 0; at < 24; at += 2) word ^= get_u16(idx, at);
    if (word != get_u16(idx, 24)) {
      problem("idx block 0: check word " + std::to_string(get_u16(idx, 24)) + ", the header gives " +
              std::to_string(word));
      return;
    }
    if (block_size < 38) {
      problem("idx block 0: block size " + std::to_string(block_size) + " below 38");
      return;
    }
    if (block_size > engine_block_size)
      problem("idx block 0: block size " + std::to_string(block_size) + " larger than the engine's " +
              std::to_string(engine_block_size));
    uint32_t root = get_u32(idx, 2);
    highest = get_u32(idx, 6);
    uint32_t first_leaf = get_u32(idx, 10);
    uint32_t last_leaf = get_u32(idx, 14);
    uint32_t free_head = get_u32(idx, 18);
    height = get_i16(idx, 22);
    blocks_in_file = static_cast<uint32_t>(idx.size() / block_size);
    out.blocks = blocks_in_file;
    if (idx.size() % block_size != 0)
      problem("idx block 0: file length " + std::to_string(idx.size()) + " is not a whole number of " +
              std::to_string(block_size) + "-byte blocks");
    if (blocks_in_file == 0) {
      problem("idx block 0: the file does not hold a whole block 0");
      return;
    }
    if (static_cast<uint64_t>(highest) + 1 != blocks_in_file)
      problem("idx block 0: highest block " + std::to_string(highest) + " but the file holds " +
              std::to_string(blocks_in_file) + " blocks");
    for (std::size_t at = 26; at < block_size; ++at)
      if (idx[at] != 0) {
        problem("idx block 0: byte " + std::to_string(at) + " after the header is not zero");
        break;
      }
    // Sized by the file, never by the header's claim: every block looked at
    // is in range (block_in_range) first.
    owner.assign(blocks_in_file, 0);
    out.tree_height = height < 0 ? 0 : static_cast<uint32_t>(height);
    if (root == 0) {
      if (height != 0 || first_leaf != 0 || last_leaf != 0)
        problem("idx block 0: empty tree but height " + std::to_string(height) + ", first leaf " +
                std::to_string(first_leaf) + ", last leaf " + std::to_string(last_leaf));
    } else if (!block_in_range(root)) {
      problem("idx block 0: root " + std::to_string(root) + " is not a block of the file");
    } else {
      if (height <= 0) problem("idx block 0: height " + std::to_string(height) + " with root " + std::to_string(root));
      owner[root] = 1;
      walk(root, 0);
      check_links();
      uint32_t want_first = leaf_chain.empty() ? 0 : leaf_chain.front();
      uint32_t want_last = leaf_chain.empty() ? 0 : leaf_chain.back();
      if (first_leaf != want_first)
        problem("idx block 0: first leaf " + std::to_string(first_leaf) + ", the tree's is " + std::to_string(want_first));
      if (last_leaf != want_last)
        problem("idx block 0: last leaf " + std::to_string(last_leaf) + ", the tree's is " + std::to_string(want_last));
      if (height > 0 && levels.size() != static_cast<std::size_t>(height))
        problem("idx block 0: height " + std::to_string(height) + " but the tree has " +
                std::to_string(levels.size()) + " levels");
    }
    // The free-block list.
    uint32_t b = free_head;
    std::string from = "idx block 0: free list head ";
    while (b != 0) {
      if (!block_in_range(b)) {
        problem(from + std::to_string(b) + " is not a block of the file");
        break;
      }
      if (owner[b] != 0) {
        problem(from + std::to_string(b) + (owner[b] == 1 ? " is a block of the tree" : " is already on the free list"));
        break;
      }
      owner[b] = 2;
      std::size_t base = static_cast<std::size_t>(b) * block_size;
      if (get_u32(idx, base) != 0) problem(blk(b) + "on the free list but its first word is not 0");
      from = blk(b) + "next free block ";
      b = get_u32(idx, base + 4);
    }
    for (uint32_t i = 1; i < blocks_in_file && i <= highest; ++i)
      if (owner[i] == 0) problem(blk(i) + "neither in the tree nor on the free list");
    out.entries = static_cast<uint32_t>(all_entries.size());
    usable = true;
  }

  // ---- contents -----------------------------------------------------------
  struct index_info {
    std::string name;
    int32_t number = 0;
    std::vector<std::size_t> fields;
    uint32_t block = 0;
    bool checkable = true;  // false when its entry names an unknown field
  };

  void check_contents() {
    std::vector<index_info> indexes;
    std::map<int32_t, std::vector<located>> keys_of;          // index number -> its entries
    std::map<uint32_t, std::vector<located>> address_keys;    // free-block address -> keys
    std::map<std::pair<uint32_t, uint32_t>, std::vector<located>> size_keys;  // (size, address)
    bool physical = false;
    for (const located& l : all_entries) {
      std::string_view k = l.e.key;
      if (k.empty()) {
        problem(blk(l.block) + "entry with an empty key");
        continue;
      }
      unsigned char tag = static_cast<unsigned char>(k[0]);
      if (tag == 0) {
        index_info info;
        info.number = l.e.value;
        info.block = l.block;
        std::vector<std::string_view> parts;
        std::size_t at = 1;
        bool ended = true;
        while (at < k.size()) {
          std::size_t nul = k.find('\0', at);
          if (nul == std::string_view::npos) {
            ended = false;
            break;
          }
          parts.push_back(k.substr(at, nul - at));
          at = nul + 1;
        }
        if (!ended || parts.empty()) {
          problem(blk(l.block) + "directory entry " + show_key(k) + " is not a name and field names each ended by NUL");
          continue;
        }
        info.name = std::string(parts[0]);
        bool fields_ok = true;
        for (std::size_t i = 1; i < parts.size(); ++i) {
          std::size_t f = 0;
          while (f < field_names.size() && !equal_names(field_names[f], parts[i])) ++f;
          if (f == field_names.size()) {
            problem(blk(l.block) + "index \"" + info.name + "\" names \"" + std::string(parts[i]) +
                    "\", which is not a field of the data file");
            fields_ok = false;
          }
          info.fields.push_back(f);
        }
        if (equal_names(info.name, "Physical Index") && info.number == 0 && info.fields.empty()) {
          physical = true;
        } else if (info.number <= 0 || info.number >= 0xFE) {
          problem(blk(l.block) + "index \"" + info.name + "\" has number " + std::to_string(info.number) +
                  " (stored indexes are 1 to 253)");
          continue;
        }
        for (const index_info& other : indexes) {
          if (equal_names(other.name, info.name))
            problem(blk(l.block) + "index name \"" + info.name + "\" appears twice in the directory");
          if (other.number == info.number)
            problem(blk(l.block) + "indexes \"" + other.name + "\" and \"" + info.name + "\" share number " +
                    std::to_string(info.number));
        }
        info.checkable = fields_ok;
        indexes.push_back(info);
      } else if (tag == 0xFE) {
        if (k.size() != 5) {
          problem(blk(l.block) + "free-space address key " + show_key(k) + " is not 5 bytes");
          continue;
        }
        uint32_t a = static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 24 |
                     static_cast<uint32_t>(static_cast<uint8_t>(k[2])) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(k[3])) << 8 | static_cast<uint8_t>(k[4]);
        address_keys[a].push_back(l);
      } else if (tag == 0xFF) {
        if (k.size() != 3) {
          problem(blk(l.block) + "free-space size key " + show_key(k) + " is not 3 bytes");
          continue;
        }
        uint32_t s = static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 8 | static_cast<uint8_t>(k[2]);
        size_keys[{s, static_cast<uint32_t>(l.e.value)}].push_back(l);
      } else {
        keys_of[tag].push_back(l);
      }
    }
    out.indexes = static_cast<uint32_t>(indexes.size());
    if (!physical) problem("idx: the directory has no entry for the Physical Index");

    // Free space: each free block exactly one size key and one address key.
    for (const auto& [address, size] : free_blocks) {
      std::string fb = "db free block " + std::to_string(address) + ": ";
      auto a = address_keys.find(address);
      if (a == address_keys.end()) {
        problem(fb + "no address key in the free-space list");
      } else {
        if (a->second.size() > 1)
          problem(fb + std::to_string(a->second.size()) + " address keys in the free-space list");
        for (const located& l : a->second)
          if (static_cast<uint32_t>(l.e.value) != size)
            problem(fb + "address key (in idx block " + std::to_string(l.block) + ") gives size " +
                    std::to_string(l.e.value) + ", the block has " + std::to_string(size));
        address_keys.erase(a);
      }
      auto s = size_keys.find({size, address});
      if (s == size_keys.end()) {
        problem(fb + "no size key for " + std::to_string(size) + " bytes in the free-space list");
      } else {
        if (s->second.size() > 1) problem(fb + std::to_string(s->second.size()) + " size keys in the free-space list");
        size_keys.erase(s);
      }
    }
    for (const auto& [address, list] : address_keys)
      problem(blk(list.front().block) + "address key for " + std::to_string(address) +
              ", which is not a free block of the data file");
    for (const auto& [sa, list] : size_keys)
      problem(blk(list.front().block) + "size key for " + std::to_string(sa.first) + " bytes at " +
              std::to_string(sa.second) + ", which is not a free block of that size");

    // Every live record in every stored index exactly once, with its key.
    std::map<uint32_t, const record*> live;
    for (const record& r : records) live[r.address] = &r;
    for (const index_info& info : indexes) {
      if (info.number <= 0 || !info.checkable) {
        keys_of.erase(info.number);
        continue;
      }
      auto found = keys_of.find(info.number);
      std::vector<located> none;
      const std::vector<located>& keys = found == keys_of.end() ? none : found->second;
      std::map<uint32_t, std::vector<const located*>> by_address;
      for (const located& l : keys) {
        uint32_t a = static_cast<uint32_t>(l.e.value);
        if (!live.count(a))
          problem(blk(l.block) + "index \"" + info.name + "\" entry " + show_entry(l.e) +
                  " names no live record");
        else
          by_address[a].push_back(&l);
      }
      for (const record& r : records) {
        std::string want(1, static_cast<char>(info.number));
        for (std::size_t f : info.fields) {
          if (f >= r.values.size()) break;
          want.append(r.values[f]);
          want.push_back('\0');
        }
        auto it = by_address.find(r.address);
        std::string where = rec(r.address) + "index \"" + info.name + "\" ";
        if (it == by_address.end()) {
          problem(where + "has no entry for it (its key " + show_key(want) + ")");
          continue;
        }
        if (it->second.size() > 1)
          problem(where + "holds it " + std::to_string(it->second.size()) + " times");
        for (const located* l : it->second)
          if (compare_keys(l->e.key, want) != 0)
            problem(where + "holds it under " + show_key(l->e.key) + " (idx block " + std::to_string(l->block) +
                    "), its values give " + show_key(want));
      }
      if (found != keys_of.end()) keys_of.erase(found);
    }
    for (const auto& [number, list] : keys_of) {
      bool listed = false;
      for (const index_info& info : indexes)
        if (info.number == number) listed = true;
      if (!listed)
        problem(blk(list.front().block) + std::to_string(list.size()) + " keys of index number " +
                std::to_string(number) + ", which the directory does not list");
    }
  }
};

}  // namespace

bool check_files_whole(const std::string& db_file, const std::string& idx_file, check_result& out) {
  out = check_result{};
  checker c(out);
  std::string error;
  if (!read_whole(db_file, c.db, error)) {
    c.problem("db: " + error);
    return false;
  }
  c.check_data_file();
  if (!read_whole(idx_file, c.idx, error)) {
    c.problem("idx: " + error);
    return false;
  }
  bool usable = false;
  c.check_index_file(usable);
  if (usable && c.db_ok) c.check_contents();
  return out.problem_count == 0;
}

