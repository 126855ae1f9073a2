// The plain file services on a host-directory drive: handles, paths taken
// without regard to case, current directories, and the DOS errors.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"

// Follows one file through its life. Writing "ab" at offset 4 turns 0123456789 into 0123ab6789 and
// leaves the position at 6. Seeking -3 from the end gives 10 - 3 = 7, and 1 from there gives 8, so
// a read of 16 bytes returns just the last two.
TEST(HostFiles, CreateWriteSeekReadRenameDelete) {
  scratch_dir dir;
  int h = dos_create("C:\\KORVEL.DB", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "0123456789", 10), 10);
  EXPECT_EQ(dos_seek(h, 4, 0), 4);
  EXPECT_EQ(dos_write(h, "ab", 2), 2);
  EXPECT_EQ(dos_seek(h, -3, 2), 7);
  EXPECT_EQ(dos_seek(h, 1, 1), 8);
  // Zeroed so that the two bytes read below form a terminated string.
  char buf[16] = {};
  EXPECT_EQ(dos_read(h, buf, 16), 2);
  EXPECT_STREQ(buf, "89");
  EXPECT_EQ(dos_read(h, buf, 16), 0);  // at the end
  EXPECT_EQ(dos_commit(h), 0);
  EXPECT_EQ(dos_close(h), 0);
  // The handle is no longer valid after the first close, so a second one reports error 6.
  EXPECT_EQ(dos_close(h), -1);
  EXPECT_EQ(dos_error(), 6);
  EXPECT_EQ(read_host_file(dir.file("KORVEL.DB")), "0123ab6789");

  // Created with the name as given; found again in any case.
  EXPECT_EQ(dos_read_all("c:\\korvel.db"), "0123ab6789");
  // The old name is matched in any case, but the new one reaches the host spelled as given, which
  // the host path below relies on.
  EXPECT_EQ(dos_rename("C:\\korvel.db", "C:\\Old_Db.db"), 0);
  EXPECT_EQ(read_host_file(dir.file("Old_Db.db")), "0123ab6789");
  EXPECT_EQ(dos_access("C:\\OLD_DB.DB", 0), 0);
  EXPECT_EQ(dos_delete("C:\\OLD_DB.DB"), 0);
  EXPECT_EQ(access(dir.file("Old_Db.db").c_str(), F_OK), -1);
  EXPECT_EQ(dos_access("C:\\OLD_DB.DB", 0), -1);
  EXPECT_EQ(dos_error(), 2);
}

// A create whose name differs from an existing file only in case must reuse that file and keep its
// host spelling. The name has no drive letter, so it resolves on C:, which scratch_dir made
// current.
TEST(HostFiles, CreateTruncatesTheExistingFileWhateverItsCase) {
  scratch_dir dir;
  write_host_file(dir.file("korvl.ini"), "C:\\OLD 3");
  int h = dos_create("KORVL.INI", 0);
  ASSERT_GE(h, 0);
  dos_write(h, "C:\\NEW 0", 8);
  dos_close(h);
  EXPECT_EQ(read_host_file(dir.file("korvl.ini")), "C:\\NEW 0");
  // On a host that tells case apart, a second file under the upper-case name would show up here.
  EXPECT_EQ(access(dir.file("KORVL.INI").c_str(), F_OK), -1);
}

// Mode 0 opens for reading and 1 for writing; using a handle the other way is error 5, and the
// unknown mode 3 is error 12. Both handles are open on the same file at once and must be distinct.
TEST(HostFiles, ModesAndHandles) {
  scratch_dir dir;
  write_host_file(dir.file("A.TXT"), "abc");
  int r = dos_open("A.TXT", 0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(dos_write(r, "x", 1), -1);
  EXPECT_EQ(dos_error(), 5);
  int w = dos_open("A.TXT", 1);
  ASSERT_GE(w, 0);
  EXPECT_NE(w, r);
  char c;
  EXPECT_EQ(dos_read(w, &c, 1), -1);
  EXPECT_EQ(dos_error(), 5);
  EXPECT_EQ(dos_write(w, "X", 1), 1);
  dos_close(w);
  dos_close(r);
  EXPECT_EQ(read_host_file(dir.file("A.TXT")), "Xbc");
  EXPECT_EQ(dos_open("A.TXT", 3), -1);
  EXPECT_EQ(dos_error(), 12);

  // Handles run out, and come back when closed.
  std::vector<int> handles;
  // The bound of 100 stops the loop if opens never fail; the size check below then reports it.
  for (int i = 0; i < 100; ++i) {
    int h = dos_open("A.TXT", 0);
    if (h < 0) break;
    handles.push_back(h);
  }
  // Read before the handles are closed, so that it still tells why the last open failed.
  EXPECT_EQ(dos_error(), 4);
  EXPECT_LT(handles.size(), 100u);
  for (int h : handles) dos_close(h);
  int h = dos_open("A.TXT", 0);
  EXPECT_GE(h, 0);
  dos_close(h);
}

// Each call must return -1 and leave its own DOS error. Error 2 is for a missing last component,
// and 3 for a path that cannot be followed or, with rmdir and chdir, a target that is not a
// directory.
TEST(HostFiles, Errors) {
  scratch_dir dir;
  mkdir(dir.file("Sub").c_str(), 0777);
  write_host_file(dir.file("F.TXT"), "f");
  write_host_file(dir.file("G.TXT"), "g");
  std::string cwd;
  struct {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers; the string
    // parameter is there for the one case that asks for a current directory.
    int (*call)(std::string&);
    int error;
  } cases[] = {
      {"open missing file", [](std::string&) { return dos_open("C:\\NONE.TXT", 0); }, 2},
      {"open in missing dir", [](std::string&) { return dos_open("C:\\NODIR\\F.TXT", 0); }, 3},
      {"open through a file", [](std::string&) { return dos_open("C:\\F.TXT\\X", 0); }, 3},
      {"open a directory", [](std::string&) { return dos_open("C:\\SUB", 0); }, 5},
      {"bad drive letter", [](std::string&) { return dos_open("1:\\F.TXT", 0); }, 15},
      {"unmapped drive", [](std::string&) { return dos_open("Q:\\F.TXT", 0); }, 15},
      {"empty component", [](std::string&) { return dos_open("C:\\SUB\\\\F.TXT", 0); }, 3},
      {"above the root", [](std::string&) { return dos_open("C:\\..\\F.TXT", 0); }, 3},
      {"create in missing dir", [](std::string&) { return dos_create("C:\\NODIR\\N.TXT", 0); }, 3},
      {"create over a directory", [](std::string&) { return dos_create("C:\\SUB", 0); }, 5},
      {"create a wildcard name", [](std::string&) { return dos_create("C:\\A*.TXT", 0); }, 3},
      {"rename onto another file", [](std::string&) { return dos_rename("F.TXT", "G.TXT"); }, 5},
      {"rename to another drive", [](std::string&) { return dos_rename("C:\\F.TXT", "D:\\F.TXT"); }, 17},
      {"rename missing", [](std::string&) { return dos_rename("NONE.TXT", "N.TXT"); }, 2},
      {"delete a directory", [](std::string&) { return dos_delete("SUB"); }, 5},
      {"delete missing", [](std::string&) { return dos_delete("NONE.TXT"); }, 2},
      {"delete a wildcard", [](std::string&) { return dos_delete("*.TXT"); }, 2},
      {"mkdir existing (other case)", [](std::string&) { return dos_mkdir("C:\\SUB"); }, 5},
      {"mkdir in missing dir", [](std::string&) { return dos_mkdir("C:\\NODIR\\X"); }, 3},
      {"rmdir missing", [](std::string&) { return dos_rmdir("C:\\NODIR"); }, 3},
      {"rmdir a file", [](std::string&) { return dos_rmdir("C:\\F.TXT"); }, 3},
      {"chdir to a file", [](std::string&) { return dos_chdir("C:\\F.TXT"); }, 3},
      {"chdir missing", [](std::string&) { return dos_chdir("C:\\NODIR"); }, 3},
      {"attributes of missing", [](std::string&) { return dos_get_attributes("C:\\NONE"); }, 2},
      {"read a bad handle", [](std::string&) { return static_cast<int>(dos_read(99, nullptr, 1)); }, 6},
      {"seek a bad handle", [](std::string&) { return static_cast<int>(dos_seek(-1, 0, 0)); }, 6},
      {"cwd of an unmapped drive", [](std::string& s) { return dos_get_cwd(17, s); }, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(cwd), -1) << c.what;
    EXPECT_EQ(dos_error(), c.error) << c.what;
  }
  // The refused renames and deletes must have left both files as they were.
  EXPECT_EQ(read_host_file(dir.file("G.TXT")), "g");
  EXPECT_EQ(read_host_file(dir.file("F.TXT")), "f");
}

// Two numberings meet here. dos_get_drive, dos_set_drive and drives_map count from A: as 0, so C:
// is 2 and D: is 3. dos_get_cwd takes 0 for the current drive and counts from A: as 1, so C: is 3
// and D: is 4.
TEST(HostFiles, CurrentDirectoriesPerDrive) {
  scratch_dir dir;
  mkdir(dir.file("Cat").c_str(), 0777);
  mkdir(dir.file("Cat/Disks").c_str(), 0777);
  write_host_file(dir.file("Cat/Disks/a.txt"), "in disks");
  // D: lies inside the scratch directory, so it is removed along with it.
  std::string d_root = dir.file("d-drive");
  mkdir(d_root.c_str(), 0777);
  mkdir((d_root + "/Work").c_str(), 0777);
  drives_map(3, d_root);

  std::string cwd;
  ASSERT_EQ(dos_get_cwd(0, cwd), 0);
  EXPECT_EQ(cwd, "");
  EXPECT_EQ(dos_chdir("cat\\disks"), 0);
  ASSERT_EQ(dos_get_cwd(0, cwd), 0);
  // The current directory comes back in upper case and without a leading backslash, whatever the
  // host spelling; the root is the empty string.
  EXPECT_EQ(cwd, "CAT\\DISKS");
  EXPECT_EQ(dos_read_all("A.TXT"), "in disks");
  EXPECT_EQ(dos_read_all("C:A.TXT"), "in disks");
  // From CAT\DISKS this goes up to CAT, down to DISKS again, stays there for the "." and finds
  // a.txt.
  EXPECT_EQ(dos_read_all("..\\DISKS\\.\\A.TXT"), "in disks");
  EXPECT_EQ(dos_chdir(".."), 0);
  ASSERT_EQ(dos_get_cwd(3, cwd), 0);
  EXPECT_EQ(cwd, "CAT");

  // A drive letter in chdir changes that drive's directory, not the
  // current drive.
  EXPECT_EQ(dos_chdir("D:\\WORK"), 0);
  EXPECT_EQ(dos_get_drive(), 2);
  ASSERT_EQ(dos_get_cwd(4, cwd), 0);
  EXPECT_EQ(cwd, "WORK");
  // The result is the number of drives, 4 for A: to D:, and not the drive selected;
  // dos_logical_drives below agrees.
  EXPECT_EQ(dos_set_drive(3), 4);
  EXPECT_EQ(dos_get_drive(), 3);
  int h = dos_create("NEW.TXT", 0);
  ASSERT_GE(h, 0);
  dos_close(h);
  // The name had no path, so the file must land in D:'s own current directory, \WORK, set before
  // D: was selected.
  EXPECT_EQ(access((d_root + "/Work/NEW.TXT").c_str(), F_OK), 0);
  // Selecting an unmapped drive leaves the current drive.
  EXPECT_EQ(dos_set_drive(20), 4);
  EXPECT_EQ(dos_get_drive(), 3);
  EXPECT_EQ(dos_logical_drives(), 4);

  // The current directory cannot be removed; another can.
  EXPECT_EQ(dos_rmdir("D:\\WORK"), -1);
  EXPECT_EQ(dos_error(), 16);
  EXPECT_EQ(dos_mkdir("D:\\Empty"), 0);
  EXPECT_EQ(dos_get_attributes("D:\\EMPTY"), 16);
  EXPECT_EQ(dos_rmdir("D:\\EMPTY"), 0);
  // C: is not the current drive now, but its remembered directory is still CAT, so the removal is
  // refused with 16.
  EXPECT_EQ(dos_rmdir("C:\\CAT"), -1);  // C:'s current directory
  EXPECT_EQ(dos_error(), 16);
  // With C: back at its root, CAT is no longer in use, and what stops the removal is its content,
  // Disks: error 5 instead of 16.
  EXPECT_EQ(dos_chdir("C:\\"), 0);
  EXPECT_EQ(dos_rmdir("C:\\CAT"), -1);  // not empty
  EXPECT_EQ(dos_error(), 5);
}

TEST(HostFiles, FileTimesAndAttributes) {
  scratch_dir dir;
  // DOS times carry no zone, so the zone is fixed to make the host's seconds below predictable.
  setenv("TZ", "UTC", 1);
  tzset();
  int h = dos_create("T.TXT", 0);
  ASSERT_GE(h, 0);
  // A date packs years since 1980, month and day: 11 is 1991. A time packs hours, minutes and
  // seconds halved: 10 stands for 20 seconds, so only even seconds can make the round trip.
  uint16_t date = (11 << 9) | (3 << 5) | 7, time = (13 << 11) | (5 << 5) | 10;  // 1991-03-07 13:05:20
  EXPECT_EQ(dos_set_file_time(h, date, time), 0);
  dos_close(h);
  // Checked on the host after the close, so closing must not replace the time that was set.
  struct stat st;
  ASSERT_EQ(stat(dir.file("T.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 668351120);
  h = dos_open("T.TXT", 0);
  uint16_t d2 = 0, t2 = 0;
  EXPECT_EQ(dos_get_file_time(h, &d2, &t2), 0);
  EXPECT_EQ(d2, date);
  EXPECT_EQ(t2, time);
  dos_close(h);
  EXPECT_EQ(dos_get_attributes("T.TXT"), dos_attr_archive);
  EXPECT_EQ(dos_get_attributes("C:\\"), dos_attr_directory);
  EXPECT_EQ(dos_access("T.TXT", 2), 0);
  EXPECT_EQ(dos_access("T.TXT", 4), 0);
}
