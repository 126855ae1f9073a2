// The file manager's pure pieces, by tables: rewriting the filter on a
// directory change, normalising a file pattern, the date and time texts of the
// listing, the sort comparisons at their edges, and a directory that
// cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "filemgr/dir_list.h"
#include "filemgr/path_parts.h"
#include "platform/drives.h"
#include "support/run_korvel.h"

namespace {

TEST(FilePattern, directory_changes_rewrite_the_filter) {
  struct {
    const char* file_pattern;
    const char* up;
    const char* into_games;
  } cases[] = {
      {"A:\\GAMES\\OLD\\*.*", "A:\\GAMES\\*.*", "A:\\GAMES\\OLD\\GAMES\\*.*"},
      {"A:\\GAMES\\*.EXE", "A:\\*.EXE", "A:\\GAMES\\GAMES\\*.EXE"},
      {"A:\\*.*", "A:\\*.*", "A:\\GAMES\\*.*"},
      {"\\X\\*", "\\*.*", "\\X\\GAMES\\*.*"},   // an empty extension becomes .*
      {"C:*.*", "C:\\*.*", "C:\\GAMES\\*.*"},    // an empty directory part is the root
      {"C:\\SUB\\F???.TXT", "C:\\F???.TXT", "C:\\SUB\\GAMES\\F???.TXT"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file_pattern);
    EXPECT_EQ(pattern_up(k.file_pattern), k.up);
    EXPECT_EQ(pattern_into(k.file_pattern, "GAMES"), k.into_games);
  }
  EXPECT_EQ(pattern_into("C:\\*.*", "NAME.EXT"), "C:\\NAME.EXT\\*.*");
  EXPECT_EQ(entry_path("A:\\GAMES\\*.EXE", "CHESS", "EXE"), "A:\\GAMES\\CHESS.EXE");
  EXPECT_EQ(entry_path("A:\\*.*", "README", ""), "A:\\README");
  EXPECT_EQ(pattern_directory("A:\\GAMES\\*.EXE"), "A:\\GAMES");
  EXPECT_EQ(pattern_directory("A:\\*.*"), "A:\\");
}

TEST(FilePattern, normalize_without_a_search) {
  EXPECT_EQ(normalize_pattern("C:"), "C:\\*.*");
  EXPECT_EQ(normalize_pattern(""), "\\*.*");  // the root of the current drive
  EXPECT_EQ(normalize_pattern("A:\\GAMES\\"), "A:\\GAMES\\*.*");
  EXPECT_EQ(normalize_pattern("A:\\F?LE"), "A:\\F?LE");
  EXPECT_EQ(normalize_pattern("*.EXE"), "*.EXE");
}

TEST(Listing, date_and_time_texts) {
  auto date = [](int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
  };
  auto time = [](int h, int m) { return static_cast<uint16_t>(h << 11 | m << 5); };
  EXPECT_EQ(listing_date_text(date(1991, 3, 7)), " 7 Mar 1991");
  EXPECT_EQ(listing_date_text(date(2107, 12, 31)), "31 Dec 2107");
  EXPECT_EQ(listing_date_text(date(1990, 13, 5)), " 5 ??? 1990");
  EXPECT_EQ(listing_date_text(date(1990, 0, 5)), " 5 ??? 1990");
  EXPECT_EQ(listing_time_text(time(0, 5)), "12:05  am");
  EXPECT_EQ(listing_time_text(time(11, 59)), "11:59  am");
  EXPECT_EQ(listing_time_text(time(12, 0)), "12:00  pm");
  EXPECT_EQ(listing_time_text(time(23, 9)), "11:09  pm");
}

TEST(Listing, comparisons) {
  dir_entry high = make_entry(0x20, 0, 0, 0, "\x82Z.TXT", 'A');
  dir_entry ascii = make_entry(0x20, 0, 0, 0, "A.TXT", 'A');
  // Bytes from 128 up sort before ASCII (signed characters).
  EXPECT_EQ(compare_entries(high, ascii, sort_key::name), -1);
  EXPECT_EQ(compare_entries(ascii, high, sort_key::name), 1);
  EXPECT_EQ(compare_entries(ascii, ascii, sort_key::name), 0);
  // Sizes compare whole: 3 GiB after 1 byte.
  dir_entry big = make_entry(0x20, 0, 0, 0xC0000000u, "BIG", 'A');
  dir_entry one = make_entry(0x20, 0, 0, 1, "ONE", 'A');
  EXPECT_EQ(compare_entries(big, one, sort_key::size), 1);
  EXPECT_EQ(compare_entries(one, big, sort_key::size), -1);
  // Directories by their bit, whatever else is set; never a volume label.
  EXPECT_TRUE(entry_is_directory(make_entry(0x11, 0, 0, 0, "RO", 'A')));
  EXPECT_TRUE(entry_is_directory(make_entry(0x12, 0, 0, 0, "HID", 'A')));
  EXPECT_FALSE(entry_is_directory(make_entry(0x08, 0, 0, 0, "LABEL", 'A')));
  dir_entry dot = make_entry(0x10, 0, 0, 0, ".", 'A'), dotdot = make_entry(0x10, 0, 0, 0, "..", 'A');
  EXPECT_STREQ(dot.base, "");
  EXPECT_STREQ(dotdot.base, ".");
  EXPECT_TRUE(entry_is_parent(dot) && entry_is_parent(dotdot));
  EXPECT_EQ(entry_line(make_entry(0x10, 0, 0, 0, "GAMES", 'A')).substr(0, 24), " GAMES            <DIR> ");
}

// A directory the user may not read lists nothing (and the file manager
// then says "No file(s) or sub-directory(s) found"); run in a child as an
// unprivileged user, since the superuser reads every directory.
TEST(Listing, unreadable_directory_lists_nothing) {
  temp_dir c;
  std::filesystem::create_directory(c.file("LOCKED"));
  write_file(c.file("LOCKED/IN.TXT"), "in");
  ::chmod(c.path.c_str(), 0755);
  ::chmod(c.file("LOCKED").c_str(), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    drives_reset();
    if (drives_map(2, c.path) != 0) ::_exit(4);
    dir_list list;
    read_directory({"C:\\LOCKED\\*.*", "/F"}, list);
    dir_list readable;
    read_directory({"C:\\*.*", "/F"}, readable);
    ::_exit(list.entries.empty() && readable.entries.size() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(c.file("LOCKED").c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
