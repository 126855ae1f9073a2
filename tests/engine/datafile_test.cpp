// The data file's bytes: header, record slots, allocation from the
// free-space list (largest block first, the 3-byte split rule), release
// with merging of neighbours, and the free-space keys in the index file;
// the stretch-wise scan against the record-by-record walk.
#include <map>

#include "engine/datafile.h"
#include "engine_support.h"

namespace {

const char* const two_fields[] = {"NAME", "KIND", nullptr};

class DataFileTest : public EngineTest {
 protected:
  db_handle* db = nullptr;
  index_handle* phys = nullptr;
  std::string base;
  void SetUp() override {
    EngineTest::SetUp();
    base = path("D");
    db = db_create(base.c_str(), 0, two_fields);
    ASSERT_NE(db, nullptr);
    phys = index_find(db, "Physical Index");
    ASSERT_NE(phys, nullptr);
  }
  void add(const char* a, const char* b) {
    const char* v[] = {a, b};
    ASSERT_EQ(rec_add(db, nullptr, v), 1);
  }
  // Deletes the n-th live record in storage order (0-based).
  void delete_nth(int n) {
    ASSERT_EQ(cur_first(db, phys), 1);
    for (int i = 0; i < n; i++) ASSERT_EQ(cur_next(db, phys), 1);
    ASSERT_EQ(rec_delete(db, phys), 1);
  }
  std::vector<uint8_t> data() {
    return file_bytes(base + ".DB");
  }
  // The free list as (address -> size) from the address keys, checked
  // against the size keys, after closing the database.
  std::map<int32_t, int32_t> free_list() {
    EXPECT_EQ(db_close(db), 1);
    db = nullptr;
    tree_report rep = check_index_file(base + ".IDX");
    EXPECT_EQ(rep.error, "");
    std::map<int32_t, int32_t> by_address, by_size;
    for (auto& [key, value] : rep.entries) {
      if (key.size() == 5 && key[0] == 0xFE)
        by_address[static_cast<int32_t>(key[1] << 24 | key[2] << 16 | key[3] << 8 | key[4])] = value;
      if (key.size() == 3 && key[0] == 0xFF) by_size[value] = key[1] << 8 | key[2];
    }
    EXPECT_EQ(by_address, by_size);
    return by_address;
  }
  void reopen() {
    db = db_open(base.c_str());
    ASSERT_NE(db, nullptr);
    phys = index_find(db, "Physical Index");
  }
};

TEST_F(DataFileTest, HeaderAndRecordBytes) {
  std::vector<uint8_t> expect = {10, 0, 2, 0, 'N', 'A', 'M', 'E', 0, 'K', 'I', 'N', 'D', 0};
  EXPECT_EQ(data(), expect);
  add("ab", "c");
  add("xyz", "");
  const std::vector<uint8_t> records = {5, 0, 'a', 'b', 0, 'c', 0, 5, 0, 'x', 'y', 'z', 0, 0};
  expect.insert(expect.end(), records.begin(), records.end());
  EXPECT_EQ(data(), expect);
}

TEST_F(DataFileTest, CatalogueFieldsGiveDataStart205) {
  const char* const fields[] = {"diskno", "disktray", "disktitle", "disk_cat", "disk_sub", "datemo",
                                "dateda", "dateyr", "volumeid", "no_files", "no_dir", "used",
                                "avail", "filename", "type", "date", "time", "size", "read",
                                "hidden", "system", "archive", "labeldate", "comment1", "comment2",
                                "header", "rec_type", nullptr};
  db_handle* cat = db_create(path("KORVEL").c_str(), 0, fields);
  ASSERT_NE(cat, nullptr);
  std::vector<uint8_t> f = file_bytes(path("KORVEL.DB"));
  ASSERT_EQ(f.size(), 205u);
  EXPECT_EQ(le16(f, 0), 201);
  EXPECT_EQ(le16(f, 2), 27);
  EXPECT_EQ(db_close(cat), 1);
}

TEST_F(DataFileTest, NeighboursMergeInEitherOrder) {
  for (int order = 0; order < 2; order++) {
    SCOPED_TRACE(order);
    if (order == 1) {
      // A second database for the other order.
      base = path("E");
      db = db_create(base.c_str(), 0, two_fields);
      ASSERT_NE(db, nullptr);
      phys = index_find(db, "Physical Index");
    }
    add("one", "1");    // at 14, 6 bytes
    add("two", "22");   // at 22, 7 bytes
    add("three", "3");  // at 31
    delete_nth(order == 0 ? 0 : 1);
    delete_nth(0);  // the other one of the pair
    std::vector<uint8_t> f = data();
    EXPECT_EQ(static_cast<int16_t>(le16(f, 14)), -(6 + 7 + 2));
    EXPECT_EQ(free_list(), (std::map<int32_t, int32_t>{{14, 15}}));
  }
}

TEST_F(DataFileTest, ThreeWayMergeAndBlockAtTheEnd) {
  add("aa", "");    // 14, 4
  add("bbb", "");   // 20, 5
  add("cccc", "");  // 27, 6
  size_t length = data().size();
  delete_nth(2);  // the last record: a free block at the end
  EXPECT_EQ(data().size(), length);
  delete_nth(0);
  delete_nth(0);  // between the two free blocks: all three join
  EXPECT_EQ(data().size(), length);
  EXPECT_EQ(static_cast<int16_t>(le16(data(), 14)), -(4 + 5 + 6 + 4));
  EXPECT_EQ(free_list(), (std::map<int32_t, int32_t>{{14, 19}}));
}

TEST_F(DataFileTest, AllocationTakesWholeBlockOrSplitsFromThreeSpare) {
  add("abcde", "");  // 14: 7 bytes
  add("keep", "");   // 23: 6 bytes
  add("abcdef", ""); // 31: 8 bytes
  add("keep", "");
  delete_nth(0);
  delete_nth(1);  // free: 7 at 14, 8 at 30
  // 6 bytes needed, largest block 8 = S + 2: taken whole, length word 8.
  add("abcd", "");
  std::vector<uint8_t> f = data();
  EXPECT_EQ(le16(f, 31), 8);
  // 4 bytes needed, block 7 = S + 3: split, a 1-byte free block remains.
  add("ab", "");
  f = data();
  EXPECT_EQ(le16(f, 14), 4);
  EXPECT_EQ(static_cast<int16_t>(le16(f, 14 + 6)), -1);
  EXPECT_EQ(free_list(), (std::map<int32_t, int32_t>{{20, 1}}));
  reopen();
  // The walk steps over the 1-byte block.
  int n = 0;
  for (int r = cur_first(db, phys); r == 1; r = cur_next(db, phys)) n++;
  EXPECT_EQ(n, 4);
}

TEST_F(DataFileTest, EqualLargestBlocksUseTheHigherAddressFirst) {
  add("xxxx", "");  // 14, 6
  add("k", "");     // 22, 3
  add("yyyy", "");  // 27, 6
  add("k", "");
  delete_nth(0);
  delete_nth(1);
  add("zzzz", "");
  std::vector<uint8_t> f = data();
  EXPECT_EQ(std::string(f.begin() + 29, f.begin() + 33), "zzzz");
  EXPECT_EQ(free_list(), (std::map<int32_t, int32_t>{{14, 6}}));
}

TEST_F(DataFileTest, MergedBlocksStayWithinALengthWord) {
  std::string big(20000, 'q');
  add(big.c_str(), "");
  add(big.c_str(), "");
  delete_nth(0);
  delete_nth(0);
  // Two neighbours of 20002 bytes cannot become one block of 40006.
  EXPECT_EQ(free_list(), (std::map<int32_t, int32_t>{{14, 20002}, {14 + 20004, 20002}}));
  reopen();
  add(big.c_str(), "");
  EXPECT_EQ(free_list(), (std::map<int32_t, int32_t>{{14, 20002}}));
}

// The scan (256 KB stretches, records seen in place) hands out exactly the
// records, addresses and bytes of df_first/df_next and df_load: over free
// blocks, across the ends of stretches (records up to 20,000 bytes), and
// with changes since the last write-out still held back in memory.
TEST_F(DataFileTest, ScanSeesWhatTheWalkSees) {
  for (int i = 0; i < 160; i++) {
    std::string a(static_cast<size_t>(i % 4 == 3 ? 15000 + 40 * i : 1 + (i * 37) % 300), static_cast<char>('a' + i % 26));
    add(a.c_str(), i % 2 ? "" : "K");
  }
  for (int n : {0, 5, 17, 40}) delete_nth(n);
  ASSERT_EQ(db_flush(db), 1);
  // Over bytes of the write-out: held back until the next one.
  delete_nth(30);
  add("x", "");
  add(std::string(9000, 'y').c_str(), "Z");
  auto walk = [&] {
    std::vector<std::pair<int32_t, std::string>> out;
    df_record r;
    int32_t a = df_first(db);
    for (; a > 0; a = df_next(db, a)) {
      int16_t length = 0;
      EXPECT_TRUE(df_read_length(db, a, &length));
      EXPECT_TRUE(df_load(db, a, r));
      out.push_back({a, std::string(r.bytes.data(), static_cast<size_t>(length))});
    }
    EXPECT_EQ(a, 0);
    return out;
  };
  auto scan = [&] {
    std::vector<std::pair<int32_t, std::string>> out;
    df_scan s;
    df_scan_start(db, s);
    int32_t a = 0, length = 0;
    const char* bytes = nullptr;
    int r;
    while ((r = df_scan_next(db, s, &a, &bytes, &length)) == 1) out.push_back({a, std::string(bytes, static_cast<size_t>(length))});
    EXPECT_EQ(r, 0);
    return out;
  };
  const auto expected = walk();
  EXPECT_EQ(expected.size(), 157u);
  EXPECT_GT(expected.back().first, 600000);
  EXPECT_EQ(scan(), expected);
}

// A slot copied from its bytes is the slot df_batch_add makes of the values
// rec_read finds in them: spare bytes after the last value left out, a
// value that runs to the end ended, missing values empty, values past the
// fields' count dropped.
TEST_F(DataFileTest, SlotCopiedFromItsBytesIsTheSlotOfItsValues) {
  struct slot_case {
    std::string bytes;
    const char* first;
    const char* second;
  };
  const slot_case cases[] = {
      {std::string("ab\0c\0", 5), "ab", "c"},       {std::string("ab\0c\0\0\0", 7), "ab", "c"},
      {std::string("ab\0", 3), "ab", nullptr},       {std::string("ab", 2), "ab", nullptr},
      {std::string("ab\0cd", 5), "ab", "cd"},        {std::string("\0", 1), "", nullptr},
      {std::string("a\0b\0c\0", 6), "a", "b"},      {std::string("\0\0", 2), "", ""},
  };
  for (const slot_case& c : cases) {
    df_batch from_bytes, from_values;
    ASSERT_TRUE(df_batch_add_slot(db, from_bytes, c.bytes.data(), static_cast<int32_t>(c.bytes.size())));
    const char* values[] = {c.first, c.second, nullptr};
    ASSERT_TRUE(df_batch_add(db, from_values, values));
    EXPECT_EQ(from_bytes.bytes, from_values.bytes) << "slot of " << c.bytes.size() << " bytes: " << c.first;
  }
}

}  // namespace
