// The consistency check on a small database built byte by byte here (so it
// does not depend on the engine): the sound files pass, and each kind of
// damage is reported on a line naming its block or record.  Random damage
// must never crash the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "korvel-db/check.h"
#include "dbtool/dbtool_support.h"
#include "dbtool/fixture.h"

namespace {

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
  EXPECT_EQ(r.records, 5u);
  EXPECT_EQ(r.free_blocks, 1u);
  EXPECT_EQ(r.indexes, 2u);
  EXPECT_EQ(r.tree_height, 2u);
  EXPECT_EQ(r.entries, 9u);
  // The record "B" is in the index under the bytes it shares with "b":
  // keys equal but for letter case share one copy, and that is sound.
  EXPECT_EQ(f.idx.find(std::string("\x01" "B", 2)), std::string::npos);
  // A separator left behind by the delete of its child's first entry is
  // still sound: it lies between the two children.
  put32(f.idx, 1 * B + 16 + 4, 10);
  EXPECT_EQ(run_check(f).problem_count, 0u) << joined(run_check(f));
}

TEST(check, EachKindOfDamageIsReportedWhereItIs) {
  struct damage {
    const char* what;
    std::function<void(fixture&)> apply;
    std::string expected;
  };
  auto node = [](uint32_t block, std::size_t at) { return block * B + at; };
  const std::vector<damage> table = {
      {"check word", [](fixture& f) { f.idx[24] ^= 1; }, "idx block 0: check word"},
      {"height", [](fixture& f) { put16(f.idx, 22, 3), seal_header(f.idx); }, "idx block 2: leaf at level 2 of a tree of height 3"},
      {"left link", [&](fixture& f) { put32(f.idx, node(3, 4), 0); }, "idx block 3: left neighbour 0, the level says 2"},
      {"right link", [&](fixture& f) { put32(f.idx, node(2, 8), 4); }, "idx block 2: right neighbour 4, the level says 3"},
      {"last leaf", [](fixture& f) { put32(f.idx, 14, 2), seal_header(f.idx); }, "idx block 0: last leaf 2, the tree's is 3"},
      {"separator above", [&](fixture& f) { put32(f.idx, node(1, 16 + 4), 99); }, "idx block 1: separator 0"},
      {"separator below", [&](fixture& f) { f.idx[node(1, B - 2)] = 'a', put32(f.idx, node(1, 16 + 4), 5); },
       "is not above the entry (\\x01a\\0, 9) left of child 3"},
      {"order", [&](fixture& f) { put32(f.idx, node(3, 16 + 8 + 4), 1); }, "idx block 3: slot 1: entry"},
      {"packing", [&](fixture& f) { put16(f.idx, node(2, 16), fixture_get16(f.idx, node(2, 16)) + 1u); },
       "idx block 2: slot 0: key at offset"},
      {"too many slots", [&](fixture& f) { put16(f.idx, node(2, 12), 70); }, "idx block 2: 70 slots do not fit"},
      {"unshared", [](fixture& f) { f = fixture(false); }, "is stored twice, not shared"},
      {"leaked block", [](fixture& f) { put32(f.idx, 18, 0), seal_header(f.idx); },
       "idx block 4: neither in the tree nor on the free list"},
      {"tree block freed", [](fixture& f) { put32(f.idx, 18, 3), seal_header(f.idx); }, "3 is a block of the tree"},
      {"short file", [](fixture& f) { f.idx.resize(4 * B); }, "idx block 0: highest block 4 but the file holds 4 blocks"},
      {"key of record", [](fixture& f) { f.db[f.address_of_c + 2] = 'd'; },
       "db record " + std::to_string(fixture().address_of_c) + ": index \"N\" holds it under \\x01c\\0"},
      // Every record once, and the index's count right, but two keys
      // swapped: the index's sums must not let it through.
      {"keys swapped", [](fixture& f) { std::swap(f.db[9 + 2], f.db[13 + 2]); },
       "db record 9: index \"N\" holds it under \\x01a\\0"},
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

}  // namespace
