// The bounded checker of korvel-db check against the whole-file checker it
// replaced (check_whole.cpp): on sound files and on thousands of damaged
// ones (random bytes of the index and data files changed, blocks copied
// over others or zeroed, files cut short, the key bytes of many records
// changed, an index renumbered) both must report the same problems in the
// same order, the same count past the kept lines, and the same summary.
// The pairs come from the byte-built fixture, from a catalogue made by
// korvel-db (free blocks included), and from the fuzz inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "dbtool/check_whole.h"
#include "dbtool/dbtool_support.h"
#include "dbtool/fixture.h"

namespace {

void expect_same(const std::string& db, const std::string& idx, const std::string& what) {
  scratch_dir dir;
  spit(dir / "T.DB", db);
  spit(dir / "T.IDX", idx);
  check_result bounded, whole;
  bool a = check_files(dir / "T.DB", dir / "T.IDX", bounded);
  bool b = check_files_whole(dir / "T.DB", dir / "T.IDX", whole);
  EXPECT_EQ(a, b) << what;
  EXPECT_EQ(bounded.problem_count, whole.problem_count) << what;
  EXPECT_EQ(check_summary(bounded), check_summary(whole)) << what;
  ASSERT_EQ(bounded.problems.size(), whole.problems.size()) << what;
  for (std::size_t i = 0; i < whole.problems.size(); i++)
    ASSERT_EQ(bounded.problems[i], whole.problems[i]) << what << ", line " << i;
}

// A catalogue of about 600 records made by korvel-db, with deletes (free
// blocks, some merged) and records of varied lengths.
struct catalogue_pair {
  std::string db, idx;
  catalogue_pair() {
    scratch_dir dir;
    EXPECT_EQ(run_tool({"create-catalogue", dir / "CAT"}).code, 0);
    std::string records;
    for (int i = 0; i < 600; i++) {
      std::string name = "F" + std::to_string(i * 7919 % 1000) + (i % 3 ? ".TXT" : ".EXE");
      records += std::to_string(i / 20) + "\t" + std::to_string(1 + i % 7) + "\tTitle " +
                 std::string(static_cast<size_t>(i % 23), 'x') + "\tCat" + std::to_string(i % 5) +
                 "\tSub\t01\t02\t91\tVOL\t\t\t\t\t" + name + "\tFile\t03/07/91\t01:05 pm\t" +
                 std::to_string(i * 31) + "\t\t\t\t*\t\t\t\t" + (i % 20 ? "" : "H") + "\t" +
                 (i % 20 ? "R" : "D") + "\n";
    }
    EXPECT_EQ(run_tool({"add", dir / "CAT"}, records).code, 0);
    for (int i = 3; i < 600; i += 37) {
      std::string name = "F" + std::to_string(i * 7919 % 1000) + (i % 3 ? ".TXT" : ".EXE");
      run_tool({"delete", dir / "CAT", "--index", "Idex4", name, i % 20 ? "R" : "D"});
    }
    db = slurp(dir / "CAT.DB");
    idx = slurp(dir / "CAT.IDX");
  }
};

// One random damage of a pair.
void damage(std::mt19937& rng, std::string& db, std::string& idx) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  const std::size_t blocks = idx.size() / B;
  switch (pick(9)) {
    case 0:  // a few bytes of the index file
    case 1:
      for (std::size_t n = 1 + pick(6); n-- > 0 && !idx.empty();)
        idx[pick(idx.size())] = static_cast<char>(rng());
      break;
    case 2:  // node headers and slots, where damage matters most
      for (std::size_t n = 1 + pick(3); n-- > 0 && blocks > 1;)
        idx[(1 + pick(blocks - 1)) * B + pick(64)] = static_cast<char>(rng());
      break;
    case 3:  // a few bytes of the data file
      for (std::size_t n = 1 + pick(4); n-- > 0 && !db.empty();)
        db[pick(db.size())] = static_cast<char>(rng());
      break;
    case 4:  // one block copied over another, or zeroed
      if (blocks > 2) {
        std::size_t to = 1 + pick(blocks - 1), from = 1 + pick(blocks - 1);
        if (pick(3) == 0) idx.replace(to * B, B, std::string(B, '\0'));
        else idx.replace(to * B, B, idx.substr(from * B, B));
      }
      break;
    case 5:  // a file cut short (or a bit longer)
      if (pick(2)) idx.resize(pick(idx.size() + 3));
      else db.resize(pick(db.size() + 3));
      break;
    case 6: {  // many records' key bytes: keys that differ from the records
      std::size_t step = 2 + pick(40);
      for (std::size_t at = 300; at < db.size(); at += step)
        if (db[at] >= 'A' && db[at] <= 'z') db[at] = static_cast<char>(db[at] ^ 0x01);
      break;
    }
    case 7:  // a directory entry's index number (keys of no listed index)
      for (std::size_t at = 0; at + 1 < idx.size(); at++)
        if (idx.compare(at, 6, std::string("\0Idex4", 6)) == 0 && pick(2)) {
          idx[at + 1] = 'J';
          break;
        }
      break;
    default:  // the header's fields
      if (idx.size() >= 26) {
        idx[2 + pick(22)] = static_cast<char>(rng());
        if (pick(2)) seal_header(idx);
      }
  }
}

TEST(check_compare, SoundPairsGiveTheSameSummary) {
  fixture f;
  expect_same(f.db, f.idx, "fixture");
  catalogue_pair c;
  expect_same(c.db, c.idx, "catalogue");
}

TEST(check_compare, RandomDamageGivesTheSameProblems) {
  std::mt19937 rng(20261224);
  fixture f;
  catalogue_pair c;
  for (int trial = 0; trial < 700 && !testing::Test::HasFailure(); trial++) {
    bool small = trial % 3 == 0;
    std::string db = small ? f.db : c.db, idx = small ? f.idx : c.idx;
    for (int n = 1 + static_cast<int>(rng() % 3); n-- > 0;) damage(rng, db, idx);
    expect_same(db, idx, (small ? "fixture" : "catalogue") + std::string(", trial ") + std::to_string(trial));
  }
}

TEST(check_compare, FuzzInputsGiveTheSameProblems) {
  std::filesystem::path inputs = std::filesystem::path(KORVEL_SOURCE_DIR) / "tests/fuzz-inputs/catalogue";
  for (const auto& file : std::filesystem::directory_iterator(inputs)) {
    std::string data = slurp(file.path().string());
    if (data.size() < 4) continue;
    uint32_t l = static_cast<uint8_t>(data[0]) | static_cast<uint8_t>(data[1]) << 8 |
                 static_cast<uint32_t>(static_cast<uint8_t>(data[2])) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(data[3])) << 24;
    if (l > data.size() - 4) l = static_cast<uint32_t>(data.size() - 4);
    expect_same(data.substr(4, l), data.substr(4 + l), file.path().filename().string());
  }
}

}  // namespace
