// How often a long epoch forces the journal: a large delete in one epoch
// over a tree many times the pool must not force once per turn of the
// pool: each force lets the pool write about half a pool of dirty blocks.
// A small epoch (a diskette's records) is committed in the journal alone:
// one force per write-out, and the files' own forces come at the close.
// (That the files are the same with every pool size is
// JournalCrash.EveryPoolSizeWritesTheSameBytes.)
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine_support.h"
#include "platform/dosfs_fault.h"

namespace {

const char* const fields[] = {"Disk", "Name", nullptr};

// Adds `records` records, writes out, then deletes every third one at
// random in one epoch with `buffers` buffers; the device forces of the
// delete and its write-out.
int64_t delete_forces(const std::string& dir, int16_t buffers, int records) {
  db_shutdown();
  EXPECT_EQ(db_init(buffers, 512), 1);
  const std::string name = dir + "\\F";
  db_handle* db = db_create(name.c_str(), 0, fields);
  EXPECT_NE(db, nullptr);
  if (!db) return -1;
  const char* by_disk[] = {"Disk", nullptr};
  const char* by_name[] = {"Name", nullptr};
  EXPECT_EQ(index_create(db, "ByDisk", by_disk), 1);
  EXPECT_EQ(index_create(db, "ByName", by_name), 1);
  std::mt19937 rng(7);
  for (int i = 0; i < records; ++i) {
    std::string disk = std::to_string(i), file = "FILE" + std::to_string(rng() % 1000000) + ".TXT";
    const char* v[] = {disk.c_str(), file.c_str()};
    EXPECT_EQ(rec_add(db, nullptr, v), 1);
  }
  EXPECT_EQ(db_flush(db), 1);
  index_handle* ix = index_find(db, "ByDisk");
  dos_fault_arm(dos_fault::none, 0);
  for (int deleted = 0; deleted < records / 3;) {
    std::string disk = std::to_string(rng() % static_cast<unsigned>(records));
    const char* v[] = {disk.c_str()};
    if (cur_find(db, ix, v) != 2) continue;  // deleted before
    EXPECT_EQ(rec_delete(db, ix), 1);
    ++deleted;
  }
  EXPECT_EQ(db_close(db), 1);
  return dos_fault_commits();
}

class JournalForces : public EngineTest {};

TEST_F(JournalForces, ALargeDeleteForcesOncePerHalfAPoolOfDirtyBlocks) {
  const int64_t small = delete_forces(dir, 64, 6000);
  ASSERT_GT(small, 0);
  // (15 with these numbers; writing the coldest dirty block at once, as
  // the pool did before, forced the journal 92 times.)
  EXPECT_LE(small, 40) << small << " forces";
}

TEST_F(JournalForces, ASmallWriteOutForcesOnceAndTheCloseForcesTheFiles) {
  db_shutdown();
  ASSERT_EQ(db_init(4096, 512), 1);
  const std::string name = dir + "\\S";
  db_handle* db = db_create(name.c_str(), 0, fields);
  ASSERT_NE(db, nullptr);
  const char* by_disk[] = {"Disk", nullptr};
  const char* by_name[] = {"Name", nullptr};
  ASSERT_EQ(index_create(db, "ByDisk", by_disk), 1);
  ASSERT_EQ(index_create(db, "ByName", by_name), 1);
  ASSERT_EQ(db_flush(db), 1);
  int record = 0;
  for (int diskette = 0; diskette < 30; ++diskette) {
    dos_fault_arm(dos_fault::none, 0);
    for (int i = 0; i < 226; ++i, ++record) {
      std::string disk = std::to_string(diskette), file = "FILE" + std::to_string(record * 7919 % 100000) + ".TXT";
      const char* v[] = {disk.c_str(), file.c_str()};
      ASSERT_EQ(rec_add(db, nullptr, v), 1);
    }
    ASSERT_EQ(db_flush(db), 1);
    EXPECT_EQ(dos_fault_commits(), 1) << "diskette " << diskette;
  }
  // Nothing changed: a write-out forces nothing.
  dos_fault_arm(dos_fault::none, 0);
  ASSERT_EQ(db_flush(db), 1);
  EXPECT_EQ(dos_fault_commits(), 0);
  // The close: the data file and the index file.
  dos_fault_arm(dos_fault::none, 0);
  ASSERT_EQ(db_close(db), 1);
  EXPECT_EQ(dos_fault_commits(), 2);
  db = db_open(name.c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_was_left_open(db), 0);
  index_handle* ix = index_find(db, "ByName");
  int found = 0;
  for (int16_t rc = cur_first(db, ix); rc == 1; rc = cur_next(db, ix)) ++found;
  EXPECT_EQ(found, record);
  EXPECT_EQ(db_close(db), 1);
}

}  // namespace
