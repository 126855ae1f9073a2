// file_copy on host directories and diskette images, called in the test's
// own process on the headless grid: the bytes and the date and time of the
// target, the overwrite question and its flag, moves that must not lose
// the file, copies onto the source itself, a copy cut off half-way by a
// file-size limit, a full disk, and diskettes that must stay unchanged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "filemgr/file_copy.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "platform/video.h"
#include "screen/video.h"
#include "support/floppy.h"
#include "support/run_korvel.h"
#include "support/small_disk.h"

namespace {

// A fixed local time, a January noon (no daylight-saving change near it).
std::time_t fixed_time() {
  std::tm tm{};
  tm.tm_year = 2001 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 15;
  tm.tm_hour = 12;
  tm.tm_min = 34;
  tm.tm_sec = 56;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::time_t mtime_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Names in a host directory other than the expected ones: leftovers.
std::string leftovers(const std::string& dir, std::initializer_list<std::string> expected) {
  std::string out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    bool known = false;
    for (const std::string& x : expected) known = known || x == name;
    if (!known) out += name + " ";
  }
  return out;
}

struct FileCopy : ::testing::Test {
  temp_dir c;  // drive C:
  std::string text = std::string(150000, 'k') + "end";

  void SetUp() override {
    headless_enable();
    video_close();
    ASSERT_GE(screen_init(), 0);
    drives_reset();
    ASSERT_EQ(drives_map(2, c.path), 0);
    dos_set_drive(2);
    write_file(c.file("SOURCE.TXT"), text);
    struct utimbuf times {fixed_time(), fixed_time()};
    ASSERT_EQ(::utime(c.file("SOURCE.TXT").c_str(), &times), 0);
  }
  void TearDown() override { headless_disable(); }
  std::string status() const { return headless_row_text(23); }
};

TEST_F(FileCopy, copy_gives_the_bytes_and_the_time_and_leaves_no_temporary_file) {
  ASSERT_EQ(std::filesystem::create_directory(c.file("sub")), true);
  EXPECT_EQ(file_copy("C:\\SOURCE.TXT", "C:\\SUB\\COPY.TXT", file_copy_copy), 0);
  EXPECT_EQ(read_file(c.file("sub/COPY.TXT")), text);
  EXPECT_EQ(mtime_of(c.file("sub/COPY.TXT")), fixed_time());
  EXPECT_EQ(read_file(c.file("SOURCE.TXT")), text);
  EXPECT_EQ(leftovers(c.path, {"SOURCE.TXT", "sub"}), "");
  EXPECT_EQ(leftovers(c.file("sub"), {"COPY.TXT"}), "");
  // A relative target goes to the current directory; an empty file too.
  write_file(c.file("EMPTY"), "");
  EXPECT_EQ(file_copy("EMPTY", "EMPTY2", file_copy_copy), 0);
  EXPECT_TRUE(std::filesystem::exists(c.file("EMPTY2")));
  EXPECT_EQ(read_file(c.file("EMPTY2")), "");
}

TEST_F(FileCopy, existing_target_asks_and_n_keeps_both_files) {
  struct Case {
    const char* key;
    int16_t mode;
    int result;
    bool replaced;
    bool source_kept;
  } cases[] = {
      {"n", file_copy_copy, -1, false, true},
      {"N", file_copy_move, -1, false, true},
      {"xy", file_copy_copy, 0, true, true},  // other keys are read again
      {"Y", file_copy_move, 0, true, false},
      {"", file_copy_copy | file_copy_overwrite, 0, true, true},  // no question: no key needed
      {"", file_copy_move | file_copy_overwrite, 0, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("keys ") + k.key + " mode " + std::to_string(k.mode));
    write_file(c.file("SOURCE.TXT"), text);
    // The old target is found whatever case its host name has.
    write_file(c.file("target.txt"), "old");
    int bells = headless_bell_count();
    headless_push_keys(k.key);
    EXPECT_EQ(file_copy("C:\\SOURCE.TXT", "C:\\TARGET.TXT", k.mode), k.result);
    if (*k.key) {
      EXPECT_EQ(headless_bell_count(), bells + 1);  // once, before the question
      EXPECT_EQ(headless_peek_key(), 0);
    }
    EXPECT_EQ(read_file(c.file("target.txt")), k.replaced ? text : "old");
    EXPECT_EQ(std::filesystem::exists(c.file("SOURCE.TXT")), k.source_kept);
    EXPECT_EQ(leftovers(c.path, {"SOURCE.TXT", "target.txt"}), "");
  }
}

TEST_F(FileCopy, the_question_has_its_text) {
  write_file(c.file("T.TXT"), "old");
  headless_push_keys("<snap=asked>n");
  EXPECT_EQ(file_copy("SOURCE.TXT", "T.TXT", file_copy_copy), -1);
  EXPECT_NE(headless_snapshot("asked").find("Target exists .... OVERWRITE? <Y/N> .."),
            std::string::npos);
  EXPECT_EQ(status().find("Target exists"), std::string::npos);  // blanked afterwards
}

TEST_F(FileCopy, never_onto_itself_however_spelt) {
  ASSERT_EQ(drives_map(3, c.path), 0);  // D: is the same directory
  for (const char* target : {"C:\\SOURCE.TXT", "c:\\source.txt", "SOURCE.TXT", "D:\\Source.Txt",
                             "C:\\.\\SOURCE.TXT"}) {
    for (int16_t mode : {file_copy_copy, file_copy_move, int16_t(file_copy_move | file_copy_overwrite)}) {
      SCOPED_TRACE(std::string(target) + " mode " + std::to_string(mode));
      EXPECT_EQ(file_copy("C:\\SOURCE.TXT", target, mode), 5);
      EXPECT_EQ(read_file(c.file("SOURCE.TXT")), text);
    }
  }
  EXPECT_EQ(leftovers(c.path, {"SOURCE.TXT"}), "");
}

TEST_F(FileCopy, a_directory_or_a_missing_source_copies_nothing) {
  std::filesystem::create_directory(c.file("DIR"));
  EXPECT_EQ(file_copy("C:\\SOURCE.TXT", "C:\\DIR", file_copy_copy), 5);
  EXPECT_EQ(file_copy("C:\\NOSUCH.TXT", "C:\\X.TXT", file_copy_copy), 2);
  EXPECT_EQ(file_copy("C:\\SOURCE.TXT", "C:\\NODIR\\X.TXT", file_copy_copy), 3);
  EXPECT_EQ(leftovers(c.path, {"SOURCE.TXT", "DIR"}), "");
  EXPECT_TRUE(std::filesystem::is_empty(c.file("DIR")));
}

TEST_F(FileCopy, a_copy_cut_off_half_way_removes_what_it_wrote) {
  // In a child with a file-size limit below the source's size: the writes
  // stop half-way, "Error" shows, and neither a target nor a temporary
  // file is left; a move keeps its source, and an old target stays.
  for (int16_t mode : {file_copy_copy, file_copy_move, int16_t(file_copy_copy | file_copy_overwrite)}) {
    SCOPED_TRACE(mode);
    bool overwrite = mode & file_copy_overwrite;
    if (overwrite) write_file(c.file("COPY.TXT"), "old");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{50000, 50000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      headless_push_keys("<snap=error> ");
      int16_t result = file_copy("C:\\SOURCE.TXT", "C:\\COPY.TXT", mode);
      bool shown = headless_snapshot("error").find("Error") != std::string::npos;
      ::_exit(result == -1 && shown ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(c.file("SOURCE.TXT")), text);
    if (overwrite) {
      EXPECT_EQ(read_file(c.file("COPY.TXT")), "old");
      EXPECT_EQ(leftovers(c.path, {"SOURCE.TXT", "COPY.TXT"}), "");
    } else {
      EXPECT_EQ(leftovers(c.path, {"SOURCE.TXT"}), "");
    }
  }
}

TEST_F(FileCopy, a_full_disk_is_refused_before_anything_is_written) {
  small_disk disk(64 * 1024);
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const temp_dir& mount_point = disk.dir;
  ASSERT_EQ(drives_map(4, mount_point.path), 0);  // E:
  for (int16_t mode : {file_copy_copy, file_copy_move}) {
    headless_push_keys("<snap=full> ");
    EXPECT_EQ(file_copy("C:\\SOURCE.TXT", "E:\\COPY.TXT", mode), -1);
    EXPECT_NE(headless_snapshot("full").find("Not enough disk space available .. Press any key"),
              std::string::npos);
    EXPECT_EQ(read_file(c.file("SOURCE.TXT")), text);
    EXPECT_TRUE(std::filesystem::is_empty(mount_point.path));
  }
  // What fits is copied.
  write_file(c.file("SMALL.TXT"), "small");
  EXPECT_EQ(file_copy("C:\\SMALL.TXT", "E:\\SMALL.TXT", file_copy_move), 0);
  EXPECT_EQ(read_file(mount_point.file("SMALL.TXT")), "small");
  EXPECT_FALSE(std::filesystem::exists(c.file("SMALL.TXT")));
}

TEST_F(FileCopy, diskettes_are_never_written) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  // The entry holds the local time of fixed_time().
  std::string image = c.file("a.img");
  ASSERT_EQ(make_floppy(image, {{.path = "README.TXT", .time = "2001-01-15 12:34:56", .content = "on the diskette"}},
                        {.label = "DISK"}),
            "");
  std::string before = read_file(image);
  ASSERT_EQ(drives_map(0, image), 0);
  // Onto the diskette: the write protect error (no handler: it fails).
  EXPECT_EQ(file_copy("C:\\SOURCE.TXT", "A:\\SOURCE.TXT", file_copy_copy), 5);
  EXPECT_EQ(file_copy("C:\\SOURCE.TXT", "A:\\README.TXT", file_copy_copy | file_copy_overwrite), 5);
  // Moving off it is refused before the copy, with its message.
  headless_push_keys("<snap=refused> ");
  EXPECT_EQ(file_copy("A:\\README.TXT", "C:\\README.TXT", file_copy_move), -1);
  EXPECT_NE(headless_snapshot("refused").find("Cannot MOVE this file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(c.file("README.TXT")));
  // Copying off it works, with the diskette entry's date and time.
  EXPECT_EQ(file_copy("A:\\README.TXT", "C:\\README.TXT", file_copy_copy), 0);
  EXPECT_EQ(read_file(c.file("README.TXT")), "on the diskette");
  EXPECT_EQ(mtime_of(c.file("README.TXT")), fixed_time());
  EXPECT_EQ(read_file(image), before);
}

}  // namespace
