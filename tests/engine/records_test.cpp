// Records and cursors through stored indexes and the Physical Index:
// walks in both directions, finds, matches, reading into short buffers,
// deleting and updating under cursors of several handles, saved positions.
#include <cstdio>
#include <map>
#include <set>

#include "engine_support.h"

namespace {

const char* const fields[] = {"Disk", "Tray", "Title", nullptr};

class RecordsTest : public EngineTest {
 protected:
  db_handle* db = nullptr;
  index_handle* by_disk = nullptr;  // Disk, Tray
  index_handle* phys = nullptr;
  void SetUp() override {
    EngineTest::SetUp();
    db = db_create(path("R").c_str(), 0, fields);
    ASSERT_NE(db, nullptr);
    const char* k[] = {"disk", "TRAY", nullptr};
    ASSERT_EQ(index_create(db, "ByDisk", k), 1);
    by_disk = index_find(db, "ByDisk");
    phys = index_find(db, "Physical Index");
  }
  void TearDown() override {
    if (db) {
      EXPECT_EQ(db_close(db), 1);
    }
    EngineTest::TearDown();
  }
  void add(const char* d, const char* t, const char* title) {
    const char* v[] = {d, t, title};
    ASSERT_EQ(rec_add(db, nullptr, v), 1);
  }
  std::string current(index_handle* idx) {
    char buf[200];
    char* f[4];
    int16_t r = rec_read(db, idx, f, buf, sizeof buf);
    if (r != 1) return "<" + std::to_string(r) + ">";
    return std::string(f[0]) + "/" + f[1] + "/" + f[2];
  }
  std::vector<std::string> walk(index_handle* idx, bool backward = false) {
    std::vector<std::string> out;
    for (int16_t r = backward ? cur_last(db, idx) : cur_first(db, idx); r == 1;
         r = backward ? cur_prev(db, idx) : cur_next(db, idx))
      out.push_back(current(idx));
    return out;
  }
};

TEST_F(RecordsTest, EmptyIndexEdges) {
  EXPECT_EQ(cur_first(db, by_disk), -3);
  EXPECT_EQ(cur_last(db, by_disk), -2);
  EXPECT_EQ(cur_first(db, phys), -3);
  EXPECT_EQ(cur_next(db, by_disk), -3);
  EXPECT_EQ(rec_delete(db, by_disk), -1);
  EXPECT_EQ(db_error, db_err_no_current);
  const char* v[] = {"1", "1"};
  EXPECT_EQ(cur_find(db, by_disk, v), 3);
  EXPECT_EQ(rec_read(db, by_disk, nullptr, nullptr, 0), -3);
}

TEST_F(RecordsTest, WalksInKeyOrderBothWaysAndStopAtTheirRange) {
  // A second index whose keys lie after this one's in the tree.
  const char* k[] = {"Title", nullptr};
  ASSERT_EQ(index_create(db, "ByTitle", k), 1);
  add("2", "1", "b");
  add("AB", "9", "c");
  add("1", "5", "a");
  add("ABC", "0", "d");  // "AB" sorts before "ABC" whatever the tray
  add("ab", "9", "e");   // equal key to "AB" under folding: after it by address
  std::vector<std::string> order = {"1/5/a", "2/1/b", "AB/9/c", "ab/9/e", "ABC/0/d"};
  EXPECT_EQ(walk(by_disk), order);
  std::vector<std::string> back(order.rbegin(), order.rend());
  EXPECT_EQ(walk(by_disk, true), back);
  EXPECT_EQ(cur_prev(db, by_disk), -2);
  EXPECT_EQ(cur_next(db, by_disk), 1);  // from BOI: the first record
  EXPECT_EQ(current(by_disk), "1/5/a");
  // Storage order through the Physical Index; it walks forwards only.
  EXPECT_EQ(walk(phys), (std::vector<std::string>{"2/1/b", "AB/9/c", "1/5/a", "ABC/0/d", "ab/9/e"}));
  EXPECT_EQ(cur_prev(db, phys), -1);
  EXPECT_EQ(db_error, db_err_not_allowed);
  EXPECT_EQ(cur_last(db, phys), -1);
}

TEST_F(RecordsTest, FindExactClosestAndNothing) {
  // A second index whose keys follow this one's: a search past the last
  // key of ByDisk lands on them and must still report "not exact".
  const char* k[] = {"Title", nullptr};
  ASSERT_EQ(index_create(db, "ByTitle", k), 1);
  add("10", "1", "x");
  add("10", "1", "y");  // equal key: found is the lower address
  add("12", "1", "z");
  struct {
    const char* disk;
    const char* tray;
    int16_t result;
    std::string at;
  } cases[] = {
      {"10", "1", 2, "10/1/x"},
      {"10", nullptr, 3, "10/1/x"},  // a key of the first field only
      {"11", "1", 3, "12/1/z"},
      {"12", "1", 2, "12/1/z"},
      {"13", "1", 3, "<-3>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    const char* v[] = {c.disk, c.tray};
    EXPECT_EQ(cur_find(db, by_disk, v), c.result);
    EXPECT_EQ(current(by_disk), c.at);
  }
  const char* v[] = {"10", "1"};
  EXPECT_EQ(cur_find(db, phys, v), -1);
  EXPECT_EQ(db_error, db_err_not_allowed);
}

TEST_F(RecordsTest, FindAndMatchIgnoreCase) {
  add("Ab", "X", "t");
  const char* v[] = {"aB", "x"};
  EXPECT_EQ(cur_find(db, by_disk, v), 2);
  EXPECT_EQ(cur_match(db, by_disk, v), 1);
  const char* w[] = {"aB", "y"};
  EXPECT_EQ(cur_match(db, by_disk, w), 0);
  cur_next(db, by_disk);
  EXPECT_EQ(cur_match(db, by_disk, v), -1);
  EXPECT_EQ(db_error, db_err_no_current);
}

TEST_F(RecordsTest, ReadIntoShortBufferLeavesTrailingFieldsNull) {
  add("disk-number", "tray-number", "title");  // 30 bytes of content
  ASSERT_EQ(cur_first(db, by_disk), 1);
  int16_t length = 0;
  ASSERT_EQ(rec_length(db, by_disk, &length), 1);
  EXPECT_EQ(length, 30);
  char buf[10];
  char* f[4] = {nullptr, nullptr, nullptr, reinterpret_cast<char*>(1)};
  ASSERT_EQ(rec_read(db, by_disk, f, buf, sizeof buf), 1);
  EXPECT_STREQ(f[0], "disk-numb");
  EXPECT_EQ(f[1], nullptr);
  EXPECT_EQ(f[2], nullptr);
  EXPECT_EQ(f[3], nullptr);
}

TEST_F(RecordsTest, DeleteMovesEveryHandleOnToTheFollowingRecord) {
  for (const char* d : {"1", "2", "3", "4"}) add(d, "0", d);
  ASSERT_EQ(cur_first(db, by_disk), 1);
  ASSERT_EQ(cur_next(db, by_disk), 1);  // on 2
  ASSERT_EQ(cur_first(db, phys), 1);
  ASSERT_EQ(cur_next(db, phys), 1);     // on 2 as well
  ASSERT_EQ(rec_delete(db, by_disk), 1);
  EXPECT_EQ(current(by_disk), "3/0/3");
  EXPECT_EQ(current(phys), "3/0/3");
  // Deleting through the Physical Index removes consecutive records.
  ASSERT_EQ(rec_delete(db, phys), 1);
  EXPECT_EQ(current(phys), "4/0/4");
  EXPECT_EQ(current(by_disk), "4/0/4");
  ASSERT_EQ(rec_delete(db, phys), 1);
  EXPECT_EQ(current(phys), "<-3>");
  EXPECT_EQ(current(by_disk), "<-3>");
  EXPECT_EQ(walk(by_disk), std::vector<std::string>{"1/0/1"});
}

TEST_F(RecordsTest, DeleteElsewhereLeavesOtherHandlesInPlace) {
  for (const char* d : {"1", "2", "3"}) add(d, "0", d);
  const char* k[] = {"Title", nullptr};
  ASSERT_EQ(index_create(db, "ByTitle", k), 1);
  index_handle* by_title = index_find(db, "ByTitle");
  ASSERT_EQ(cur_first(db, phys), 1);  // on 1
  const char* v[] = {"3"};
  ASSERT_EQ(cur_find(db, by_title, v), 2);
  ASSERT_EQ(cur_first(db, by_disk), 1);
  ASSERT_EQ(cur_next(db, by_disk), 1);  // on 2
  ASSERT_EQ(rec_delete(db, by_disk), 1);
  EXPECT_EQ(current(phys), "1/0/1");
  EXPECT_EQ(current(by_title), "3/0/3");
}

TEST_F(RecordsTest, UpdateInPlaceShorterOrMovedWhenLonger) {
  add("1", "0", "abcdefgh");
  add("2", "0", "x");
  ASSERT_EQ(cur_first(db, phys), 1);
  const char* same_size[] = {"1", "0", "ABCDEFG"};  // one byte shorter: length word kept
  ASSERT_EQ(rec_update(db, phys, same_size), 1);
  std::vector<uint8_t> f = file_bytes(path("R.DB"));
  size_t start = 4 + le16(f, 0);
  EXPECT_EQ(le16(f, start), 13);
  const char* shorter[] = {"1", "0", "ab"};  // 7 bytes: a 4-byte tail is freed
  ASSERT_EQ(rec_update(db, phys, shorter), 1);
  f = file_bytes(path("R.DB"));
  EXPECT_EQ(le16(f, start), 7);
  EXPECT_EQ(static_cast<int16_t>(le16(f, start + 9)), -4);
  size_t length = f.size();
  const char* longer[] = {"1", "0", "a much longer title"};
  ASSERT_EQ(cur_first(db, by_disk), 1);
  ASSERT_EQ(rec_update(db, by_disk, longer), 1);
  f = file_bytes(path("R.DB"));
  EXPECT_GT(f.size(), length);  // moved to the end of the file
  EXPECT_EQ(static_cast<int16_t>(le16(f, start)), -(7 + 2 + 4));  // old space merged with the tail
  EXPECT_EQ(walk(by_disk), (std::vector<std::string>{"1/0/a much longer title", "2/0/x"}));
  EXPECT_EQ(walk(phys), (std::vector<std::string>{"2/0/x", "1/0/a much longer title"}));
  // A changed key moves the entry; the walk shows it in its new place.
  ASSERT_EQ(cur_first(db, by_disk), 1);
  const char* rekeyed[] = {"3", "0", "t"};
  ASSERT_EQ(rec_update(db, by_disk, rekeyed), 1);
  EXPECT_EQ(walk(by_disk), (std::vector<std::string>{"2/0/x", "3/0/t"}));
}

TEST_F(RecordsTest, AddMakesTheRecordCurrent) {
  add("5", "0", "a");
  const char* v[] = {"4", "0", "b"};
  ASSERT_EQ(rec_add(db, by_disk, v), 1);
  EXPECT_EQ(current(by_disk), "4/0/b");
  const char* w[] = {"6", "0", "c"};
  ASSERT_EQ(rec_add(db, phys, w), 1);
  EXPECT_EQ(current(phys), "6/0/c");
}

TEST_F(RecordsTest, MarksSurviveChangesAndNeedSetting) {
  EXPECT_EQ(cur_goto_mark(db, by_disk), -1);
  EXPECT_EQ(db_error, db_err_internal);
  EXPECT_EQ(cur_set_mark(db, phys), -1);
  EXPECT_EQ(db_error, db_err_not_allowed);
  for (int i = 0; i < 300; i += 2) {
    std::string d = std::to_string(1000 + i);
    add(d.c_str(), "0", "title");
  }
  const char* v[] = {"1100", "0"};
  ASSERT_EQ(cur_find(db, by_disk, v), 2);
  ASSERT_EQ(cur_set_mark(db, by_disk), 1);
  for (int i = 1; i < 300; i += 2) {
    std::string d = std::to_string(1000 + i);
    add(d.c_str(), "0", "title");
  }
  ASSERT_EQ(cur_first(db, by_disk), 1);
  ASSERT_EQ(cur_goto_mark(db, by_disk), 1);
  EXPECT_EQ(current(by_disk), "1100/0/title");
  ASSERT_EQ(cur_next(db, by_disk), 1);
  EXPECT_EQ(current(by_disk), "1101/0/title");
  // A mark on a deleted record moves on to the entry after it; past the
  // index's last record (onto the free-space keys) that is EOI.
  ASSERT_EQ(cur_last(db, by_disk), 1);
  ASSERT_EQ(cur_set_mark(db, by_disk), 1);
  ASSERT_EQ(rec_delete(db, by_disk), 1);
  ASSERT_EQ(cur_first(db, by_disk), 1);
  EXPECT_EQ(cur_goto_mark(db, by_disk), -3);
  EXPECT_EQ(current(by_disk), "<-3>");
}

}  // namespace

// A walk in an index's order keeps the blocks of the data file it reads
// (the first 2 MB): every change made after it -- updates in place and
// moved, deletes, adds, before and after a write-out (after which the
// writes are held back for the journal) -- shows in the next walk, past
// the kept part of the file too, and the file holds what the walks showed.
TEST_F(RecordsTest, WalksInIndexOrderSeeEveryChangeMadeAfterThem) {
  std::map<std::string, std::string> model;  // disk -> title (tray "0")
  // Disk numbers in an order unlike the storage order; titles of 600 to
  // 1,000 bytes, so that 3,000 records reach past 2 MB.
  auto disk = [](int i) {
    char d[8];
    std::snprintf(d, sizeof d, "%05d", (i * 7919) % 10007);
    return std::string(d);
  };
  auto title = [](int i, std::size_t size) {
    std::string t = std::to_string(i) + ":";
    return t + std::string(size - t.size(), static_cast<char>('a' + i % 26));
  };
  auto put = [&](int i, std::size_t size) {
    std::string d = disk(i), t = title(i, size);
    const char* v[] = {d.c_str(), "0", t.c_str()};
    const char* k[] = {d.c_str(), "0"};
    if (model.count(d)) {
      ASSERT_EQ(cur_find(db, by_disk, k), 2);
      ASSERT_EQ(rec_update(db, by_disk, v), 1);
    } else {
      ASSERT_EQ(rec_add(db, nullptr, v), 1);
    }
    model[d] = t;
  };
  auto remove = [&](int i) {
    std::string d = disk(i);
    const char* k[] = {d.c_str(), "0"};
    ASSERT_EQ(cur_find(db, by_disk, k), 2);
    ASSERT_EQ(rec_delete(db, by_disk), 1);
    model.erase(d);
  };
  auto walk_matches = [&] {
    std::vector<std::string> seen, wanted;
    std::vector<char> buffer(2048);
    char* f[4];
    for (int16_t r = cur_first(db, by_disk); r == 1; r = cur_next(db, by_disk)) {
      if (rec_read(db, by_disk, f, buffer.data(), static_cast<int32_t>(buffer.size())) != 1) return false;
      seen.push_back(std::string(f[0]) + "/" + f[1] + "/" + f[2]);
    }
    for (const auto& [d, t] : model) wanted.push_back(d + "/0/" + t);
    EXPECT_EQ(seen.size(), wanted.size());
    return seen == wanted;
  };
  for (int i = 0; i < 3000; ++i) put(i, 1000 - static_cast<std::size_t>(i % 3) * 200);
  ASSERT_GT(file_bytes(path("R.DB")).size(), 2u << 20);
  ASSERT_TRUE(walk_matches());
  for (int round = 0; round < 2; ++round) {
    for (int i = round; i < 3000; i += 5) {
      if (!model.count(disk(i))) continue;
      if (i % 11 == 0) remove(i);
      else put(i, i % 2 ? 600 : 1000);  // shorter in place, or moved
    }
    for (int i = 3000 + round * 100; i < 3100 + round * 100; ++i) put(i, 700);
    // The records added last, deleted again: the file is cut.
    for (int i = 3050 + round * 100; i < 3100 + round * 100; ++i) remove(i);
    ASSERT_TRUE(walk_matches()) << "round " << round;
    ASSERT_EQ(db_flush(db), 1);
    ASSERT_TRUE(walk_matches()) << "round " << round;
  }
  ASSERT_EQ(db_close(db), 1);
  db = db_open(path("R").c_str());
  ASSERT_NE(db, nullptr);
  by_disk = index_find(db, "ByDisk");
  EXPECT_TRUE(walk_matches());
}
