// How often a long epoch forces the journal: a large delete in one epoch
// over a tree many times the pool must not force once per turn of the
// pool: each force lets the pool write about half a pool of dirty blocks.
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

}  // namespace
