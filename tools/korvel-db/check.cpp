// The consistency check of a database (see check.h).
//
// The check verifies, in this order:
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
// Memory stays bounded by the size of one level of the work, not by the
// files: the data file is read through a window, index blocks one at a
// time (one per level of the walk), and nothing holds all records or all
// index entries.  What is kept for the whole check: per index block its
// neighbour links and whose it is (tree or free list), the leaves in
// order, per index number the leaves that hold its keys, the addresses of
// the live records and the free blocks, and the free-space keys.  Each
// stored index is then checked on its own: a pass over the data file
// computes, per live record, a 64-bit hash of the key its values give
// (letters folded); a pass over that index's leaves counts each record's
// entries and compares their keys' hashes; only when something is wrong
// does a second pass over the data file write the problems, in record
// order, with the keys in full.  Before that, a first look at each index
// needs nothing per record: it compares the count of its entries, and two
// sums of prints of (address, key hash), with those of the live records
// (index_agrees); only an index that fails it gets the per-record hashes.
// So a sound check of a million records keeps about 4 bytes per record
// (the live addresses) and about 20 per index block, a check that finds
// an index wrong about 13 bytes more per record for that index, and both
// report the same problems in the same order as a check that held
// everything.
//
// All reading is bounds-checked: a damaged file gives violations, never a
// crash.  Keys compare as the engine's trees order them: free-space keys
// (first bytes 0xFE and 0xFF) byte by byte, all others with ASCII letters
// folded to lower case; then the values as signed 32-bit numbers.
#include "check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

void (*check_progress)(uint64_t bytes_done) = nullptr;

namespace {

// The engine's block size: the largest index-file block it can use and the
// size of its key buffer.
constexpr uint32_t engine_block_size = 512;
constexpr uint32_t max_key_length = engine_block_size - 28;
constexpr uint32_t max_tree_depth = 40;
// The largest slot a 16-bit length word can describe.
constexpr std::size_t max_slot = 32767;

uint16_t get_u16(const char* d) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[0]) | static_cast<uint8_t>(d[1]) << 8);
}
int16_t get_i16(const char* d) { return static_cast<int16_t>(get_u16(d)); }
uint32_t get_u32(const char* d) {
  return static_cast<uint32_t>(get_u16(d)) | static_cast<uint32_t>(get_u16(d + 2)) << 16;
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

// A hash of a key with letters folded: keys equal under compare_keys (for
// an index key, whose first byte is below 0xFE) hash alike.
uint64_t folded_hash(std::string_view k) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ k.size();
  for (unsigned char c : k) {
    h ^= static_cast<uint64_t>(fold(c));
    h *= 0x100000001B3ull;
    h ^= h >> 29;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

struct entry {
  std::string_view key;
  int32_t value = 0;
};

// An entry that owns its key bytes.
struct owned_entry {
  std::string key;
  int32_t value = 0;
  entry view() const { return {key, value}; }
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

// A regular file read by offset: through a window for the data file's
// records, by whole blocks for the index file.  A read that fails is
// remembered (error) and gives zeros.
struct file_reader {
  int fd = -1;
  uint64_t size = 0;
  std::string path, error;
  std::vector<char> window;
  uint64_t window_start = 0, window_length = 0;

  file_reader() = default;
  file_reader(const file_reader&) = delete;
  file_reader& operator=(const file_reader&) = delete;
  ~file_reader() {
    if (fd >= 0) close(fd);
  }

  // As check_read_regular: opened without blocking and looked at first.
  bool open_regular(const std::string& p, std::string& message) {
    path = p;
    fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      message = "cannot read " + p + ": " + std::strerror(errno);
      return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      message = "cannot read " + p + ": not a regular file";
      return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }

  bool read_exact(uint64_t offset, char* out, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
      ssize_t n = pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (error.empty())
          error = "cannot read " + path + ": " + (n < 0 ? std::strerror(errno) : "the file got shorter");
        std::memset(out + done, 0, length - done);
        return false;
      }
    }
    return true;
  }

  // The bytes [offset, offset + length), which must lie in the file.
  const char* at(uint64_t offset, std::size_t length) {
    if (offset < window_start || offset + length > window_start + window_length) {
      std::size_t want = std::max<std::size_t>(length, 1 << 20);
      if (offset + want > size) want = static_cast<std::size_t>(size - offset);
      if (window.size() < want) window.resize(want);
      window_start = offset;
      window_length = want;
      read_exact(offset, window.data(), want);
    }
    return window.data() + (offset - window_start);
  }
};

struct checker {
  check_result& out;
  explicit checker(check_result& r) : out(r) {}

  // Problems found again by a later pass over what an earlier one reported
  // are not counted twice.
  bool quiet = false;
  void problem(const std::string& line) {
    if (quiet) return;
    ++out.problem_count;
    if (out.problems.size() < check_problem_limit) out.problems.push_back(line);
  }
  // Whether a problem reported now would still be kept as a line.
  bool room() const { return out.problems.size() < check_problem_limit; }
  static std::string blk(uint32_t b) { return "idx block " + std::to_string(b) + ": "; }
  static std::string rec(uint32_t a) { return "db record " + std::to_string(a) + ": "; }

  // ---- data file ----------------------------------------------------------
  file_reader db;
  std::vector<std::string> field_names;
  int32_t field_count = 0;
  std::vector<uint32_t> live;  // the live records' addresses, ascending
  std::vector<std::pair<uint32_t, uint32_t>> free_blocks;  // (address, size), ascending
  bool db_ok = false;

  // The values of the live record at address a (as the first pass read
  // it), viewing the reader's window.
  void record_values(uint32_t a, std::vector<std::string_view>& values) {
    values.clear();
    std::size_t len = static_cast<std::size_t>(get_i16(db.at(a, 2)));
    const char* p = db.at(a, 2 + len) + 2;
    std::size_t pos = 0;
    for (int32_t i = 0; i < field_count; ++i) {
      const void* nul = std::memchr(p + pos, 0, len - pos);
      if (!nul) break;
      std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
      values.emplace_back(p + pos, end - pos);
      pos = end + 1;
    }
  }

  void check_data_file() {
    const uint64_t size = db.size;
    if (size < 4) {
      problem("db header: the file is " + std::to_string(size) + " bytes, shorter than its 4-byte header");
      return;
    }
    int32_t n = get_i16(db.at(0, 4));
    int32_t f = get_i16(db.at(0, 4) + 2);
    if (n < 0 || f < 0) {
      problem("db header: negative name-area size " + std::to_string(n) + " or field count " + std::to_string(f));
      return;
    }
    if (4u + static_cast<uint32_t>(n) > size) {
      problem("db header: name area of " + std::to_string(n) + " bytes runs past the end of the file");
      return;
    }
    std::size_t end = 4 + static_cast<std::size_t>(n);
    const char* names = db.at(0, end);
    std::size_t at = 4;
    while (at < end) {
      const void* nul = std::memchr(names + at, 0, end - at);
      if (!nul) {
        problem("db header: the last field name in the name area has no NUL");
        break;
      }
      std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nul) - names);
      field_names.emplace_back(names + at, stop - at);
      at = stop + 1;
    }
    if (field_names.size() != static_cast<std::size_t>(f))
      problem("db header: field count " + std::to_string(f) + " but the name area holds " +
              std::to_string(field_names.size()) + " names");
    out.fields = static_cast<uint32_t>(f);
    field_count = f;
    db_ok = true;

    // Room for as many live records as the file could hold (a slot is at
    // least its length word and one NUL per value), taken at once: pages
    // never written are never resident, and the list is never copied as
    // it grows, which at a million records held the old and the new array
    // at once.  (Without the room it grows as usual.)
    try {
      if (size > end) live.reserve(static_cast<std::size_t>((size - end) / (2 + std::max<int32_t>(f, 1))));
    } catch (const std::exception&) {
    }
    bool previous_free = false;
    uint32_t previous_address = 0;
    uint64_t address = end;
    while (address < size) {
      if (check_progress) check_progress(address);
      uint32_t a = static_cast<uint32_t>(address);
      if (address + 2 > size) {
        problem(rec(a) + "length word cut off by the end of the file");
        break;
      }
      int32_t l = get_i16(db.at(address, 2));
      if (l == 0) {
        problem(rec(a) + "zero length word; the slots do not tile the file up to its end (" +
                std::to_string(size) + " bytes)");
        break;
      }
      std::size_t len = static_cast<std::size_t>(l < 0 ? -l : l);
      if (address + 2 + len > size) {
        problem(rec(a) + "slot of " + std::to_string(len) + " bytes runs past the end of the file (" +
                std::to_string(size) + " bytes)");
        break;
      }
      if (l > 0) {
        const char* p = db.at(address, 2 + len) + 2;
        std::size_t pos = 0;
        int32_t values = 0;
        for (; values < f; ++values) {
          const void* nul = std::memchr(p + pos, 0, len - pos);
          if (!nul) break;
          pos = static_cast<std::size_t>(static_cast<const char*>(nul) - p) + 1;
        }
        if (values < f)
          problem(rec(a) + "holds only " + std::to_string(values) + " of " + std::to_string(f) +
                  " field values");
        else if (len - pos > 2)
          problem(rec(a) + std::to_string(len - pos) + " unused bytes after the values (at most 2)");
        live.push_back(a);
        previous_free = false;
      } else {
        // Neighbouring free blocks are merged whenever the merged block's
        // size still fits a length word.
        if (previous_free && free_blocks.back().second + len + 2 <= max_slot)
          problem("db free block " + std::to_string(a) + ": follows free block " +
                  std::to_string(previous_address) + " without being merged with it");
        free_blocks.push_back({a, static_cast<uint32_t>(len)});
        previous_free = true;
      }
      previous_address = a;
      address += 2 + len;
    }
    out.records = static_cast<uint32_t>(live.size());
    out.free_blocks = static_cast<uint32_t>(free_blocks.size());
  }

  // ---- index file ---------------------------------------------------------
  file_reader idx;
  uint32_t block_size = 0;
  uint32_t highest = 0;
  uint32_t blocks_in_file = 0;
  std::vector<uint8_t> owner;  // per block: 0 unseen, 1 tree, 2 free list
  std::vector<uint32_t> left_of, right_of;  // per block of the tree: its links
  struct node {
    uint32_t block = 0;
    bool leaf = false;
    uint32_t left = 0, right = 0;
    std::string bytes;  // the block
    std::vector<entry> slots;  // viewing bytes
    std::vector<uint32_t> children;  // interior: leftmost, then one per slot
  };
  std::vector<std::vector<uint32_t>> levels;  // blocks per depth, left to right
  std::vector<uint32_t> leaf_chain;   // leaves in key order
  int32_t height = 0;
  uint64_t entry_count = 0;

  bool block_in_range(uint32_t b) const { return b >= 1 && b <= highest && b < blocks_in_file; }

  // Parses and checks one node; false when it is too damaged to use.
  bool parse_node(uint32_t b, node& n) {
    n.bytes.resize(block_size);
    idx.read_exact(static_cast<uint64_t>(b) * block_size, n.bytes.data(), block_size);
    const char* d = n.bytes.data();
    n.slots.clear();
    n.children.clear();
    n.block = b;
    uint32_t first = get_u32(d);
    n.leaf = first == 0xFFFFFFFFu;
    n.left = get_u32(d + 4);
    n.right = get_u32(d + 8);
    int32_t count = get_i16(d + 12);
    uint32_t kas = get_u16(d + 14);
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
      const char* s = d + 16 + static_cast<std::size_t>(i) * slot_size;
      uint32_t off = get_u16(s);
      uint32_t len = get_u16(s + 2);
      int32_t value = static_cast<int32_t>(get_u32(s + 4));
      if (off < kas || off + len > block_size) {
        problem(blk(b) + "slot " + std::to_string(i) + ": key bytes " + std::to_string(off) + ".." +
                std::to_string(off + len) + " lie outside the key area");
        return false;
      }
      auto si = [i] { return "slot " + std::to_string(i) + ": "; };
      if (len > max_key_length)
        problem(blk(b) + si() + "key of " + std::to_string(len) + " bytes, longer than " +
                std::to_string(max_key_length));
      bool shared = i > 0 && off == prev_off;
      if (shared && len != prev_len)
        problem(blk(b) + si() + "shares key bytes with slot " + std::to_string(i - 1) + " but has another length");
      uint32_t want = i == 0 ? kas : prev_off + prev_len;
      if (!shared && off != want)
        problem(blk(b) + si() + "key at offset " + std::to_string(off) + ", packing in slot order puts it at " +
                std::to_string(want));
      entry e{std::string_view(d + off, len), value};
      if (i > 0) {
        const entry& p = n.slots.back();
        int c = compare_entries(p, e);
        if (c == 0)
          problem(blk(b) + si() + "entry " + show_entry(e) + " repeats slot " + std::to_string(i - 1));
        else if (c > 0)
          problem(blk(b) + si() + "entry " + show_entry(e) + " sorts before slot " + std::to_string(i - 1) +
                  "'s " + show_entry(p));
        // Equal neighbours share one copy of their bytes.  Keys equal only
        // when letter case is folded may be stored either way.
        if (!shared && p.key == e.key)
          problem(blk(b) + si() + "key equal to slot " + std::to_string(i - 1) + "'s is stored twice, not shared");
      }
      n.slots.push_back(e);
      if (!n.leaf) n.children.push_back(get_u32(s + 8));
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

  // A leaf of the chain read again (it parsed the first time, and its
  // problems were reported then).
  void reread_leaf(uint32_t b, node& n) {
    quiet = true;
    parse_node(b, n);
    quiet = false;
  }

  // The first and last entry of a subtree.
  struct span {
    std::optional<owned_entry> first, last;
  };
  static owned_entry own(const entry& e) { return {std::string(e.key), e.value}; }

  uint64_t walked_blocks = 0;  // for the progress line

  // Walks the subtree at b (depth d, 0 = root).
  span walk(uint32_t b, uint32_t d) {
    if (check_progress) check_progress(db.size + ++walked_blocks * block_size);
    if (d >= max_tree_depth) {
      problem(blk(b) + "deeper than " + std::to_string(max_tree_depth) + " levels; walk stopped");
      return {};
    }
    node n;
    if (!parse_node(b, n)) return {};
    if (levels.size() <= d) {
      levels.resize(d + 1);
      // (The leaf level, as the header gives it, holds nearly every block.)
      try {
        if (static_cast<int32_t>(d) == height - 1) levels[d].reserve(owner.size());
      } catch (const std::exception&) {
      }
    }
    levels[d].push_back(b);
    left_of[b] = n.left;
    right_of[b] = n.right;
    int32_t leaf_depth = height - 1;
    if (n.leaf && static_cast<int32_t>(d) != leaf_depth)
      problem(blk(b) + "leaf at level " + std::to_string(d + 1) + " of a tree of height " + std::to_string(height));
    if (!n.leaf && static_cast<int32_t>(d) >= leaf_depth)
      problem(blk(b) + "interior node at level " + std::to_string(d + 1) + " of a tree of height " +
              std::to_string(height));
    span whole;
    if (n.leaf) {
      leaf_chain.push_back(b);
      entry_count += n.slots.size();
      if (!n.slots.empty()) whole = {own(n.slots.front()), own(n.slots.back())};
    } else {
      if (d == 0 && n.slots.empty()) problem(blk(b) + "root with one child and no separator");
      std::optional<owned_entry> before;  // the last entry of the children so far
      for (std::size_t i = 0; i < n.children.size(); ++i) {
        uint32_t c = n.children[i];
        auto which = [&] { return i == 0 ? std::string("leftmost child ") : "child of slot " + std::to_string(i - 1) + " "; };
        if (!block_in_range(c)) {
          problem(blk(b) + which() + std::to_string(c) + " is not a block of the file");
          continue;
        }
        if (owner[c] != 0) {
          problem(blk(b) + which() + std::to_string(c) + " is reached a second time");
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
          auto what = [&] { return blk(b) + "separator " + std::to_string(i - 1) + " " + show_entry(sep); };
          if (!sub.first)
            problem(what() + " for child " + std::to_string(c) + ", whose subtree has no first entry");
          else if (compare_entries(sep, sub.first->view()) > 0)
            problem(what() + " is above the first entry " + show_entry(sub.first->view()) + " of child " +
                    std::to_string(c));
          if (before && compare_entries(before->view(), sep) >= 0)
            problem(what() + " is not above the entry " + show_entry(before->view()) + " left of child " +
                    std::to_string(c));
        }
        if (sub.last) before = std::move(sub.last);
        if (sub.first && !whole.first && i == 0) whole.first = sub.first;
      }
      whole.last = std::move(before);
    }
    return whole;
  }

  void check_links() {
    for (std::size_t d = 0; d < levels.size(); ++d) {
      const std::vector<uint32_t>& level = levels[d];
      for (std::size_t i = 0; i < level.size(); ++i) {
        uint32_t b = level[i];
        uint32_t want_left = i == 0 ? 0 : level[i - 1];
        uint32_t want_right = i + 1 == level.size() ? 0 : level[i + 1];
        if (left_of[b] != want_left)
          problem(blk(b) + "left neighbour " + std::to_string(left_of[b]) + ", the level says " +
                  std::to_string(want_left));
        if (right_of[b] != want_right)
          problem(blk(b) + "right neighbour " + std::to_string(right_of[b]) + ", the level says " +
                  std::to_string(want_right));
      }
    }
    // Along the chain: each leaf's first entry after the last entry before it.
    std::optional<owned_entry> last;
    uint32_t last_block = 0;
    node n;
    for (uint32_t b : leaf_chain) {
      reread_leaf(b, n);
      if (n.slots.empty()) continue;
      if (last && compare_entries(last->view(), n.slots.front()) >= 0)
        problem(blk(b) + "first entry " + show_entry(n.slots.front()) + " does not sort after the last entry " +
                show_entry(last->view()) + " of the leaf before it (" + std::to_string(last_block) + ")");
      last = own(n.slots.back());
      last_block = b;
    }
  }

  void check_index_file(bool& usable) {
    usable = false;
    const uint64_t size = idx.size;
    if (size < 26) {
      problem("idx block 0: the file is " + std::to_string(size) + " bytes, shorter than its header");
      return;
    }
    char head[26];
    idx.read_exact(0, head, 26);
    block_size = get_u16(head);
    uint16_t word = 0;
    for (std::size_t at = 0; at < 24; at += 2) word ^= get_u16(head + at);
    if (word != get_u16(head + 24)) {
      problem("idx block 0: check word " + std::to_string(get_u16(head + 24)) + ", the header gives " +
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
    uint32_t root = get_u32(head + 2);
    highest = get_u32(head + 6);
    uint32_t first_leaf = get_u32(head + 10);
    uint32_t last_leaf = get_u32(head + 14);
    uint32_t free_head = get_u32(head + 18);
    height = get_i16(head + 22);
    blocks_in_file = static_cast<uint32_t>(size / block_size);
    out.blocks = blocks_in_file;
    if (size % block_size != 0)
      problem("idx block 0: file length " + std::to_string(size) + " is not a whole number of " +
              std::to_string(block_size) + "-byte blocks");
    if (blocks_in_file == 0) {
      problem("idx block 0: the file does not hold a whole block 0");
      return;
    }
    if (static_cast<uint64_t>(highest) + 1 != blocks_in_file)
      problem("idx block 0: highest block " + std::to_string(highest) + " but the file holds " +
              std::to_string(blocks_in_file) + " blocks");
    {
      std::string block0(block_size, '\0');
      idx.read_exact(0, block0.data(), block_size);
      for (std::size_t at = 26; at < block_size; ++at)
        if (block0[at] != 0) {
          problem("idx block 0: byte " + std::to_string(at) + " after the header is not zero");
          break;
        }
    }
    // Sized by the file, never by the header's claim: every block looked at
    // is in range (block_in_range) first.
    owner.assign(blocks_in_file, 0);
    left_of.assign(blocks_in_file, 0);
    right_of.assign(blocks_in_file, 0);
    // (As for the live records: room at once, resident only where used.)
    try {
      leaf_chain.reserve(blocks_in_file);
    } catch (const std::exception&) {
    }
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
      char words[8];
      idx.read_exact(static_cast<uint64_t>(b) * block_size, words, 8);
      if (get_u32(words) != 0) problem(blk(b) + "on the free list but its first word is not 0");
      from = blk(b) + "next free block ";
      b = get_u32(words + 4);
    }
    for (uint32_t i = 1; i < blocks_in_file && i <= highest; ++i)
      if (owner[i] == 0) problem(blk(i) + "neither in the tree nor on the free list");
    out.entries = static_cast<uint32_t>(entry_count);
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
  // A free-space key: what it describes, the value stored with it, its
  // block, and its place in the leaf order (so that sorting keeps that
  // order among equal keys).
  struct free_key {
    uint32_t a, b;  // address keys: (address, 0); size keys: (size, address)
    int32_t value;
    uint32_t block;
    uint64_t order;
  };

  // Calls f(entry, block) for every entry of the leaves in `leaves` (block
  // numbers, in chain order).
  template <class F>
  void each_entry(const std::vector<uint32_t>& leaves, F f) {
    node n;
    for (uint32_t b : leaves) {
      reread_leaf(b, n);
      for (const entry& e : n.slots) f(e, b);
    }
  }

  void check_contents() {
    std::vector<index_info> indexes;
    std::vector<free_key> address_keys, size_keys;
    // Per index number (first key byte 1 to 253): how many keys, the block
    // of the first, and the leaves (in chain order) that hold any.
    uint64_t tag_count[256] = {};
    uint32_t tag_first_block[256] = {};
    std::vector<uint32_t> tag_leaves[256];
    bool physical = false;
    uint64_t order = 0;
    each_entry(leaf_chain, [&](const entry& e, uint32_t block) {
      std::string_view k = e.key;
      order++;
      if (k.empty()) {
        problem(blk(block) + "entry with an empty key");
        return;
      }
      unsigned char tag = static_cast<unsigned char>(k[0]);
      if (tag == 0) {
        index_info info;
        info.number = e.value;
        info.block = block;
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
          problem(blk(block) + "directory entry " + show_key(k) + " is not a name and field names each ended by NUL");
          return;
        }
        info.name = std::string(parts[0]);
        bool fields_ok = true;
        for (std::size_t i = 1; i < parts.size(); ++i) {
          std::size_t f = 0;
          while (f < field_names.size() && !equal_names(field_names[f], parts[i])) ++f;
          if (f == field_names.size()) {
            problem(blk(block) + "index \"" + info.name + "\" names \"" + std::string(parts[i]) +
                    "\", which is not a field of the data file");
            fields_ok = false;
          }
          info.fields.push_back(f);
        }
        if (equal_names(info.name, "Physical Index") && info.number == 0 && info.fields.empty()) {
          physical = true;
        } else if (info.number <= 0 || info.number >= 0xFE) {
          problem(blk(block) + "index \"" + info.name + "\" has number " + std::to_string(info.number) +
                  " (stored indexes are 1 to 253)");
          return;
        }
        for (const index_info& other : indexes) {
          if (equal_names(other.name, info.name))
            problem(blk(block) + "index name \"" + info.name + "\" appears twice in the directory");
          if (other.number == info.number)
            problem(blk(block) + "indexes \"" + other.name + "\" and \"" + info.name + "\" share number " +
                    std::to_string(info.number));
        }
        info.checkable = fields_ok;
        indexes.push_back(info);
      } else if (tag == 0xFE) {
        if (k.size() != 5) {
          problem(blk(block) + "free-space address key " + show_key(k) + " is not 5 bytes");
          return;
        }
        uint32_t a = static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 24 |
                     static_cast<uint32_t>(static_cast<uint8_t>(k[2])) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(k[3])) << 8 | static_cast<uint8_t>(k[4]);
        address_keys.push_back({a, 0, e.value, block, order});
      } else if (tag == 0xFF) {
        if (k.size() != 3) {
          problem(blk(block) + "free-space size key " + show_key(k) + " is not 3 bytes");
          return;
        }
        uint32_t s = static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 8 | static_cast<uint8_t>(k[2]);
        size_keys.push_back({s, static_cast<uint32_t>(e.value), e.value, block, order});
      } else {
        if (tag_count[tag]++ == 0) tag_first_block[tag] = block;
        if (tag_leaves[tag].empty() || tag_leaves[tag].back() != block) tag_leaves[tag].push_back(block);
      }
    });
    out.indexes = static_cast<uint32_t>(indexes.size());
    if (!physical) problem("idx: the directory has no entry for the Physical Index");

    // Free space: each free block exactly one size key and one address key.
    auto by_key = [](const free_key& x, const free_key& y) {
      return x.a != y.a ? x.a < y.a : (x.b != y.b ? x.b < y.b : x.order < y.order);
    };
    std::sort(address_keys.begin(), address_keys.end(), by_key);
    std::sort(size_keys.begin(), size_keys.end(), by_key);
    std::vector<bool> address_used(address_keys.size()), size_used(size_keys.size());
    auto range = [&](std::vector<free_key>& keys, uint32_t a, uint32_t b) {
      free_key probe{a, b, 0, 0, 0};
      auto lo = std::lower_bound(keys.begin(), keys.end(), probe, by_key);
      auto hi = lo;
      while (hi != keys.end() && hi->a == a && hi->b == b) ++hi;
      return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(lo - keys.begin()),
                                                 static_cast<std::size_t>(hi - keys.begin()));
    };
    for (const auto& [address, size] : free_blocks) {
      std::string fb = "db free block " + std::to_string(address) + ": ";
      auto [alo, ahi] = range(address_keys, address, 0);
      if (alo == ahi) {
        problem(fb + "no address key in the free-space list");
      } else if (!address_used[alo]) {
        if (ahi - alo > 1) problem(fb + std::to_string(ahi - alo) + " address keys in the free-space list");
        for (std::size_t i = alo; i < ahi; ++i)
          if (static_cast<uint32_t>(address_keys[i].value) != size)
            problem(fb + "address key (in idx block " + std::to_string(address_keys[i].block) + ") gives size " +
                    std::to_string(address_keys[i].value) + ", the block has " + std::to_string(size));
        for (std::size_t i = alo; i < ahi; ++i) address_used[i] = true;
      } else {
        problem(fb + "no address key in the free-space list");
      }
      auto [slo, shi] = range(size_keys, size, address);
      if (slo == shi || size_used[slo]) {
        problem(fb + "no size key for " + std::to_string(size) + " bytes in the free-space list");
      } else {
        if (shi - slo > 1) problem(fb + std::to_string(shi - slo) + " size keys in the free-space list");
        for (std::size_t i = slo; i < shi; ++i) size_used[i] = true;
      }
    }
    for (std::size_t i = 0; i < address_keys.size(); ++i)
      if (!address_used[i] && (i == 0 || address_keys[i - 1].a != address_keys[i].a))
        problem(blk(address_keys[i].block) + "address key for " + std::to_string(address_keys[i].a) +
                ", which is not a free block of the data file");
    for (std::size_t i = 0; i < size_keys.size(); ++i)
      if (!size_used[i] && (i == 0 || size_keys[i - 1].a != size_keys[i].a || size_keys[i - 1].b != size_keys[i].b))
        problem(blk(size_keys[i].block) + "size key for " + std::to_string(size_keys[i].a) + " bytes at " +
                std::to_string(size_keys[i].b) + ", which is not a free block of that size");

    // Every live record in every stored index exactly once, with its key.
    bool erased[256] = {};
    for (const index_info& info : indexes) {
      if (info.number <= 0 || !info.checkable) {
        if (info.number > 0 && info.number < 256) erased[info.number] = true;
        continue;
      }
      bool found = info.number < 256 && tag_count[info.number] > 0 && !erased[info.number];
      static const std::vector<uint32_t> none;
      check_index(info, found ? tag_leaves[info.number] : none);
      if (found) erased[info.number] = true;
    }
    for (int number = 1; number < 256; ++number) {
      if (tag_count[number] == 0 || erased[number]) continue;
      bool listed = false;
      for (const index_info& info : indexes)
        if (info.number == number) listed = true;
      if (!listed)
        problem(blk(tag_first_block[number]) + std::to_string(tag_count[number]) + " keys of index number " +
                std::to_string(number) + ", which the directory does not list");
    }
  }

  // The key the values of a record give for an index.
  static void key_of(const index_info& info, const std::vector<std::string_view>& values, std::string& want) {
    want.assign(1, static_cast<char>(info.number));
    for (std::size_t f : info.fields) {
      if (f >= values.size()) break;
      want.append(values[f]);
      want.push_back('\0');
    }
  }

  // An entry's print: the record's address and its key's hash, mixed.
  static uint64_t entry_print(uint32_t address, uint64_t key_hash, uint64_t seed) {
    uint64_t x = key_hash ^ (static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull + seed);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }

  // Whether a stored index holds every live record exactly once under the
  // key its values give, and nothing else, told without memory per record:
  // the index has as many entries as there are live records, each names a
  // live record, and two sums of the entries' prints (with two seeds, 128
  // bits) equal those of the records' wanted keys -- the two multisets of
  // (address, key hash) are then the same, as surely as comparing the
  // 64-bit hashes one by one told it.  When they differ, check_index
  // finds the problems in full.
  bool index_agrees(const index_info& info, const std::vector<uint32_t>& leaves) {
    const unsigned char tag = static_cast<unsigned char>(info.number);
    constexpr uint64_t seed_1 = 0x2545F4914F6CDD1Dull, seed_2 = 0x61C8864680B583EBull;
    uint64_t want_1 = 0, want_2 = 0, have_1 = 0, have_2 = 0, entries = 0;
    std::vector<std::string_view> values;
    std::string want;
    for (uint32_t a : live) {
      record_values(a, values);
      key_of(info, values, want);
      const uint64_t h = folded_hash(want);
      want_1 += entry_print(a, h, seed_1);
      want_2 += entry_print(a, h, seed_2);
    }
    bool stray = false;
    each_entry(leaves, [&](const entry& e, uint32_t) {
      if (stray || e.key.empty() || static_cast<unsigned char>(e.key[0]) != tag) return;
      const uint32_t a = static_cast<uint32_t>(e.value);
      if (!std::binary_search(live.begin(), live.end(), a)) {
        stray = true;
        return;
      }
      entries++;
      const uint64_t h = folded_hash(e.key);
      have_1 += entry_print(a, h, seed_1);
      have_2 += entry_print(a, h, seed_2);
    });
    return !stray && entries == live.size() && want_1 == have_1 && want_2 == have_2;
  }

  // One stored index against the live records: its keys in leaf order
  // (the leaves that hold keys with its number).
  void check_index(const index_info& info, const std::vector<uint32_t>& leaves) {
    if (index_agrees(info, leaves)) return;
    const std::size_t n = live.size();
    const unsigned char tag = static_cast<unsigned char>(info.number);
    // The key each live record should have, as a hash.
    std::vector<uint64_t> want_hash(n);
    std::vector<std::string_view> values;
    std::string want;
    for (std::size_t i = 0; i < n; ++i) {
      record_values(live[i], values);
      key_of(info, values, want);
      want_hash[i] = folded_hash(want);
    }
    // The index's entries: per record how many (255 and more counted on
    // the side), the entries whose key differs from the record's (the
    // first ones by record and leaf order, as many as could still be
    // written out; all of them counted).
    std::vector<uint8_t> count(n, 0);
    std::unordered_map<std::size_t, uint64_t> many;
    struct wrong {
      std::size_t record;
      uint64_t order;
      owned_entry e;
      uint32_t block;
    };
    auto earlier = [](const wrong& x, const wrong& y) {
      return x.record != y.record ? x.record < y.record : x.order < y.order;
    };
    std::vector<wrong> wrongs;  // a heap, latest on top
    uint64_t wrong_count = 0, order = 0;
    each_entry(leaves, [&](const entry& e, uint32_t block) {
      if (e.key.empty() || static_cast<unsigned char>(e.key[0]) != tag) return;
      order++;
      uint32_t a = static_cast<uint32_t>(e.value);
      auto it = std::lower_bound(live.begin(), live.end(), a);
      if (it == live.end() || *it != a) {
        problem(blk(block) + "index \"" + info.name + "\" entry " + show_entry(e) + " names no live record");
        return;
      }
      std::size_t i = static_cast<std::size_t>(it - live.begin());
      if (count[i] == 255) many[i]++;
      else count[i]++;
      if (folded_hash(e.key) == want_hash[i]) return;
      wrong_count++;
      std::size_t keep = check_problem_limit - std::min(out.problems.size(), check_problem_limit);
      wrong w{i, order, own(e), block};
      if (wrongs.size() < keep) {
        wrongs.push_back(std::move(w));
        std::push_heap(wrongs.begin(), wrongs.end(), earlier);
      } else if (!wrongs.empty() && earlier(w, wrongs.front())) {
        std::pop_heap(wrongs.begin(), wrongs.end(), earlier);
        wrongs.back() = std::move(w);
        std::push_heap(wrongs.begin(), wrongs.end(), earlier);
      }
    });
    bool all_once = wrong_count == 0 && many.empty() &&
                    std::all_of(count.begin(), count.end(), [](uint8_t c) { return c == 1; });
    if (all_once) return;
    // The problems, in record order.
    std::sort(wrongs.begin(), wrongs.end(), earlier);
    std::size_t next_wrong = 0;
    uint64_t written_wrongs = 0;
    for (std::size_t i = 0; i < n; ++i) {
      uint64_t c = count[i] + (count[i] == 255 ? many[i] : 0);
      bool listed_wrong = next_wrong < wrongs.size() && wrongs[next_wrong].record == i;
      if (c == 1 && !listed_wrong) continue;
      std::string where = rec(live[i]) + "index \"" + info.name + "\" ";
      if (c == 0) {
        if (room()) {
          record_values(live[i], values);
          key_of(info, values, want);
          problem(where + "has no entry for it (its key " + show_key(want) + ")");
        } else {
          problem(where);
        }
        continue;
      }
      if (c > 1) problem(where + "holds it " + std::to_string(c) + " times");
      if (listed_wrong) {
        record_values(live[i], values);
        key_of(info, values, want);
      }
      for (; next_wrong < wrongs.size() && wrongs[next_wrong].record == i; ++next_wrong) {
        const wrong& w = wrongs[next_wrong];
        problem(where + "holds it under " + show_key(w.e.key) + " (idx block " + std::to_string(w.block) +
                "), its values give " + show_key(want));
        written_wrongs++;
      }
    }
    // The rest lie past the problems kept as lines: counted only.
    out.problem_count += wrong_count - written_wrongs;
  }
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

bool check_locate(const std::string& path, std::string& db_file, std::string& idx_file, std::string& error) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  std::string want_db = upper(base) + ".DB";
  std::string want_idx = upper(base) + ".IDX";
  std::string prefix = dir == "/" ? "/" : dir + "/";
  db_file = prefix + want_db;
  idx_file = prefix + want_idx;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) {
    error = "cannot read the directory " + dir + ": " + std::strerror(errno);
    return false;
  }
  bool db_exact = false, idx_exact = false;
  while (dirent* e = readdir(d.get())) {
    std::string name = e->d_name;
    std::string up = upper(name);
    // An exact match wins over one that differs only in case.
    if (up == want_db && !db_exact) {
      db_file = prefix + name;
      db_exact = name == want_db;
    }
    if (up == want_idx && !idx_exact) {
      idx_file = prefix + name;
      idx_exact = name == want_idx;
    }
  }
  return true;
}

bool check_read_regular(const std::string& path, std::string& data, std::string& error) {
  // Opened without blocking and looked at before anything is read: a FIFO
  // or a device would block the open or never end.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  data.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

bool check_files(const std::string& db_file, const std::string& idx_file, check_result& out) {
  out = check_result{};
  checker c(out);
  std::string error;
  if (!c.db.open_regular(db_file, error)) {
    c.problem("db: " + error);
    return false;
  }
  c.check_data_file();
  if (!c.idx.open_regular(idx_file, error)) {
    c.problem("idx: " + error);
    return false;
  }
  bool usable = false;
  c.check_index_file(usable);
  if (usable && c.db_ok) c.check_contents();
  // A read that failed part-way (the files are locked, so only the device
  // can make one fail).
  if (!c.db.error.empty()) c.problem("db: " + c.db.error);
  if (!c.idx.error.empty()) c.problem("idx: " + c.idx.error);
  return out.problem_count == 0;
}

std::string check_summary(const check_result& r) {
  return std::to_string(r.problem_count) + " problems; " + std::to_string(r.fields) + " fields, " +
         std::to_string(r.records) + " records, " + std::to_string(r.free_blocks) + " free blocks, " +
         std::to_string(r.indexes) + " indexes, " + std::to_string(r.entries) + " index entries, height " +
         std::to_string(r.tree_height) + ", " + std::to_string(r.blocks) + " blocks";
}
