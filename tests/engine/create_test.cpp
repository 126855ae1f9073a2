// Creating databases and indexes, dropping indexes, a new index file,
// and copying, renaming and destroying databases.
#include "engine/handles.h"
#include "engine_support.h"
#include "platform/dosfs.h"

namespace {

// Null-terminated. In the data file each name is followed by a zero byte, so these two take 5 + 6
// = 11 bytes after the 4 header bytes.
const char* const fields[] = {"Disk", "Title", nullptr};

int32_t progress_calls = 0;
// Keeps the last number reported, not a tally of calls.
void count_progress(int32_t n) { progress_calls = n; }

class CreateTest : public EngineTest {
 protected:
  // Disk counts down to 1 while Title cycles through three values: make(name, 5) stores 5/t0,
  // 4/t1, 3/t2, 2/t0, 1/t1. Storage order is thus the reverse of Disk order, and a walk can tell
  // them apart. Keep records below 10, because 10 sorts before 2 as text. The caller closes the
  // database.
  db_handle* make(const std::string& name, int records) {
    db_handle* db = db_create(path(name).c_str(), 0, fields);
    EXPECT_NE(db, nullptr);
    for (int i = 0; db && i < records; i++) {
      std::string d = std::to_string(records - i), t = "t" + std::to_string(i % 3);
      const char* v[] = {d.c_str(), t.c_str()};
      EXPECT_EQ(rec_add(db, nullptr, v), 1);
    }
    return db;
  }
  // The cursor calls return 1 while they stand on a record. Each record is copied into out before
  // the next rec_read reuses buf.
  std::vector<std::string> walk(db_handle* db, const char* index) {
    index_handle* idx = index_find(db, index);
    std::vector<std::string> out;
    char buf[100];
    char* f[3];
    for (int16_t r = cur_first(db, idx); r == 1; r = cur_next(db, idx)) {
      EXPECT_EQ(rec_read(db, idx, f, buf, sizeof buf), 1);
      out.push_back(std::string(f[0]) + "/" + f[1]);
    }
    return out;
  }
};

TEST_F(CreateTest, NewDatabaseFiles) {
  db_handle* db = make("NEW", 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(file_bytes(path("NEW.DB")).size(), 4u + 11u);
  ASSERT_EQ(db_close(db), 1);
  tree_report rep = check_index_file(path("NEW.IDX"));
  ASSERT_EQ(rep.error, "");
  ASSERT_EQ(rep.entries.size(), 1u);
  std::string entry(rep.entries[0].first.begin(), rep.entries[0].first.end());
  // The length is given because the key starts with a zero byte, which would otherwise end the
  // string: 1 + 14 + 1 = 16.
  EXPECT_EQ(entry, std::string("\0Physical Index\0", 16));
  EXPECT_EQ(rep.entries[0].second, 0);
  // A block size above the pool's.
  EXPECT_EQ(db_create(path("BIG").c_str(), 1024, fields), nullptr);
  EXPECT_EQ(db_error, db_err_block_size);
  EXPECT_FALSE(file_exists(path("BIG.DB")));
  EXPECT_FALSE(file_exists(path("BIG.IDX")));
}

TEST_F(CreateTest, IndexCreateChecksAndFills) {
  db_handle* db = make("IDX", 5);
  const char* k[] = {"title", "disk", nullptr};
  progress_calls = 0;
  set_progress(count_progress);
  ASSERT_EQ(index_create(db, "Idex1", k), 1);
  set_progress(nullptr);
  EXPECT_EQ(progress_calls, 5);
  // Title is the first key field and Disk breaks ties, so the two t0 records come first, 2 before
  // 5.
  EXPECT_EQ(walk(db, "Idex1"), (std::vector<std::string>{"2/t0", "5/t0", "1/t1", "4/t1", "3/t2"}));
  EXPECT_EQ(index_create(db, "idex1", k), -1);
  EXPECT_EQ(db_error, db_err_dup_index);
  const char* bad[] = {"Disk", "Nope", nullptr};
  EXPECT_EQ(index_create(db, "Other", bad), -1);
  EXPECT_EQ(db_error, db_err_not_field);
  EXPECT_EQ(index_find(db, "Other"), nullptr);
  std::string long_name(520, 'n');
  EXPECT_EQ(index_create(db, long_name.c_str(), k), -1);
  // The index name is itself part of a key in the index file, which is why a 520-character name
  // fails as a key.
  EXPECT_EQ(db_error, db_err_key_too_long);
  ASSERT_EQ(db_close(db), 1);
  tree_report rep = check_index_file(path("IDX.IDX"));
  EXPECT_EQ(rep.error, "");
  EXPECT_EQ(rep.entries.size(), 2u + 5u);  // directory entries and the keys of Idex1
}

TEST_F(CreateTest, DroppedNumbersAreReused) {
  db_handle* db = make("DROP", 4);
  const char* k[] = {"Disk", nullptr};
  for (const char* n : {"I1", "I2", "I3", "I4"}) ASSERT_EQ(index_create(db, n, k), 1);
  index_handle* i3 = index_find(db, "I3");
  ASSERT_EQ(i3->number, 3);
  ASSERT_EQ(index_drop(db, "i3"), 1);
  // The old handle can still be passed in after the drop; the cursor call refuses it with an
  // error.
  EXPECT_EQ(cur_first(db, i3), -1);
  EXPECT_EQ(db_error, db_err_bad_index);
  EXPECT_EQ(index_drop(db, "I3"), -1);
  EXPECT_EQ(db_error, db_err_unknown_index);
  EXPECT_EQ(index_drop(db, "Physical Index"), -1);
  EXPECT_EQ(db_error, db_err_not_allowed);
  ASSERT_EQ(index_create(db, "New", k), 1);
  EXPECT_EQ(index_find(db, "New")->number, 3);
  ASSERT_EQ(db_close(db), 1);
  tree_report rep = check_index_file(path("DROP.IDX"));
  EXPECT_EQ(rep.error, "");
  // Physical Index, I1, I2, I4 and New make 5 directory entries, and four indexes of four records
  // add 16 keys. Keys of the dropped I3 left in the tree would raise the total.
  EXPECT_EQ(rep.entries.size(), 5u + 4u * 4u);
}

TEST_F(CreateTest, IndexNumbersSkipTheLettersThatFold) {
  // Keys compare with A-Z folded to a-z, so an index numbered 'A' would
  // share its range of the tree with the one numbered 'a'.
  db_handle* db = make("MANY", 3);
  const char* k[] = {"Disk", nullptr};
  for (int i = 0; i < 100; i++) {
    std::string name = "I" + std::to_string(i);
    ASSERT_EQ(index_create(db, name.c_str(), k), 1) << i;
    int16_t number = index_find(db, name.c_str())->number;
    EXPECT_FALSE(number >= 'A' && number <= 'Z') << number;
  }
  // Numbers handed out in order from 1 reach 64 at I63 and then jump over 65 to 90. I64 is the
  // first after the gap, at 91, I70 gets 97, which is 'a', and I96 gets 123, just past 'z'.
  for (const char* name : {"I64", "I70", "I96", "I99"})
    EXPECT_EQ(walk(db, name), (std::vector<std::string>{"1/t2", "2/t1", "3/t0"})) << name;
  ASSERT_EQ(db_close(db), 1);
}

TEST_F(CreateTest, IndexNewFile) {
  db_handle* db = make("NF", 3);
  const char* k[] = {"Disk", nullptr};
  ASSERT_EQ(index_create(db, "ByDisk", k), 1);
  // A last argument of 0 refuses to replace an existing index file. Even so, index_find no longer
  // finds ByDisk after the refused call, while Physical Index stays.
  EXPECT_EQ(index_new_file(db, 0, 0), -1);
  EXPECT_EQ(db_error, db_err_index_exists);
  EXPECT_NE(index_find(db, "Physical Index"), nullptr);
  EXPECT_EQ(index_find(db, "ByDisk"), nullptr);
  // A deleted record's space is listed in the new file too, and reused.
  index_handle* phys = index_find(db, "Physical Index");
  ASSERT_EQ(cur_first(db, phys), 1);
  ASSERT_EQ(rec_delete(db, phys), 1);
  size_t length = file_bytes(path("NF.DB")).size();
  ASSERT_EQ(index_new_file(db, 0, 1), 1);
  EXPECT_EQ(index_find(db, "ByDisk"), nullptr);
  EXPECT_EQ(db_error, db_err_unknown_index);
  ASSERT_EQ(index_create(db, "ByDisk", k), 1);
  EXPECT_EQ(walk(db, "ByDisk"), (std::vector<std::string>{"1/t2", "2/t1"}));
  const char* v[] = {"9", "t9"};
  ASSERT_EQ(rec_add(db, nullptr, v), 1);
  // The new record needs 7 bytes, 2 for the length and 5 for its text, exactly the slot of the
  // deleted 3/t0. If the new index file had lost the free block, the record would go at the end
  // and the file would grow.
  EXPECT_EQ(file_bytes(path("NF.DB")).size(), length);
  EXPECT_EQ(walk(db, "Physical Index"), (std::vector<std::string>{"9/t9", "2/t1", "1/t2"}));
  EXPECT_EQ(db_close(db), 1);
}

TEST_F(CreateTest, CopyOrdersByIndexAndPacksRecords) {
  db_handle* db = make("SRC", 6);
  const char* k[] = {"Disk", nullptr};
  ASSERT_EQ(index_create(db, "ByDisk", k), 1);
  index_handle* phys = index_find(db, "Physical Index");
  ASSERT_EQ(cur_first(db, phys), 1);
  ASSERT_EQ(rec_delete(db, phys), 1);  // a free block at the front
  std::vector<std::string> storage = walk(db, "Physical Index");
  ASSERT_EQ(db_close(db), 1);

  // Case and extension do not make another database: src and SRC.XYZ both mean SRC.
  EXPECT_EQ(db_copy(path("src").c_str(), (dir + "/SRC.XYZ").c_str(), nullptr, 0), -1);
  EXPECT_EQ(db_error, db_err_copy_self);

  ASSERT_EQ(db_copy(path("SRC").c_str(), path("BYDISK").c_str(), "bydisk", 0), 1);
  ASSERT_EQ(db_copy(path("SRC").c_str(), path("PHYS").c_str(), nullptr, 0), 1);
  db_handle* a = db_open(path("BYDISK").c_str());
  db_handle* b = db_open(path("PHYS").c_str());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(walk(a, "Physical Index"), (std::vector<std::string>{"1/t2", "2/t1", "3/t0", "4/t2", "5/t1"}));
  EXPECT_EQ(walk(b, "Physical Index"), storage);
  EXPECT_EQ(walk(b, "ByDisk"), walk(a, "ByDisk"));
  EXPECT_EQ(db_close(a), 1);
  EXPECT_EQ(db_close(b), 1);
  // Packed: header then five records back to back, nothing free.
  std::vector<uint8_t> f = file_bytes(path("PHYS.DB"));
  // The first header word counts the name bytes only, 11 here, so records start at 15. A slot is a
  // length word and that many bytes; a free block has a negative length, which the check on l
  // stops before the loop steps by it. Five slots of 7 bytes end at 50.
  size_t at = 4 + le16(f, 0), n = 0;
  while (at < f.size()) {
    int16_t l = static_cast<int16_t>(le16(f, at));
    ASSERT_GT(l, 0);
    at += static_cast<size_t>(l) + 2;
    n++;
  }
  EXPECT_EQ(n, 5u);
}

TEST_F(CreateTest, RenameAndDestroy) {
  ASSERT_EQ(db_close(make("OLD", 1)), 1);
  ASSERT_EQ(db_rename(path("OLD").c_str(), path("NEW").c_str()), 1);
  EXPECT_TRUE(file_exists(path("NEW.DB")));
  EXPECT_TRUE(file_exists(path("NEW.IDX")));
  EXPECT_FALSE(file_exists(path("OLD.DB")));
  // The index file cannot be renamed: the data file keeps its old name.
  ASSERT_EQ(dos_delete(path("NEW.IDX").c_str()), 0);
  EXPECT_EQ(db_rename(path("NEW").c_str(), path("THIRD").c_str()), -1);
  EXPECT_EQ(db_error, db_err_rename);
  EXPECT_TRUE(file_exists(path("NEW.DB")));
  EXPECT_FALSE(file_exists(path("THIRD.DB")));
  // Renaming onto an existing database is refused, not a replacement.
  ASSERT_EQ(db_close(make("OTHER", 2)), 1);
  ASSERT_EQ(db_close(make("MOVE", 1)), 1);
  EXPECT_EQ(db_rename(path("MOVE").c_str(), path("OTHER").c_str()), -1);
  // Still two slots of 7 bytes, 29 in all; MOVE, with one record, would have left 22.
  EXPECT_EQ(file_bytes(path("OTHER.DB")).size(), 4u + 11u + 2u * 7u);

  db_handle* open = db_open(path("OTHER").c_str());
  EXPECT_EQ(db_destroy(path("OTHER").c_str()), -1);
  EXPECT_EQ(db_error, db_err_in_use);
  EXPECT_EQ(db_rename(path("MOVE").c_str(), path("OTHER").c_str()), -1);
  EXPECT_EQ(db_error, db_err_in_use);
  ASSERT_EQ(db_close(open), 1);
  EXPECT_EQ(db_destroy(path("OTHER").c_str()), 1);
  EXPECT_FALSE(file_exists(path("OTHER.DB")));
  EXPECT_FALSE(file_exists(path("OTHER.IDX")));
  EXPECT_EQ(db_destroy(path("NEW").c_str()), -1);  // its index file is gone
  EXPECT_EQ(db_error, db_err_not_found);
  // The call fails for want of the index file, yet the data file is removed.
  EXPECT_FALSE(file_exists(path("NEW.DB")));
}

}  // namespace
