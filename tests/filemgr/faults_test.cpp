// The file manager on a diskette image, which is read-only: every change
// is refused with the write protect device error and the image's bytes are
// the same afterwards; and bad filters and names: a drive that is not
// mapped, a directory that is not there, names outside ASCII.
#include <gtest/gtest.h>

#include <filesystem>

#include "fm_fixture.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

const char write_protect[] = "Write protect error... Please correct, │<A>bort│<R>etry│<I>gnore│";

TEST(Diskette, every_change_is_refused_and_the_image_stays_as_it_was) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  temp_dir c;
  const floppy_entry files[] = {{.path = "GAMES/"},
                                {.path = "README.TXT", .time = "1999-12-31 23:58:00", .content = "read me"},
                                {.path = "RUN.EXE", .time = "1999-12-31 23:58:00", .content = "MZ"}};
  std::string image = c.file("a.img");
  ASSERT_EQ(make_floppy(image, {std::begin(files), std::end(files)}, {.label = "DISK"}), "");
  const std::string before = read_file(image);
  // Sorted by name: DISK (the label), GAMES, README.TXT, RUN.EXE.
  std::string keys = into_manager("A:\\*.*") + sort_by(0) + "<snap=list>";
  keys += "<Down><Down><F1>y<snap=delete>i<snap=delete_failed> " + sort_by(0);
  keys += "<Down><Down><F3>C:\\MOVED.TXT<Enter>y<snap=move>i<snap=move_refused> " + sort_by(0);
  keys += "<Down><Down><F2>A:\\COPY.TXT<Enter>y<snap=copy>i<snap=copy_failed> " + sort_by(0);
  keys += "<Down><Down><Down><F10><Enter><snap=run> ";
  keys += "<Up><F2>C:\\COPIED.TXT<Enter>y" + sort_by(0) + leave_all;
  korvel_run r = run(c.path, keys, {"--drive", "A:=" + image});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& list = r.snap("list");
  EXPECT_EQ(shown_names(list), (std::vector<std::string>{"DISK", "GAMES", "README.TXT", "RUN.EXE"}));
  EXPECT_TRUE(contains(shown_lines(list)[0], "<VOLID>"));
  EXPECT_TRUE(contains(r.snap("delete").row(status_row), write_protect));
  EXPECT_TRUE(contains(r.snap("delete_failed").row(status_row), "Error in deleting file ... Press any key"));
  EXPECT_TRUE(contains(r.snap("move").row(status_row), write_protect));
  EXPECT_TRUE(contains(r.snap("move_refused").row(status_row), "Cannot MOVE this file"));
  EXPECT_FALSE(fs::exists(c.file("MOVED.TXT")));
  EXPECT_TRUE(contains(r.snap("copy").row(status_row), write_protect));
  // Ignored, the write protect error leaves the copy undone, which it says.
  EXPECT_TRUE(contains(r.snap("copy_failed").row(status_row), "Cannot create DESTINATION file ... Press any key"));
  EXPECT_TRUE(contains(r.snap("run").row(status_row), "Error in execution of child process ... Press any key"));
  // Reading from it is fine: the copy has the entry's bytes.
  EXPECT_EQ(read_file(c.file("COPIED.TXT")), "read me");
  EXPECT_EQ(read_file(image), before);
}

TEST(Catalogue, its_open_files_are_never_deleted_moved_or_overwritten) {
  temp_dir c;
  // C:\ sorted by name: KORVEL.DB, KORVEL.IDX, KORVL.INI (the catalogue is
  // open while the cataloguing form is).
  std::string keys = into_manager("C:\\*.*") + sort_by(0) + "<F1><snap=delete> ";
  keys += "<Down><F3><snap=move> ";
  keys += "<Down><F2>C:\\KORVEL.DB<Enter>y<snap=overwrite> " + sort_by(0) + leave_all;
  korvel_run r = run(c.path, keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string in_use = "ITEM is in use by Korvel (the catalogue) ... Press any key";
  for (const char* snap : {"delete", "move", "overwrite"})
    EXPECT_TRUE(contains(r.snap(snap).row(status_row), in_use)) << snap;
  EXPECT_TRUE(fs::exists(c.file("KORVEL.IDX")));
  EXPECT_NE(read_file(c.file("KORVEL.DB")), read_file(c.file("korvl.ini")));
  EXPECT_EQ(command_output(shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db") + " check " +
                           shell_quote(c.file("KORVEL")) + " >/dev/null 2>&1; echo $?"),
            "0\n");
}

TEST(BadInput, drive_not_mapped_and_directory_not_there) {
  temp_dir c;
  std::string keys = into_manager("Q:\\*.*") + sort_by(0) + "<snap=not_ready>i<snap=nothing> ";
  keys += again("C:\\GONE\\*.*") + sort_by(0) + "<snap=gone> <snap=form>";
  keys += "<Esc>q";
  korvel_run r = run(c.path, keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("not_ready").row(status_row), "Drive not ready... Please correct,"));
  const std::string none = "No file(s) or sub-directory(s) found.... Press any key";
  EXPECT_TRUE(contains(r.snap("nothing").row(status_row), none));
  EXPECT_TRUE(contains(r.snap("gone").row(status_row), none));
  EXPECT_EQ(r.snap("gone").bells, r.snap("nothing").bells + 2);  // Ctrl-P's and the message's
  // The program goes on: back in the form.
  EXPECT_TRUE(contains(r.snap("form").row(status_row), "Enter Diskette Label Info"));
}

TEST(BadInput, names_outside_ascii) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  temp_dir c;
  fs::create_directory(c.file("W"));
  write_file(c.file("W/café.txt"), "host name in UTF-8");
  write_file(c.file("W/PLAIN.TXT"), "plain");
  // An image whose entry name holds the code page 437 byte 0x82 (e with an
  // acute accent): it is listed as that one cell, and sorts before ASCII.
  const floppy_entry files[] = {{.path = "ZZZ.TXT", .time = "2000-01-01 00:00:00", .content = "z"},
                                {.path = "CXFE.TXT", .time = "2000-01-01 00:00:00", .content = "c"}};
  std::string image = c.file("a.img");
  ASSERT_EQ(make_floppy(image, {std::begin(files), std::end(files)}), "");
  std::string bytes = read_file(image);
  std::size_t at = bytes.find("CXFE    TXT");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = '\x82';
  write_file(image, bytes);
  korvel_run r = run(c.path,
                     into_manager("C:\\W\\*.*") + sort_by(0) + "<snap=host><Esc>" +
                         again("A:\\*.*") + sort_by(0) + "<snap=image><Esc><Esc>q",
                     {"--drive", "A:=" + image});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(shown_names(r.snap("host")), (std::vector<std::string>{"", ".", "CAF_~1.TXT", "PLAIN.TXT"}));
  const korvel_screen& s = r.snap("image");
  EXPECT_EQ(s.ch(line_column + 2, first_row), 0x82);
  EXPECT_EQ(shown_names(s)[1], "ZZZ.TXT");
}

}  // namespace
}  // namespace fm
