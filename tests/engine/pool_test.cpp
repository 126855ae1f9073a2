// The buffer pool: reads past the end, pinning, lazy write-back, LRU
// reuse, closing with a pinned block, and the block-size refusal.
#include <cstring>

#include "engine/pool.h"
#include "engine_support.h"
#include "platform/dosfs.h"

namespace {

class PoolTest : public ::testing::Test {
 protected:
  std::string dir, file;
  pool* p = nullptr;
  pool_file* f = nullptr;
  void SetUp() override {
    dir = fresh_dir();
    file = dir + "\\P.IDX";
    // Four 64-byte blocks; block n holds the byte n everywhere but the
    // block size word at the start of block 0.
    std::vector<uint8_t> bytes(4 * 64);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i / 64);
    bytes[0] = 64;
    bytes[1] = 0;
    write_bytes(file, bytes);
    p = pool_create(64, 4);
    ASSERT_NE(p, nullptr);
    f = pool_open_file(file.c_str(), p);
    ASSERT_NE(f, nullptr);
  }
  void TearDown() override {
    if (f) pool_close_file(f);
    pool_destroy(p);
  }
};

TEST_F(PoolTest, ReadPastEndFailsAndLeavesNothingPinned) {
  EXPECT_EQ(pool_get(f, 4), nullptr);
  EXPECT_EQ(pool_status, pool_st_io);
  // All four buffers are still free to pin.
  uint8_t* d[4];
  for (int i = 0; i < 4; i++) ASSERT_NE(d[i] = pool_get(f, i), nullptr);
  EXPECT_EQ(d[3][10], 3);
  for (int i = 0; i < 4; i++) pool_release(f, d[i]);
}

TEST_F(PoolTest, AllPinnedGivesStatus3) {
  uint8_t* d[4];
  for (int i = 0; i < 4; i++) ASSERT_NE(d[i] = pool_get(f, i), nullptr);
  EXPECT_EQ(pool_new(f, 9), nullptr);
  EXPECT_EQ(pool_status, pool_st_all_pinned);
  // A second get of a cached block needs no buffer.
  uint8_t* again = pool_get(f, 2);
  EXPECT_EQ(again, d[2]);
  pool_release(f, again);
  for (int i = 0; i < 4; i++) pool_release(f, d[i]);
}

TEST_F(PoolTest, ChangesReachTheFileOnlyOnFlushOrReuse) {
  uint8_t* d = pool_get(f, 1);
  ASSERT_NE(d, nullptr);
  d[5] = 0xAA;
  pool_release_changed(f, d, false);
  EXPECT_EQ(file_bytes(file)[64 + 5], 1);
  EXPECT_EQ(pool_flush(f), 1);
  EXPECT_EQ(file_bytes(file)[64 + 5], 0xAA);

  // Write-now goes out at once.
  d = pool_get(f, 2);
  d[0] = 0xBB;
  pool_release_changed(f, d, true);
  EXPECT_EQ(file_bytes(file)[128], 0xBB);

  // Reuse: dirty block 3, then touch four other blocks; the coldest (3) is
  // written when its buffer is taken.
  d = pool_get(f, 3);
  d[1] = 0xCC;
  pool_release_changed(f, d, false);
  for (int b : {0, 1, 2}) pool_release(f, pool_get(f, b));
  EXPECT_EQ(file_bytes(file)[192 + 1], 3);
  EXPECT_NE(pool_lookup(p, f->file, 3), nullptr);
  uint8_t* fresh = pool_new(f, 4);  // takes the least recently used: block 3
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(pool_lookup(p, f->file, 3), nullptr);
  EXPECT_EQ(file_bytes(file)[192 + 1], 0xCC);
  pool_release(f, fresh);
}

TEST_F(PoolTest, LookupFindsTheHottestAndTouchMovesToFront) {
  for (int b : {0, 1, 2, 3}) pool_release(f, pool_get(f, b));
  EXPECT_EQ(p->mru->block, 3);
  EXPECT_EQ(p->lru->block, 0);
  pool_release(f, pool_get(f, 0));
  EXPECT_EQ(p->mru->block, 0);
  EXPECT_EQ(p->lru->block, 1);
}

TEST_F(PoolTest, CloseWithPinnedBlockFailsButCloses) {
  uint8_t* d = pool_get(f, 1);
  pool_release(f, pool_get(f, 2));
  ASSERT_NE(d, nullptr);
  int16_t fd = f->file;
  EXPECT_EQ(pool_close_file(f), -1);
  EXPECT_EQ(pool_status, pool_st_pinned_close);
  EXPECT_EQ(pool_lookup(p, fd, 2), nullptr);
  EXPECT_EQ(pool_get(f, 1), nullptr);  // the pool file is gone
  EXPECT_EQ(pool_status, pool_st_bad_file);
  f = nullptr;
  EXPECT_LT(dos_read(fd, d, 1), 0);  // the descriptor is closed
}

TEST_F(PoolTest, LargerFileBlocksAreRefused) {
  pool* small = pool_create(32, 4);
  EXPECT_EQ(pool_open_file(file.c_str(), small), nullptr);
  EXPECT_EQ(pool_status, pool_st_block_size);
  pool_destroy(small);
}

}  // namespace
