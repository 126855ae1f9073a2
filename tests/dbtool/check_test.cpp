// The consistency check on a small database built byte by byte here (so it
// does not depend on the engine): the sound files pass, and each kind of
// damage is reported on a line naming its block or record.  Random damage
// must never crash the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "../../tools/korvel-db/check.cpp"
#include "../../tools/korvel-db/directory.cpp"
#include "dbtool/dbtool_support.h"

namespace {

constexpr uint32_t B = 512;

void put16(std::string& d, std::size_t at, uint32_t v) {
  d[at] = static_cast<char>(v & 0xFF);
  d[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& d, std::size_t at, uint32_t v) {
  put16(d, at, v & 0xFFFF);
  put16(d, at + 2, v >> 16);
}
void seal_header(std::string& idx) {
  uint32_t w = 0;
  for (std::size_t at = 0; at < 24; at += 2) w ^= static_cast<uint8_t>(idx[at]) | static_cast<uint8_t>(idx[at + 1]) << 8;
  put16(idx, 24, w);
}

struct kv {
  std::string key;
  int32_t value;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One node block; equal neighbouring keys share their bytes unless told not to.
std::string node_block(bool leaf, uint32_t leftmost, uint32_t left, uint32_t right, const std::vector<kv>& slots,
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

// The fixture: one field "name", records a, b, a free block of 3, B, c;
// index "N" over name.  Index file: header, root (1), two leaves (2, 3),
// one block on the free list (4).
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

check_result run_check(const fixture& f) {
  scratch_dir dir;
  spit(dir / "T.DB", f.db);
  spit(dir / "T.IDX", f.idx);
  check_result r;
  check_files(dir / "T.DB", dir / "T.IDX", r);
  return r;
}

std::string joined(const check_result& r) {
  std::string s;
  for (const std::string& p : r.problems) s += p + "\n";
  return s;
}

TEST(check, SoundFilesPass) {
  fixture f;
  check_result r = run_check(f);
  EXPECT_EQ(r.problem_count, 0u) << joined(r);
  EXPECT_EQ(r.records, 4u);
  EXPECT_EQ(r.free_blocks, 1u);
  EXPECT_EQ(r.indexes, 2u);
  EXPECT_EQ(r.tree_height, 2u);
  EXPECT_EQ(r.entries, 8u);
  // The record "B" is in the index under the bytes it shares with "b":
  // keys equal but for letter case share one copy, and that is sound.
  EXPECT_EQ(f.idx.find(std::string("\x01" "B", 2)), std::string::npos);
}

TEST(check, EachKindOfDamageIsReportedWhereItIs) {
  struct damage {
    const char* what;
    std::function<void(fixture&)> apply;
    std::string expected;
  };
  auto node = [](fixture& f, uint32_t block, std::size_t at) { return block * B + at; };
  const std::vector<damage> table = {
      {"check word", [](fixture& f) { f.idx[24] ^= 1; }, "idx block 0: check word"},
      {"height", [](fixture& f) { put16(f.idx, 22, 3), seal_header(f.idx); }, "idx block 2: leaf at level 2 of a tree of height 3"},
      {"left link", [&](fixture& f) { put32(f.idx, node(f, 3, 4), 0); }, "idx block 3: left neighbour 0, the level says 2"},
      {"right link", [&](fixture& f) { put32(f.idx, node(f, 2, 8), 4); }, "idx block 2: right neighbour 4, the level says 3"},
      {"last leaf", [](fixture& f) { put32(f.idx, 14, 2), seal_header(f.idx); }, "idx block 0: last leaf 2, the tree's is 3"},
      {"separator", [&](fixture& f) { put32(f.idx, node(f, 1, 16 + 4), 99); }, "idx block 1: separator 0"},
      {"order", [&](fixture& f) { put32(f.idx, node(f, 3, 16 + 8 + 4), 1); }, "idx block 3: slot 1: entry"},
      {"packing", [&](fixture& f) { put16(f.idx, node(f, 2, 16), static_cast<uint8_t>(f.idx[node(f, 2, 16)]) + 1); },
       "idx block 2: slot 0: key at offset"},
      {"too many slots", [&](fixture& f) { put16(f.idx, node(f, 2, 12), 70); }, "idx block 2: 70 slots do not fit"},
      {"unshared", [](fixture& f) { f = fixture(false); }, "is stored twice, not shared"},
      {"leaked block", [](fixture& f) { put32(f.idx, 18, 0), seal_header(f.idx); },
       "idx block 4: neither in the tree nor on the free list"},
      {"tree block freed", [](fixture& f) { put32(f.idx, 18, 3), seal_header(f.idx); }, "3 is a block of the tree"},
      {"short file", [](fixture& f) { f.idx.resize(4 * B); }, "idx block 0: highest block 4 but the file holds 4 blocks"},
      {"key of record", [](fixture& f) { f.db[f.address_of_c + 2] = 'd'; },
       "db record " + std::to_string(fixture().address_of_c) + ": index \"N\" holds it under \\x01c\\0"},
      {"missing entry", [](fixture& f) { f = fixture(true, true); },
       "db record " + std::to_string(fixture().address_of_c) + ": index \"N\" has no entry"},
      {"record freed", [](fixture& f) { put16(f.db, f.address_of_B, 0x10000 - 2); },
       "db free block " + std::to_string(fixture().address_of_B) + ": no address key"},
      {"slot overrun", [](fixture& f) { put16(f.db, f.address_of_c, 9); }, "runs past the end of the file"},
      {"too few values", [](fixture& f) { put16(f.db, 2, 2); }, "holds only 1 of 2 field values"},
      {"slack", [](fixture& f) { f.db += std::string("\x05\x00q\0\0\0\0", 7); }, "3 unused bytes after the values"},
      {"zero length", [](fixture& f) { f.db += std::string("\0\0", 2); }, "zero length word"},
  };
  for (const damage& d : table) {
    fixture f;
    d.apply(f);
    check_result r = run_check(f);
    EXPECT_GT(r.problem_count, 0u) << d.what;
    EXPECT_NE(joined(r).find(d.expected), std::string::npos) << d.what << ":\n" << joined(r);
  }
}

TEST(check, RandomDamageNeverCrashes) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; ++round) {
    fixture f;
    std::string& target = round % 3 == 0 ? f.db : f.idx;
    int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) target[rng() % target.size()] = static_cast<char>(rng());
    if (round % 17 == 0) target.resize(rng() % target.size());
    check_result r = run_check(f);
    EXPECT_LE(r.problems.size(), check_problem_limit);
  }
}

TEST(directory, ReadsNumbersAndKeyFieldsEvenWithABrokenHeader) {
  fixture f;
  f.idx[24] ^= 1;
  scratch_dir dir;
  spit(dir / "T.IDX", f.idx);
  std::vector<directory_entry> entries;
  std::string error;
  ASSERT_TRUE(directory_read(dir / "T.IDX", entries, error));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Physical Index");
  EXPECT_EQ(entries[0].number, 0);
  EXPECT_EQ(entries[1].name, "N");
  EXPECT_EQ(entries[1].number, 1);
  EXPECT_EQ(entries[1].fields, std::vector<std::string>{"name"});
}

}  // namespace
