// The B+tree index file: file format, ordering, duplicates, splits and
// shifts, merges and root shrink, free-block reuse, and the moving of
// every cursor (and saved position) on the file by structural changes.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "engine/tree.h"
#include "engine_support.h"

namespace {

using entry = std::pair<std::string, int32_t>;

class TreeTest : public EngineTest {
 protected:
  std::string file;
  tree_cursor* c = nullptr;
  void SetUp() override {
    EngineTest::SetUp();
    file = path("T.IDX");
    c = tree_create(file.c_str(), tree_compare_default, 512);
    ASSERT_NE(c, nullptr);
  }
  int insert(const std::string& k, int32_t v, bool dups = true) {
    return tree_insert(c, reinterpret_cast<const uint8_t*>(k.data()), static_cast<int>(k.size()), v, dups);
  }
  int remove(const std::string& k, int32_t v) {
    return tree_delete(c, reinterpret_cast<const uint8_t*>(k.data()), static_cast<int>(k.size()), v);
  }
  int find(tree_cursor* cur, const std::string& k) {
    return tree_find(cur, reinterpret_cast<const uint8_t*>(k.data()), static_cast<int>(k.size()));
  }
  static entry at(tree_cursor* cur) {
    int length = 0;
    int32_t v = 0;
    EXPECT_EQ(tree_key_length(cur, &length), 1);
    std::string k(static_cast<size_t>(length) + 1, '\0');
    EXPECT_EQ(tree_key(cur, reinterpret_cast<uint8_t*>(k.data()), length + 1), 1);
    k.resize(static_cast<size_t>(length));
    EXPECT_EQ(tree_value(cur, &v), 1);
    return {k, v};
  }
  std::vector<entry> walk_forward() {
    std::vector<entry> out;
    for (int r = tree_first(c); r == 1; r = tree_next(c)) out.push_back(at(c));
    return out;
  }
  std::vector<entry> walk_backward() {
    std::vector<entry> out;
    for (int r = tree_last(c); r == 1; r = tree_prev(c)) out.push_back(at(c));
    return out;
  }
  tree_report flushed_report() {
    EXPECT_EQ(tree_flush(c), 1);
    return check_index_file(file);
  }
};

std::string key_of(int i, int width = 12) {
  std::string k = "K" + std::to_string(i * 7919 % 100003);
  k.resize(static_cast<size_t>(width), 'x');
  return k;
}

TEST_F(TreeTest, NewFileAndFirstLeafBytes) {
  std::vector<uint8_t> f = file_bytes(file);
  ASSERT_EQ(f.size(), 512u);
  // B, root 0, highest 0, leaves 0, free 0, height 0, check word = B.
  std::vector<uint8_t> head(26, 0);
  head[0] = 0x00; head[1] = 0x02; head[24] = 0x00; head[25] = 0x02;
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 26), head);

  ASSERT_EQ(insert("ab", 7), 1);
  ASSERT_EQ(insert("ab", 9), 1);  // shares the key bytes of its neighbour
  ASSERT_EQ(insert("c", 1), 1);
  ASSERT_EQ(tree_flush(c), 1);
  f = file_bytes(file);
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(le32(f, 2), 1u);   // root
  EXPECT_EQ(le32(f, 6), 1u);   // highest
  EXPECT_EQ(le32(f, 10), 1u);  // first leaf
  EXPECT_EQ(le32(f, 14), 1u);  // last leaf
  EXPECT_EQ(le16(f, 22), 1u);  // height
  uint16_t check = 0;
  for (int i = 0; i < 24; i += 2) check ^= le16(f, i);
  EXPECT_EQ(le16(f, 24), check);
  const size_t b = 512;
  EXPECT_EQ(le32(f, b), 0xFFFFFFFFu);
  EXPECT_EQ(le32(f, b + 4), 0u);
  EXPECT_EQ(le32(f, b + 8), 0u);
  EXPECT_EQ(le16(f, b + 12), 3u);
  EXPECT_EQ(le16(f, b + 14), 509u);  // "ab" stored once + "c"
  // Slots: (509, 2, 7) (509, 2, 9) (511, 1, 1).
  const uint16_t expect[3][3] = {{509, 2, 7}, {509, 2, 9}, {511, 1, 1}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(le16(f, b + 16 + 8 * i), expect[i][0]);
    EXPECT_EQ(le16(f, b + 18 + 8 * i), expect[i][1]);
    EXPECT_EQ(le32(f, b + 20 + 8 * i), expect[i][2]);
  }
  EXPECT_EQ(std::string(f.begin() + b + 509, f.begin() + b + 512), "abc");
}

TEST_F(TreeTest, DuplicatesAndExactEntries) {
  ASSERT_EQ(insert("Same", 1), 1);
  EXPECT_EQ(insert("same", 2, false), -1);  // equal under the folded comparison
  EXPECT_EQ(tree_reason, tree_r_duplicate);
  EXPECT_EQ(insert("Same", 1), -1);  // equal in key and value
  EXPECT_EQ(tree_reason, tree_r_present);
  EXPECT_EQ(insert("same", 2, true), 1);
  EXPECT_EQ(remove("nothing", 1), -1);
  EXPECT_EQ(tree_reason, tree_r_not_found);
  std::string huge(512 - 28 + 1, 'z');
  EXPECT_EQ(insert(huge, 1), -1);
  EXPECT_EQ(insert(huge.substr(1), 1), 1);  // the largest key accepted
}

TEST_F(TreeTest, ManyEqualKeysShareBytesAndWalkByValue) {
  for (int i = 100; i >= 1; i--) ASSERT_EQ(insert("DUPLICATE-KEY", i * 3), 1);
  std::vector<entry> all = walk_forward();
  ASSERT_EQ(all.size(), 100u);
  for (int i = 0; i < 100; i++) EXPECT_EQ(all[i].second, (i + 1) * 3);
  tree_report rep = flushed_report();
  ASSERT_EQ(rep.error, "");
  // The key bytes are stored once per leaf.
  EXPECT_EQ(rep.shared_slots, 100 - rep.leaves);
  EXPECT_GE(rep.max_leaf_slots, 50);  // 8 bytes a slot: a leaf holds dozens
  EXPECT_EQ(find(c, "duplicate-key"), 2);
  EXPECT_EQ(at(c).second, 3);  // the lowest value of the run
}

TEST_F(TreeTest, FindPastTheEndAndWalkEdges) {
  EXPECT_EQ(tree_first(c), -3);
  EXPECT_EQ(tree_last(c), -2);
  EXPECT_EQ(find(c, "a"), -3);
  for (const char* k : {"b", "d", "f"}) insert(k, 0);
  EXPECT_EQ(find(c, "c"), 3);
  EXPECT_EQ(at(c).first, "d");
  EXPECT_EQ(find(c, "g"), -3);
  EXPECT_EQ(c->status, -3);
  EXPECT_EQ(tree_next(c), -3);
  EXPECT_EQ(tree_prev(c), 1);
  EXPECT_EQ(at(c).first, "f");
  ASSERT_EQ(tree_first(c), 1);
  EXPECT_EQ(tree_prev(c), -2);
  EXPECT_EQ(tree_prev(c), -2);
  EXPECT_EQ(tree_next(c), 1);
  EXPECT_EQ(at(c).first, "b");
}

// Inserts and deletes enough 512-byte-block entries for a tree of three
// levels, checking the structure and the contents against a model.
TEST_F(TreeTest, GrowsSplitsMergesAndShrinksConsistently) {
  std::multiset<entry> model;
  std::mt19937 rng(12345);
  const int n = 3000;
  for (int i = 0; i < n; i++) {
    // Keys of varied length, with runs of duplicates.
    std::string k = key_of(i % 700, 6 + static_cast<int>(rng() % 30));
    ASSERT_EQ(insert(k, i), 1) << i;
    model.insert({k, i});
  }
  tree_report rep = flushed_report();
  ASSERT_EQ(rep.error, "");
  EXPECT_GE(rep.height, 3);
  ASSERT_EQ(rep.entries.size(), model.size());
  std::vector<entry> fwd = walk_forward(), back = walk_backward();
  ASSERT_EQ(fwd.size(), model.size());
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(fwd, back);
  for (size_t i = 1; i < fwd.size(); i++)
    ASSERT_TRUE(tree_compare_default(reinterpret_cast<const uint8_t*>(fwd[i - 1].first.data()),
                                     static_cast<int>(fwd[i - 1].first.size()),
                                     reinterpret_cast<const uint8_t*>(fwd[i].first.data()),
                                     static_cast<int>(fwd[i].first.size())) <= 0);

  // Delete in a scattered order, checking part way.
  std::vector<entry> all(model.begin(), model.end());
  std::shuffle(all.begin(), all.end(), rng);
  for (size_t i = 0; i < all.size(); i++) {
    ASSERT_EQ(remove(all[i].first, all[i].second), 1) << i;
    if (i == all.size() / 2) {
      rep = flushed_report();
      ASSERT_EQ(rep.error, "");
      ASSERT_EQ(rep.entries.size(), all.size() - i - 1);
      EXPECT_GT(rep.free_blocks, 0);
    }
  }
  rep = flushed_report();
  ASSERT_EQ(rep.error, "");
  EXPECT_EQ(rep.root, 0);
  EXPECT_EQ(rep.height, 0);
  EXPECT_EQ(rep.free_blocks, rep.highest);
  int32_t highest = rep.highest;
  // Freed blocks come back before the file grows.
  for (int i = 0; i < 400; i++) ASSERT_EQ(insert(key_of(i, 20), i), 1);
  rep = flushed_report();
  ASSERT_EQ(rep.error, "");
  EXPECT_EQ(rep.highest, highest);
}

TEST_F(TreeTest, CursorsOfEveryHandleFollowTheirEntries) {
  tree_cursor* other = tree_open(file.c_str(), tree_compare_default);
  ASSERT_NE(other, nullptr);
  for (int i = 0; i < 200; i += 2) ASSERT_EQ(insert(key_of(i), i), 1);
  // Park cursors on a few entries, one as a saved position.
  std::vector<tree_cursor*> parked;
  std::vector<entry> expect;
  for (int i : {0, 50, 100, 198}) {
    tree_cursor* p = tree_open(file.c_str(), tree_compare_default);
    ASSERT_EQ(find(p, key_of(i)), 2);
    parked.push_back(p);
    expect.push_back(at(p));
  }
  ASSERT_EQ(find(other, key_of(120)), 2);
  ASSERT_EQ(tree_save(other), 1);
  ASSERT_EQ(tree_first(other), 1);
  // Splits, shifts and new roots around them.
  for (int i = 1; i < 2000; i += 2) ASSERT_EQ(insert(key_of(i), i), 1);
  for (size_t i = 0; i < parked.size(); i++) EXPECT_EQ(at(parked[i]), expect[i]);
  ASSERT_EQ(tree_restore(other), 1);
  EXPECT_EQ(at(other), (entry{key_of(120), 120}));
  // Merges: delete most of the odd entries again.
  for (int i = 1; i < 2000; i += 2)
    if (i % 50 != 1) {
      ASSERT_EQ(remove(key_of(i), i), 1);
    }
  for (size_t i = 0; i < parked.size(); i++) EXPECT_EQ(at(parked[i]), expect[i]);
  // Deleting the entry under a cursor leaves it on the entry that followed.
  ASSERT_EQ(find(other, key_of(50)), 2);
  ASSERT_EQ(tree_next(other), 1);
  entry following = at(other);
  ASSERT_EQ(remove(key_of(50), 50), 1);
  EXPECT_EQ(at(parked[1]), following);
  for (tree_cursor* p : parked) tree_close(p);
  tree_close(other);
  EXPECT_EQ(flushed_report().error, "");
}

// A tree built bottom-up from sorted entries (tree_build_*) is a sound
// tree of exactly those entries, walks both ways, and takes inserts and
// deletes afterwards as a tree grown entry by entry does; an entry out of
// order fails the build.  Sizes from empty to several levels, keys of
// varied length with long runs of duplicates (shared key bytes).
TEST_F(TreeTest, BuiltBottomUpFromSortedEntries) {
  for (int n : {0, 1, 2, 40, 3000}) {
    SCOPED_TRACE(std::to_string(n) + " entries");
    ASSERT_EQ(tree_close(c), 1);
    c = tree_create(file.c_str(), tree_compare_default, 512);
    ASSERT_NE(c, nullptr);
    std::mt19937 rng(static_cast<unsigned>(n));
    std::multiset<entry> model;
    for (int i = 0; i < n; i++) model.insert({key_of(i % 500, 6 + static_cast<int>(rng() % 40)), i});
    std::vector<entry> sorted(model.begin(), model.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const entry& a, const entry& b) {
      int k = tree_compare_default(reinterpret_cast<const uint8_t*>(a.first.data()), static_cast<int>(a.first.size()),
                                   reinterpret_cast<const uint8_t*>(b.first.data()), static_cast<int>(b.first.size()));
      return k != 0 ? k < 0 : a.second < b.second;
    });
    ASSERT_EQ(insert("dropped by the build", 1), 1);  // what the file held before goes
    tree_builder* b = tree_build_start(c, tree_compare_default);
    ASSERT_NE(b, nullptr);
    for (const entry& e : sorted)
      ASSERT_EQ(tree_build_add(b, reinterpret_cast<const uint8_t*>(e.first.data()), static_cast<int>(e.first.size()),
                               e.second),
                1);
    ASSERT_EQ(tree_build_finish(b), 1);
    tree_report rep = flushed_report();
    ASSERT_EQ(rep.error, "");
    EXPECT_EQ(rep.free_blocks, 0);
    if (n == 3000) EXPECT_GE(rep.height, 3);
    std::vector<entry> fwd = walk_forward(), back = walk_backward();
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(fwd, sorted);
    EXPECT_EQ(back, sorted);
    // Changes after the build: inserts among the built entries, deletes.
    for (int i = 0; i < n / 2; i++) {
      std::string k = key_of(rng() % 800, 6 + static_cast<int>(rng() % 40));
      ASSERT_EQ(insert(k, n + i), 1);
      model.insert({k, n + i});
    }
    for (int i = 0; i < n / 3; i++) {
      ASSERT_EQ(remove(sorted[static_cast<size_t>(i) * 2].first, sorted[static_cast<size_t>(i) * 2].second), 1);
      model.erase(model.find(sorted[static_cast<size_t>(i) * 2]));
    }
    rep = flushed_report();
    ASSERT_EQ(rep.error, "");
    ASSERT_EQ(rep.entries.size(), model.size());
    ASSERT_EQ(walk_forward().size(), model.size());
  }
  // Out of order, and the same entry twice.
  for (const std::vector<entry>& bad : {std::vector<entry>{{"b", 1}, {"a", 1}}, std::vector<entry>{{"a", 1}, {"A", 1}}}) {
    tree_builder* b = tree_build_start(c, tree_compare_default);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(tree_build_add(b, reinterpret_cast<const uint8_t*>(bad[0].first.data()), 1, bad[0].second), 1);
    EXPECT_EQ(tree_build_add(b, reinterpret_cast<const uint8_t*>(bad[1].first.data()), 1, bad[1].second), -1);
    EXPECT_EQ(tree_reason, tree_r_damaged);
    EXPECT_EQ(tree_build_finish(b), -1);
  }
}

TEST_F(TreeTest, DeletingTheLastEntryLeavesEoi) {
  insert("a", 1);
  insert("b", 2);
  tree_cursor* other = tree_open(file.c_str(), tree_compare_default);
  ASSERT_EQ(find(other, "b"), 2);
  ASSERT_EQ(remove("b", 2), 1);
  EXPECT_EQ(other->status, -3);
  EXPECT_EQ(tree_prev(other), 1);
  EXPECT_EQ(at(other).first, "a");
  tree_close(other);
}

TEST_F(TreeTest, ReplaceKeepsOrderAndMovesCursorOn) {
  for (int i = 0; i < 10; i++) insert(key_of(i), i);
  ASSERT_EQ(find(c, key_of(3)), 2);
  ASSERT_EQ(tree_next(c), 1);
  entry following = at(c);
  ASSERT_EQ(find(c, key_of(3)), 2);
  const std::string nk = "zzz";
  std::string ok = key_of(3);
  ASSERT_EQ(tree_replace(c, reinterpret_cast<const uint8_t*>(ok.data()), static_cast<int>(ok.size()), 3,
                         reinterpret_cast<const uint8_t*>(nk.data()), 3, 3, true),
            1);
  EXPECT_EQ(at(c), following);
  EXPECT_EQ(find(c, "zzz"), 2);
  EXPECT_EQ(find(c, ok), 3);
  // Replacing onto an existing pair is refused.
  std::string k4 = key_of(4);
  EXPECT_EQ(tree_replace(c, reinterpret_cast<const uint8_t*>(nk.data()), 3, 3,
                         reinterpret_cast<const uint8_t*>(k4.data()), static_cast<int>(k4.size()), 4, true),
            -1);
  EXPECT_EQ(tree_reason, tree_r_present);
}

TEST_F(TreeTest, OpenRefusesBadCheckWordAndLargerBlocks) {
  insert("x", 1);
  ASSERT_EQ(tree_close(c), 1);
  c = nullptr;
  std::vector<uint8_t> f = file_bytes(file);
  f[2] ^= 0x01;  // root changed behind the check word
  write_bytes(file, f);
  EXPECT_EQ(tree_open(file.c_str(), tree_compare_default), nullptr);
  EXPECT_EQ(tree_reason, tree_r_check_word);
  // A 1024-byte block file against a 512-byte pool.
  EXPECT_EQ(tree_create(path("BIG.IDX").c_str(), tree_compare_default, 1024), nullptr);
  EXPECT_EQ(tree_reason, tree_r_block_size);
  std::vector<uint8_t> big(2048, 0);
  big[1] = 0x04;
  write_bytes(path("BIG.IDX"), big);
  EXPECT_EQ(tree_open(path("BIG.IDX").c_str(), tree_compare_default), nullptr);
  EXPECT_EQ(tree_reason, tree_r_block_size);
}

}  // namespace
