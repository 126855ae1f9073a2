// The file manager's actions on a host directory: directory changes, F1
// delete, F2 copy and F3 move (bytes and date of the copy, the overwrite
// question, a destination that is empty, a directory or the source, Esc,
// a target that cannot be created, a full disk), F10 on programs and scripts (nothing but the file runs),
// and F8.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fm_fixture.h"
#include "support/small_disk.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

// Gives whole seconds, and 0 when the stat fails, so a copy that was never made compares as the
// epoch and fails the date check against 2001 instead of passing by accident.
std::time_t mtime_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// C:\WORK holds the files; sorted by name its listing starts with "." and
// "..", so the first file is two rows down.
struct Actions : ::testing::Test {
  // The directory C: stands for; it must be declared before work, whose initialiser calls c.file
  // while the fixture is being constructed.
  temp_dir c;
  std::string work = c.file("WORK");
  void SetUp() override { fs::create_directory(work); }
  // The host path of a file in WORK. Keys sent to the program need the DOS form instead, so both
  // spellings of one place appear side by side in the tests.
  std::string file(const std::string& name) const { return work + "/" + name; }
  // Into the manager on C:\WORK sorted by name, the bar on entry `row`.
  static std::string at(int row, bool first = true) {
    // A second visit within the same run passes first = false, since the way in differs once the
    // manager has been used. Sorting after entry fixes the order that the row counts rely on.
    std::string keys = (first ? into_manager("C:\\WORK\\*.*") : again("C:\\WORK\\*.*")) + sort_by(0);
    // Row 0 is the "." entry, so at(3) in a listing of ". .. A.TXT GAMES" stops on GAMES.
    for (int i = 0; i < row; ++i) keys += "<Down>";
    return keys;
  }
};

// The whole walk is one string of keys given to one run; each <snap=...> keeps a screen under a
// name, and the checks read them after the program has ended. Every listing is sorted again on
// arrival, so the <Down> counts hold only for the order noted beside each step.
TEST_F(Actions, directories_are_entered_and_left) {
  fs::create_directories(work + "/GAMES/OLD");
  fs::create_directory(work + "/.hidden");  // a hidden directory is still one
  write_file(file("A.TXT"), "a");
  write_file(work + "/GAMES/X.EXE", "x");
  write_file(work + "/GAMES/OLD/Y.TXT", "y");
  write_file(work + "/.hidden/IN.TXT", "in");
  // WORK: . .. A.TXT GAMES HIDDEN~1
  std::string keys = at(3) + "<Enter>" + sort_by(0) + "<snap=games>";  // . .. OLD X.EXE
  // Two rows down from "." is OLD.
  keys += "<Down><Down><Enter>" + sort_by(0) + "<snap=old>";           // . .. Y.TXT
  keys += "<Down><Enter>" + sort_by(0) + "<snap=up1>";                 // back in GAMES
  keys += "<Enter>" + sort_by(0) + "<snap=dot>";                       // "." stays
  keys += "<Down><Enter>" + sort_by(0) + "<snap=up2>";                 // back in WORK
  // From C:\WORK the ".." entry leads to the root, which is the directory c itself.
  keys += "<Down><Enter>" + sort_by(0) + "<snap=root>";                // the root
  // Row 4 of WORK is the hidden directory, after ".", "..", A.TXT and GAMES.
  keys += "<Esc>" + at(4, false) + "<snap=hidden_dir><Enter>" + sort_by(0) + "<snap=hidden>";
  keys += leave_all;
  korvel_run r = run(c.path, keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("games").row(4), "┤ C:\\WORK\\GAMES\\*.* ├"));
  // The "." entry reads back as an empty name and ".." as a single dot, so these two strings stand
  // for them in each subdirectory listing.
  EXPECT_EQ(shown_names(r.snap("games")), (std::vector<std::string>{"", ".", "OLD", "X.EXE"}));
  EXPECT_TRUE(contains(r.snap("old").row(4), "┤ C:\\WORK\\GAMES\\OLD\\*.* ├"));
  EXPECT_EQ(shown_names(r.snap("old")), (std::vector<std::string>{"", ".", "Y.TXT"}));
  EXPECT_TRUE(contains(r.snap("up1").row(4), "┤ C:\\WORK\\GAMES\\*.* ├"));
  EXPECT_TRUE(contains(r.snap("dot").row(4), "┤ C:\\WORK\\GAMES\\*.* ├"));
  EXPECT_TRUE(contains(r.snap("up2").row(4), "┤ C:\\WORK\\*.* ├"));
  EXPECT_TRUE(contains(r.snap("root").row(4), "┤ C:\\*.* ├"));
  // The root has no "." or ".." entries, so the first name is already a file: the catalogue kept
  // there, which sorts before WORK.
  EXPECT_EQ(shown_names(r.snap("root")).front(), "KORVEL.DB");
  const korvel_screen& h = r.snap("hidden_dir");
  // A leading dot has no DOS form, so the directory goes by a short name; index 4 below is the
  // same row the bar was put on.
  EXPECT_EQ(bar_name(h), "HIDDEN~1");
  EXPECT_TRUE(contains(shown_lines(h)[4], "<DIR>"));
  EXPECT_EQ(shown_names(r.snap("hidden")), (std::vector<std::string>{"", ".", "IN.TXT"}));
}

TEST_F(Actions, delete_asks_and_y_deletes) {
  write_file(file("DEL.TXT"), "gone");
  write_file(file("KEEP.TXT"), "kept");
  fs::create_directory(work + "/SUB");
  // . .. DEL.TXT KEEP.TXT SUB
  std::string keys = at(3) + "<F1><snap=box>x<snap=other_key>n" + sort_by(0) + "<snap=after_n>";
  // After the refused delete the bar starts from the top again, and two rows down is now DEL.TXT,
  // not the KEEP.TXT of the first try. The capital Y shows that either case is taken.
  keys += "<Down><Down><F1>Y" + sort_by(0) + "<snap=after_y>";
  // With DEL.TXT gone the listing is ". .. KEEP.TXT SUB", so three rows down is SUB. The closing
  // space answers the "Press any key" of the refusal.
  keys += "<Down><Down><Down><F1><snap=dir> ";
  keys += leave_all;
  korvel_run r = run(c.path, keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& box = r.snap("box");
  EXPECT_TRUE(contains(box.row(9), "┤ DELETE FILE ├"));
  EXPECT_TRUE(contains(box.row(11), "DELETE     KEEP.TXT"));
  EXPECT_TRUE(contains(box.row(12), "ARE YOU SURE? <Y/N>"));
  EXPECT_EQ(r.snap("other_key").bells, box.bells);  // other keys: silently read again
  EXPECT_EQ(shown_names(r.snap("after_n")), (std::vector<std::string>{"", ".", "DEL.TXT", "KEEP.TXT", "SUB"}));
  EXPECT_EQ(shown_names(r.snap("after_y")), (std::vector<std::string>{"", ".", "KEEP.TXT", "SUB"}));
  EXPECT_FALSE(fs::exists(file("DEL.TXT")));
  EXPECT_EQ(read_file(file("KEEP.TXT")), "kept");
  EXPECT_TRUE(contains(r.snap("dir").row(status_row),
                       "Cannot perform this operation on ITEM selected ... Press any key"));
  EXPECT_TRUE(fs::is_directory(work + "/SUB"));
}

TEST_F(Actions, copy_and_move_with_their_questions) {
  write_file(file("SRC.TXT"), "source bytes");
  // A date far in the past tells a copy that keeps the source's time from one stamped with the
  // moment of the test.
  set_mtime(file("SRC.TXT"), local("2001-01-15 12:34:56"));
  write_file(file("TWO.TXT"), "second");
  fs::create_directory(work + "/SUB");
  write_file(work + "/SUB/OLD.TXT", "old");
  // . .. SRC.TXT SUB TWO.TXT
  std::string keys = at(2) + "<F2><snap=box>C:\\WORK\\SUB\\COPY.TXT<Enter><snap=confirm>y" + sort_by(0);
  // Onto an existing file: N keeps it.
  keys += "<Down><Down><F2>C:\\WORK\\SUB\\OLD.TXT<Enter>y<snap=exists>n" + sort_by(0);
  // Empty: the source itself; then a directory: the source's name in it.
  keys += "<Down><Down><Down><Down><F3><Enter><snap=itself> \\WORK\\SUB<Enter><snap=into>y" + sort_by(0);
  // Wildcards are refused; N asks again; Esc copies nothing.
  keys += "<Down><Down><F2>*.BAK<Enter><snap=wildcard> X.TXT<Enter>n<snap=again>Y.TXT<Enter><Esc><snap=escaped>" +
          sort_by(0);
  keys += leave_all;
  korvel_run r = run(c.path, keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& box = r.snap("box");
  EXPECT_TRUE(contains(box.row(9), "┤ COPY FILE ├"));
  EXPECT_TRUE(contains(box.row(11), "COPY <     SRC.TXT>"));
  EXPECT_TRUE(contains(box.row(12), "DESTINATION path> [________________________________________]"));
  EXPECT_TRUE(contains(box.row(status_row), "Enter 'DESTINATION PATH & Filename to copy file TO ..."));
  const korvel_screen& confirm = r.snap("confirm");
  EXPECT_TRUE(contains(confirm.row(12), "              TO> [C:\\WORK\\SUB\\COPY.TXT"));
  EXPECT_TRUE(contains(confirm.row(status_row), "Is TO correct? <Y/N> ... <ESC> cancels"));
  EXPECT_EQ(read_file(work + "/SUB/COPY.TXT"), "source bytes");
  EXPECT_EQ(mtime_of(work + "/SUB/COPY.TXT"), local("2001-01-15 12:34:56"));
  EXPECT_EQ(read_file(file("SRC.TXT")), "source bytes");
  EXPECT_TRUE(contains(r.snap("exists").row(status_row), "Target exists .... OVERWRITE? <Y/N> .."))
      << r.snap("exists").text;
  EXPECT_EQ(read_file(work + "/SUB/OLD.TXT"), "old");
  // The wording says COPY although the key was F3: a move with an empty destination gets the same
  // message.
  EXPECT_TRUE(contains(r.snap("itself").row(status_row), "Cannot COPY FILE onto itself ... Press any key"));
  // The typed \WORK\SUB had neither drive nor file name; the confirmation shows it completed with
  // both, before anything is moved.
  EXPECT_TRUE(contains(r.snap("into").row(12), "TO> [C:\\WORK\\SUB\\TWO.TXT"));
  EXPECT_FALSE(fs::exists(file("TWO.TXT")));
  EXPECT_EQ(read_file(work + "/SUB/TWO.TXT"), "second");
  EXPECT_TRUE(contains(r.snap("wildcard").row(status_row), "No wildcards in a DESTINATION ... Press any key"));
  // Answering N clears the field as well, so Y.TXT is typed into an empty one and not appended to
  // X.TXT.
  EXPECT_TRUE(contains(r.snap("again").row(12), "DESTINATION path> [____"));
  EXPECT_TRUE(contains(r.snap("escaped").text, "Sort Selection"));
  EXPECT_FALSE(fs::exists(file("X.TXT")));
  EXPECT_FALSE(fs::exists(file("Y.TXT")));
}

// A copy or move whose target cannot be made (a directory that is not
// there, a directory standing under the target's name) says so and waits
// for a key; the source stays and nothing is left behind.
TEST_F(Actions, a_target_that_cannot_be_created_is_reported) {
  write_file(file("SRC.TXT"), "source bytes");
  fs::create_directories(work + "/SUB/SRC.TXT");
  struct Case {
    const char* key;
    const char* destination;
  } cases[] = {{"<F2>", "C:\\WORK\\NODIR\\X.TXT"},
               {"<F3>", "C:\\WORK\\NODIR\\X.TXT"},
               {"<F2>", "C:\\WORK\\SUB"},
               {"<F3>", "C:\\WORK\\SUB"}};
  // . .. SRC.TXT SUB; after each failure the next round's sort menu.
  std::string keys = at(0);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    keys += std::string("<Down><Down>") + cases[i].key + cases[i].destination + "<Enter>y<snap=failed" +
            std::to_string(i) + "><Space><snap=after" + std::to_string(i) + ">" + sort_by(0);
  keys += leave_all;
  korvel_run r = run(c.path, keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].key) + cases[i].destination);
    const korvel_screen& failed = r.snap("failed" + std::to_string(i));
    EXPECT_TRUE(contains(failed.row(status_row), "Cannot create DESTINATION file ... Press any key"))
        << failed.text;
    EXPECT_TRUE(contains(r.snap("after" + std::to_string(i)).text, "Sort Selection"));
  }
  EXPECT_EQ(read_file(file("SRC.TXT")), "source bytes");
  EXPECT_FALSE(fs::exists(work + "/NODIR"));
  EXPECT_TRUE(fs::is_empty(work + "/SUB/SRC.TXT"));
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(work)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"SRC.TXT", "SRC.TXT", "SUB"}));
}

TEST_F(Actions, copy_onto_a_full_disk_keeps_the_source) {
  // 64 KiB is 65536 bytes, less than a third of the 200000 bytes to be moved, so the file cannot
  // fit.
  small_disk disk(64 * 1024);
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const temp_dir& mount_point = disk.dir;
  std::string big(200000, 'b');
  write_file(file("BIG.DAT"), big);
  // F3 is the harder case than F2: a move deletes its source at the end, and must not do so when
  // the copy failed.
  std::string keys = at(2) + "<F3>E:\\BIG.DAT<Enter>y<snap=full> " + sort_by(0) + leave_all;
  korvel_run r = run(c.path, keys, {"--drive", "E:=" + mount_point.path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("full").row(status_row), "Not enough disk space available .. Press any key"));
  EXPECT_EQ(read_file(file("BIG.DAT")), big);
  // No partial BIG.DAT may stay behind on the target either.
  EXPECT_TRUE(fs::is_empty(mount_point.path));
}

TEST_F(Actions, f10_runs_only_the_file) {
  // The scripts get no execute permission, unlike the two programs below. $# prints 0 when the
  // script is started without arguments.
  write_file(file("RUN.SH"), "echo SCRIPT-RAN-$#; pwd\n");
  write_file(file("x;touch PWNED.sh"), "echo INJECT-SAFE\n");
  // Pasted unquoted into a shell command, this name would split at the semicolon and create a file
  // PWNED; the checks at the end look for it.
  write_file(file("x;touch PWNED"), "#!/bin/sh\necho EXEC-SAFE\n");
  fs::permissions(file("x;touch PWNED"), fs::perms::owner_all);
  // Prints the argument count, the first two arguments and the working directory in brackets, so
  // that splitting or padding of the typed text shows.
  write_file(file("PROG"), "#!/bin/sh\nprintf 'ARGS[%s][%s][%s][%s]\\n' \"$#\" \"$1\" \"$2\" \"$(pwd)\"\n");
  fs::permissions(file("PROG"), fs::perms::owner_all);
  write_file(file("NOTE.TXT"), "text");
  write_file(file("BAD.EXE"), "not a program");
  fs::create_directory(work + "/SUB");
  // . .. BAD.EXE NOTE.TXT PROG RUN.SH SUB X_TOUC~1 X_TOUC~1.SH
  std::string keys = at(5) + "<F10><snap=script_done> <snap=back>";
  // The bar stays where it was after a run, so the moves are relative: from RUN.SH on row 5 to 7,
  // then 8, back to 4 (PROG), 3 (NOTE.TXT), 2 (BAD.EXE) and down to 6 (SUB). The <Enter> answers
  // the question for arguments, which the scripts do not ask.
  keys += "<Down><Down><F10><Enter> ";               // the executable with the odd name
  keys += "<Down><F10> ";                            // the script with the odd name
  keys += "<Up><Up><Up><Up><F10><snap=args>x; touch PWNED2<Enter> ";
  keys += "<Up><F10><snap=not_exec> ";
  keys += "<Up><F10><Enter><snap=bad> ";
  keys += "<Down><Down><Down><Down><F10><snap=dir> ";
  keys += leave_all;
  korvel_run r = run(c.path, keys, {}, [] { ::setenv("COMSPEC", "/bin/sh", 1); });
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_TRUE(contains(r.out, "SCRIPT-RAN-0\n" + fs::canonical(work).string() + "\n\nPress any key ..."))
      << r.out;
  EXPECT_TRUE(contains(r.out, "INJECT-SAFE"));
  EXPECT_TRUE(contains(r.out, "EXEC-SAFE"));
  // The typed line arrives in upper case, padded with blanks, as one argument followed by an empty
  // one; the semicolon is plain text in it.
  EXPECT_TRUE(contains(r.out, "ARGS[2][X; touch PWNED2                     ][][" +
                                  fs::canonical(work).string() + "]"))
      << r.out;
  // WORK and the root are both searched, as a stray command could have run in either directory.
  EXPECT_FALSE(fs::exists(file("PWNED")));
  EXPECT_FALSE(fs::exists(file("PWNED2")));
  EXPECT_FALSE(fs::exists(c.file("PWNED")));
  // Back from a run: the listing as it was, the mode line written again.
  EXPECT_EQ(bar_name(r.snap("back")), "RUN.SH");
  EXPECT_TRUE(contains(r.snap("back").row(0), "Current mode=  ADD"));
  EXPECT_TRUE(contains(r.snap("args").row(status_row), "Command line arguments/<ENTER> = None: "));
  EXPECT_TRUE(contains(r.snap("not_exec").row(status_row), "Not an EXECUTABLE file ... Press any key"));
  EXPECT_TRUE(contains(r.snap("bad").row(status_row), "Error in execution of child process ... Press any key"));
  EXPECT_TRUE(contains(r.snap("dir").row(status_row), "Cannot EXECUTE a sub-directory!  Press any key"));
}

TEST_F(Actions, f8_and_dos_shell_run_the_command_processor) {
  std::string marker = c.file("ran");
  write_file(c.file("fake-shell"), "#!/bin/sh\necho ran >>" + shell_quote(marker) + "\n");
  fs::permissions(c.file("fake-shell"), fs::perms::owner_all);
  // F8 starts it once from the manager; two <Esc> lead back to the main menu, where h starts it
  // again. That makes the two lines expected in the marker.
  std::string keys = at(0) + "<F8><snap=back><Esc><Esc>h<snap=menu>q";
  std::string shell = c.file("fake-shell");
  korvel_run r = run(c.path, keys, {}, [shell] { ::setenv("COMSPEC", shell.c_str(), 1); });
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(marker), "ran\nran\n");
  // 51 is the length of the expected text, 33 bytes for the first two line ends and the words
  // between them and 18 for the last line, so only the start of the output is compared.
  EXPECT_EQ(r.out.substr(0, 51), "\nType 'EXIT' to return to Korvel\n(exit, or Ctrl-D)\n");
  EXPECT_TRUE(contains(r.snap("back").row(4), "┤ C:\\WORK\\*.* ├"));
  EXPECT_TRUE(contains(r.snap("back").row(0), "Current mode=  ADD"));
  EXPECT_TRUE(contains(r.snap("menu").text, "Korvel Main"));
  // A command processor that cannot be started.
  korvel_run bad = run(c.path, at(0) + "<F8><snap=failed> " + leave_all, {},
                       [] { ::setenv("COMSPEC", "/no/such/shell", 1); });
  // A shell that fails to start is reported on the status line and the program goes on, so it
  // still leaves normally with 0.
  ASSERT_EQ(bad.exit_code, 0) << bad.err;
  EXPECT_TRUE(contains(bad.snap("failed").row(status_row), "Unable to execute Command.com... Press any key"));
}

}  // namespace
}  // namespace fm
