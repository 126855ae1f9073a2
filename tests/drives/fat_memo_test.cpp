// The FAT reader keeps what a mount of an image read (boot sector and FAT)
// for the next mount of the same unchanged image, and never for one that
// changed: an image rewritten in place right after a mount (same size,
// same second), replaced by another file, or rewritten after the memo was
// made is read again, so that changing the image is changing the diskette.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "drives/drives_test_util.h"
#include "platform/fat.h"

namespace {

std::vector<std::string> root_names(const std::string& image) {
  fat_volume v;
  std::vector<std::string> names;
  if (fat_mount(image, v) != 0) return {"<no mount>"};
  std::vector<fat_entry> entries;
  if (fat_read_dir(v, 0, entries) != 0) return {"<no listing>"};
  for (const fat_entry& e : entries) names.push_back(e.entry.name);
  return names;
}

// Overwrites the file's bytes without making a new file (same inode).
void rewrite_in_place(const std::string& path, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(FatMemo, AChangedImageIsReadAgainAndAnUnchangedOneIsNot) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  scratch_dir dir;
  const std::string image = dir.file("DISK.IMG"), other = dir.file("OTHER.IMG");
  // Two images of one size whose FATs differ (one file of 3 clusters, one
  // of 20), so that a stale FAT would show in the free space.
  const floppy_entry one[] = {{.path = "ONE.TXT", .size = 1500}};
  const floppy_entry two[] = {{.path = "TWO.TXT", .size = 10000}};
  ASSERT_EQ(make_floppy(image, {std::begin(one), std::end(one)}, {.label = "ONE"}), "");
  ASSERT_EQ(make_floppy(other, {std::begin(two), std::end(two)}, {.label = "TWO"}), "");
  const std::string one_bytes = read_host_file(image), two_bytes = read_host_file(other);
  ASSERT_EQ(one_bytes.size(), two_bytes.size());

  // Rewritten at once after a mount: read again.
  EXPECT_EQ(root_names(image), (std::vector<std::string>{"ONE", "ONE.TXT"}));
  rewrite_in_place(image, two_bytes);
  EXPECT_EQ(root_names(image), (std::vector<std::string>{"TWO", "TWO.TXT"}));

  // Once the image's last change is old enough, mounts after the first
  // take what it read.
  struct stat st{};
  ASSERT_EQ(stat(image.c_str(), &st), 0);
  // The memo judges a change's age by the clock against the file system's
  // change time; where the two disagree (a clock moved for a test run while
  // file times stay real) it never trusts an image, and there is nothing
  // here to wait for.
  const auto clock_now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  if (clock_now + 5 < st.st_ctim.tv_sec || clock_now > st.st_ctim.tv_sec + 600)
    GTEST_SKIP() << "the clock and the file system's times disagree";
  while (std::chrono::system_clock::now().time_since_epoch() <
         std::chrono::seconds(st.st_ctim.tv_sec + 2))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint64_t reads = fat_volume_reads();
  fat_volume v;
  ASSERT_EQ(fat_mount(image, v), 0);
  uint64_t free_two = fat_free_bytes(v);
  EXPECT_EQ(root_names(image), (std::vector<std::string>{"TWO", "TWO.TXT"}));
  EXPECT_EQ(root_names(image), (std::vector<std::string>{"TWO", "TWO.TXT"}));
  EXPECT_EQ(fat_volume_reads(), reads + 1);

  // Rewritten after the memo was made, or replaced by another file: read
  // again, with the new FAT.
  rewrite_in_place(image, one_bytes);
  ASSERT_EQ(fat_mount(image, v), 0);
  EXPECT_GT(fat_free_bytes(v), free_two);
  EXPECT_EQ(root_names(image), (std::vector<std::string>{"ONE", "ONE.TXT"}));
  ASSERT_EQ(std::rename(other.c_str(), image.c_str()), 0);
  ASSERT_EQ(fat_mount(image, v), 0);
  EXPECT_EQ(fat_free_bytes(v), free_two);
  EXPECT_EQ(root_names(image), (std::vector<std::string>{"TWO", "TWO.TXT"}));
}

}  // namespace
