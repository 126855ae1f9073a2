// Whole-file locks on DOS handles: what dos_lock answers for this program's
// own handles, for another program (flock(1), and a process that holds the
// lock until it is killed), for a file replaced between the open and the
// lock, and for a file read from a diskette; and how a lock goes with its
// handle and with its process.

#include <cstdio>

#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "support/lock_holder.h"

TEST(Locks, HandlesOfThisProgramAndOfAnother) {
  scratch_dir dir;
  write_host_file(dir.file("CAT.DB"), "data");
  int h = dos_open("CAT.DB", 2);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_lock(h), 0);
  EXPECT_EQ(dos_lock(h), 0);  // again through the same handle
  // Another handle of this program on the same file, under another case.
  int second = dos_open("cat.db", 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(dos_lock(second), -1);
  EXPECT_EQ(dos_error(), 32);
  EXPECT_EQ(dos_close(second), 0);

  // Another program (flock(1), which takes the same kind of lock) is
  // refused at once; after the holder closes its handle it gets it.
  const std::string other = "flock -n -E 33 '" + dir.file("CAT.DB") + "' true";
  EXPECT_EQ(run_command(other), 33);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(run_command(other), 0);

  // And the other way round: a lock another process holds refuses ours,
  // until that process is gone.
  lock_holder holder(dir.file("CAT.DB"));
  ASSERT_TRUE(holder.held);
  h = dos_open("CAT.DB", 2);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_lock(h), -1);
  EXPECT_EQ(dos_error(), 33);
  holder.release();
  EXPECT_EQ(dos_lock(h), 0);
  EXPECT_EQ(dos_close(h), 0);
}

TEST(Locks, FileGoneBetweenOpenAndLock) {
  scratch_dir dir;
  write_host_file(dir.file("CAT.DB"), "old");
  int h = dos_open("CAT.DB", 2);
  ASSERT_GE(h, 0);
  // Replaced under its name before the lock is taken.
  write_host_file(dir.file("NEW.DB"), "new");
  ASSERT_EQ(std::rename(dir.file("NEW.DB").c_str(), dir.file("CAT.DB").c_str()), 0);
  EXPECT_EQ(dos_lock(h), -1);
  EXPECT_EQ(dos_error(), 2);
  EXPECT_EQ(dos_close(h), 0);
  // The file now under the name locks as usual.
  h = dos_open("CAT.DB", 2);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_lock(h), 0);
  EXPECT_EQ(dos_close(h), 0);
}

TEST(Locks, DisketteFilesNeedNone) {
  scratch_dir dir;
  std::string image = dir.file("disk.img");
  ASSERT_EQ(make_floppy(image, {{.path = "README.TXT", .content = "read me"}}, {.kilobytes = 360}), "");
  drives_map(0, image);
  int h = dos_open("A:\\README.TXT", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_lock(h), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_lock(h), -1);
  EXPECT_EQ(dos_error(), 6);
}
