// A small database built byte by byte, for the tests of the check and of
// the directory reader: they must not depend on the engine they judge.
//
// One field "name"; records a, b, a free block of 3 bytes, B, c, c; index "N"
// over name.  The index file: header, root (block 1), two leaves (2, 3) and
// one block on the free list (4).
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t B = 512;  // the fixture's block size

inline void put16(std::string& d, std::size_t at, uint32_t v) {
  d[at] = static_cast<char>(v & 0xFF);
  d[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void put32(std::string& d, std::size_t at, uint32_t v) {
  put16(d, at, v & 0xFFFF);
  put16(d, at + 2, v >> 16);
}
inline uint32_t fixture_get16(const std::string& d, std::size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
inline void seal_header(std::string& idx) {
  uint32_t w = 0;
  for (std::size_t at = 0; at < 24; at += 2) w ^= static_cast<uint8_t>(idx[at]) | static_cast<uint8_t>(idx[at + 1]) << 8;
  put16(idx, 24, w);
}

struct kv {
  std::string key;
  int32_t value;
};

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One node block; equal neighbouring keys share their bytes unless told not to.
inline std::string node_block(bool leaf, uint32_t leftmost, uint32_t left, uint32_t right, const std::vector<kv>& slots,
                       const std::vector<uint32_t>& children, bool share = true) {
  std::string b(B, '\0');
  put32(b, 0, leaf ? 0xFFFFFFFFu : leftmost);
  put32(b, 4, left);
  put32(b, 8, right);
  put16(b, 12, static_cast<uint32_t>(slots.size()));
  std::size_t slot_size = leaf ? 8 : 12;
  std::vector<bool> shared(slots.size(), false);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    shared[i] = share && i > 0 && lower(slots[i].key) == lower(slots[i - 1].key) &&
                slots[i].key.size() == slots[i - 1].key.size() && static_cast<uint8_t>(slots[i].key[0]) < 0xFE;
    if (!shared[i]) bytes += slots[i].key.size();
  }
  uint32_t at = B - static_cast<uint32_t>(bytes), prev = at;
  put16(b, 14, at);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::size_t s = 16 + i * slot_size;
    uint32_t off = shared[i] ? prev : at;
    if (!shared[i]) {
      std::memcpy(&b[off], slots[i].key.data(), slots[i].key.size());
      at += static_cast<uint32_t>(slots[i].key.size());
    }
    prev = off;
    put16(b, s, off);
    put16(b, s + 2, static_cast<uint32_t>(slots[i].key.size()));
    put32(b, s + 4, static_cast<uint32_t>(slots[i].value));
    if (!leaf) put32(b, s + 8, children[i]);
  }
  return b;
}

struct fixture {
  std::string db, idx;
  std::vector<kv> entries;  // sorted
  uint32_t address_of_B = 0, address_of_c = 0;

  explicit fixture(bool share = true, bool drop_c = false) {
    db = std::string("\x05\x00\x01\x00name\0", 9);
    std::vector<std::pair<std::string, uint32_t>> recs;
    uint32_t free_at = 0;
    auto add = [&](const std::string& v) {
      uint32_t a = static_cast<uint32_t>(db.size());
      db += std::string(1, static_cast<char>(v.size() + 1)) + '\0' + v + '\0';
      recs.push_back({v, a});
      return a;
    };
    add("a");
    add("b");
    free_at = static_cast<uint32_t>(db.size());
    db += std::string("\xFD\xFFxyz", 5);
    address_of_B = add("B");
    add("c");
    address_of_c = add("c");
    entries.push_back({std::string("\0N\0name\0", 8), 1});
    entries.push_back({std::string("\0Physical Index\0", 16), 0});
    for (auto& [v, a] : recs)
      if (!(drop_c && v == "c")) entries.push_back({std::string("\x01", 1) + v + '\0', static_cast<int32_t>(a)});
    entries.push_back({std::string("\xFE\0\0\0", 4) + static_cast<char>(free_at), 3});
    entries.push_back({std::string("\xFF\0\x03", 3), static_cast<int32_t>(free_at)});
    std::stable_sort(entries.begin() + 2, entries.end() - 2, [](const kv& x, const kv& y) {
      std::string a = lower(x.key), b = lower(y.key);
      return a != b ? a < b : x.value < y.value;
    });
    std::vector<kv> left(entries.begin(), entries.begin() + 3), right(entries.begin() + 3, entries.end());
    idx.assign(5 * B, '\0');
    put16(idx, 0, B);
    put32(idx, 2, 1);   // root
    put32(idx, 6, 4);   // highest block
    put32(idx, 10, 2);  // first leaf
    put32(idx, 14, 3);  // last leaf
    put32(idx, 18, 4);  // free list
    put16(idx, 22, 2);  // height
    seal_header(idx);
    idx.replace(1 * B, B, node_block(false, 2, 0, 0, {right.front()}, {3}));
    idx.replace(2 * B, B, node_block(true, 0, 0, 3, left, {}, share));
    idx.replace(3 * B, B, node_block(true, 0, 2, 0, right, {}, share));
  }
};


