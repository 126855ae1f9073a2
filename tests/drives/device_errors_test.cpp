// Device errors and the critical-error protocol: drive not ready until a
// diskette appears (retry), ignore, abort, write protection of diskettes,
// media that is not FAT and images cut short.
#include <sys/stat.h>
#include <unistd.h>

#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"

namespace {

// Record of the critical-error calls a test provokes, plus the instructions for the next one.
// word, code and device hold only the latest call, while calls keeps adding up within a scope.
// code starts at -1 because 0 is a real code here (the write-protected diskette).
struct handler_log {
  int calls = 0;
  int word = 0, code = -1;
  std::string device;
  int answer = 0;
  std::string image_to_insert, image_path;  // on the first call
};
// Global because the handler is a plain function and has no argument through which a test could
// pass state.
handler_log g_log;

int logging_handler(int word, int code, const char* device) {
  ++g_log.calls;
  g_log.word = word;
  g_log.code = code;
  g_log.device = device;
  // Moving the image into place inside the handler plays the user inserting a diskette while the
  // program waits: the path is missing at the first attempt and present at the retry.
  if (g_log.calls == 1 && !g_log.image_to_insert.empty())
    rename(g_log.image_to_insert.c_str(), g_log.image_path.c_str());
  return g_log.answer;
}

// Installs the handler for one block and removes it even when an ASSERT leaves the test early. The
// constructor clears the whole log, so image_to_insert and image_path must be set after the scope
// is made.
struct handler_scope {
  explicit handler_scope(int answer) {
    g_log = handler_log{};
    g_log.answer = answer;
    dos_set_critical_handler(logging_handler);
  }
  ~handler_scope() { dos_set_critical_handler(nullptr); }
};

}  // namespace

TEST(DeviceErrors, DriveNotReadyThenRetryAfterTheDisketteIsInserted) {
  scratch_dir dir;
  std::string ready = dir.file("ready.img");
  ASSERT_EQ(make_floppy(ready, {}, {.kilobytes = 720, .label = "LATE"}), "");
  std::string image = dir.file("a.img");
  drives_map(0, image);
  handler_scope scope(1);
  g_log.image_to_insert = ready;
  g_log.image_path = image;
  std::vector<dos_entry> entries = dos_list("A:\\*.*", 0x3F);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "LATE");
  // One call only: the retry found the diskette and did not ask again.
  EXPECT_EQ(g_log.calls, 1);
  EXPECT_EQ(g_log.code, 2);
  EXPECT_EQ(g_log.word & 0xFF, 0);        // drive A:
  EXPECT_EQ(g_log.word & 0x8100, 0);      // a disk, reading
  EXPECT_EQ(g_log.device, "A:");
}

TEST(DeviceErrors, IgnoreOrNoHandlerFails) {
  scratch_dir dir;
  drives_map(0, dir.file("missing.img"));
  drives_map(3, dir.file("missing-dir"));
  {
    handler_scope scope(0);
    dos_find find;
    EXPECT_EQ(dos_find_first("A:\\*.*", 0x3F, &find), -1);
    EXPECT_EQ(dos_error(), 21);
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(dos_open("D:\\X.TXT", 0), -1);
    EXPECT_EQ(dos_error(), 21);
    EXPECT_EQ(g_log.calls, 2);
    EXPECT_EQ(g_log.word & 0xFF, 3);
    // B: is not mapped: drive not ready, then invalid drive.
    EXPECT_EQ(dos_open("B:\\X.TXT", 0), -1);
    EXPECT_EQ(dos_error(), 15);
    EXPECT_EQ(g_log.code, 2);
    // Drives count from 1 here, so 1 is A: with its missing image; drives_map and the low byte of
    // word count from 0.
    EXPECT_EQ(dos_free_space(1), -1);
  }
  // The scope has ended, so no handler is installed; the outcome is the same as for answer 0.
  EXPECT_EQ(dos_open("A:\\X.TXT", 0), -1);
  EXPECT_EQ(dos_error(), 21);
}

// EXPECT_EXIT runs the block in a child process, so neither the exit nor the handler set there
// reaches the other tests.
TEST(DeviceErrorsDeathTest, AbortEndsTheProgramWith255) {
  scratch_dir dir;
  drives_map(0, dir.file("missing.img"));
  EXPECT_EXIT(
      {
        dos_set_critical_handler([](int, int, const char*) { return 2; });
        dos_open("A:\\X.TXT", 0);
      },
      testing::ExitedWithCode(255), "");
}

TEST(DeviceErrors, NothingIsEverWrittenToADiskette) {
  scratch_dir dir;
  std::string image = dir.file("disk.img");
  ASSERT_EQ(make_floppy(image, {{.path = "F.TXT", .content = "file"}, {.path = "D/"}}, {.label = "RO"}), "");
  drives_map(0, image);
  std::string before = read_host_file(image);
  handler_scope scope(0);
  // The calls run in order while the table is being filled; the loop below only checks their
  // results. Each of the seven must reach the handler once, which gives the count of 7.
  struct {
    const char* what;
    int result;
  } cases[] = {
      {"create", dos_create("A:\\NEW.TXT", 0)},
      {"open for writing", dos_open("A:\\F.TXT", 1)},
      {"open read/write", dos_open("A:\\F.TXT", 2)},
      {"delete", dos_delete("A:\\F.TXT")},
      {"rename", dos_rename("A:\\F.TXT", "A:\\G.TXT")},
      {"mkdir", dos_mkdir("A:\\NEWDIR")},
      {"rmdir", dos_rmdir("A:\\D")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, -1) << c.what;
  EXPECT_EQ(g_log.calls, 7);
  EXPECT_EQ(g_log.code, 0);
  EXPECT_EQ(g_log.word & 0x0100, 0x0100);  // writing
  EXPECT_EQ(dos_error(), 5);
  // A handle open for reading refuses writes and time changes.
  int h = dos_open("A:\\F.TXT", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "x", 1), -1);
  EXPECT_EQ(dos_set_file_time(h, 0x21, 0), -1);
  dos_close(h);
  EXPECT_EQ(dos_access("A:\\F.TXT", 2), -1);
  EXPECT_EQ(dos_access("A:\\F.TXT", 4), 0);
  EXPECT_EQ(read_host_file(image), before);
}

TEST(DeviceErrors, MediaThatIsNotFatAndImagesCutShort) {
  scratch_dir dir;
  handler_scope scope(0);
  std::string junk = dir.file("junk.img");
  // 368640 bytes is 360 KB, a real diskette size, so the content has to be what gets refused.
  write_host_file(junk, std::string(368640, '\x5A'));
  drives_map(0, junk);
  dos_find find;
  EXPECT_EQ(dos_find_first("A:\\*.*", 0x3F, &find), -1);
  EXPECT_EQ(g_log.code, 7);
  EXPECT_EQ(dos_error(), 26);
  write_host_file(junk, "");  // an empty file
  EXPECT_EQ(dos_find_first("A:\\*.*", 0x3F, &find), -1);
  EXPECT_EQ(g_log.code, 7);

  // A 1.44 MB image whose file lies past the end of the image.
  std::string image = dir.file("short.img");
  ASSERT_EQ(make_floppy(image, {{.path = "BIG.DAT", .content = std::string(200000, 'b')}}), "");
  ASSERT_EQ(truncate(image.c_str(), 100000), 0);
  drives_map(1, image);
  std::vector<dos_entry> entries = dos_list("B:\\*.*", 0x3F);
  ASSERT_EQ(entries.size(), 1u);
  // The directory lies near the start and survives the cut, so the listing still shows the full
  // size; only opening the file finds the data missing.
  EXPECT_EQ(entries[0].size, 200000u);
  EXPECT_EQ(dos_open("B:\\BIG.DAT", 0), -1);
  EXPECT_EQ(g_log.code, 8);
  EXPECT_EQ(dos_error(), 27);
}

// The two kinds of damage end differently: a broken chain already fails at open, while a looping
// one is read up to the size in the directory.
TEST(DeviceErrors, BrokenAndLoopingChainsEndWithADataError) {
  scratch_dir dir;
  handler_scope scope(0);
  std::string image = dir.file("chain.img");
  // 3000 bytes need six clusters of 512 (five hold only 2560).
  ASSERT_EQ(make_floppy(image, {{.path = "F.DAT", .content = std::string(3000, 'f')}}), "");  // clusters 2..7
  drives_map(0, image);
  ASSERT_EQ(dos_read_all("A:\\F.DAT"), std::string(3000, 'f'));
  // FAT12 entries 2 and 3 share bytes 3..5 of the FAT (sector 1).
  std::string bytes = read_host_file(image);
  std::string good = bytes;
  bytes[512 + 3] = 0x00;
  bytes[512 + 4] = 0x00;  // entry 2 -> 0: the chain breaks after one cluster
  write_host_file(image, bytes);
  EXPECT_EQ(dos_open("A:\\F.DAT", 0), -1);
  EXPECT_EQ(g_log.code, 4);
  EXPECT_EQ(dos_error(), 23);
  bytes = good;
  bytes[512 + 3] = 0x02;
  // Entry 2 is byte 3 plus the low half of byte 4; the high half belongs to entry 3 and is kept.
  bytes[512 + 4] = static_cast<char>((static_cast<unsigned char>(bytes[512 + 4]) & 0xF0));  // entry 2 -> 2
  write_host_file(image, bytes);
  std::string looped = dos_read_all("A:\\F.DAT");
  EXPECT_EQ(looped.size(), 3000u);  // the same cluster again and again, but it ends
}

TEST(DeviceErrors, ReplacingTheImageIsChangingTheDiskette) {
  scratch_dir dir;
  std::string image = dir.file("a.img");
  ASSERT_EQ(make_floppy(image, {}, {.kilobytes = 720, .label = "FIRST"}), "");
  drives_map(0, image);
  EXPECT_EQ(dos_list("A:\\*.*", dos_attr_volume)[0].name, "FIRST");
  std::string next = dir.file("next.img");
  ASSERT_EQ(make_floppy(next, {}, {.label = "SECOND"}), "");
  // The drive is not mapped again: the new file under the same path must be noticed by itself.
  ASSERT_EQ(rename(next.c_str(), image.c_str()), 0);
  EXPECT_EQ(dos_list("A:\\*.*", dos_attr_volume)[0].name, "SECOND");
  // An empty 1.44 MB diskette has 2847 free clusters of 512 bytes, 1457664 in all. The first image
  // was 720 KB, so a size remembered from it would fail here.
  EXPECT_EQ(dos_free_space(1), 1457664);
}
