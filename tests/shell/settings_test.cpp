// korvl.ini and the data directory: first run, bad files, the path dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/headless.h"
#include "screen/window.h"
#include "shell_test.h"

namespace fs = std::filesystem;

namespace {

using ShellSettings = shell_fixture;

const std::string path_failed = "Path not found/Unable to create directory ...";

TEST_F(ShellSettings, first_run_creates_settings_file) {
  korvel_run r = run("<snap=start>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ini(), "C: 0");  // no line end
  EXPECT_TRUE(contains(r.snap("start").row(21), "┤ Current Data path is C: ├"));
}

TEST_F(ShellSettings, printer_digit_outside_range_becomes_zero) {
  write_file(start.file("korvl.ini"), "C:\\DISKS 7");
  korvel_run r = run("<snap=start>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ini(), "C:\\DISKS 0");
  EXPECT_TRUE(contains(r.snap("start").row(21), "┤ Current Data path is C:\\DISKS ├"));
  EXPECT_TRUE(contains(r.snap("start").row(1), "Epson Compatible"));
}

TEST_F(ShellSettings, valid_file_selects_printer_and_path) {
  write_file(start.file("korvl.ini"), "D:\\CAT 2");
  korvel_run r = run("<snap=start>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ini(), "D:\\CAT 2");
  EXPECT_TRUE(contains(r.snap("start").row(21), "Current Data path is D:\\CAT ├"));
  EXPECT_TRUE(contains(r.snap("start").row(1), "┤ Selected printer is Tandy DMP200 ├"));
}

TEST_F(ShellSettings, unusable_files_fall_back_safely) {
  struct {
    const char* name;
    std::string content;
    bool message;  // the data directory was unusable
    std::string rewritten;
  } cases[] = {
      {"empty", "", true, "C: 0"},
      {"missing digit", "C:\\DISKS", false, "C:\\DISKS 0"},
      {"letter for digit", "C:\\DISKS x", false, "C:\\DISKS 0"},
      {"binary junk", std::string("\x01\x02\xff\x00zz 3", 8), true, "C: 3"},
      {"too long", "C:\\" + std::string(200, 'A') + " 1", true, "C: 1"},
      {"no drive", "DISKS 2", true, "C: 2"},
      {"only blanks", "   \n\t ", true, "C: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(start.file("korvl.ini"), c.content);
    korvel_run r = run(c.message ? "<snap=message> <snap=start>q" : "<snap=start>q");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (c.message) {
      EXPECT_TRUE(contains(r.snap("message").row(status_row), path_failed));
    }
    EXPECT_TRUE(contains(r.snap("start").row(menu_top), "Korvel Main"));
    EXPECT_EQ(ini(), c.rewritten);
  }
}

// korvl.ini is a directory here, so it can be neither read nor written:
// the program says so, names the host file on standard error and goes on
// with the start directory and printer 0.
TEST_F(ShellSettings, unwritable_settings_file_is_reported_and_the_run_goes_on) {
  fs::create_directory(start.file("korvl.ini"));
  korvel_run r = run("<snap=message> <snap=start>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("message").row(status_row),
                       "Error in write file C:\\korvl.ini ... Press any key"));
  EXPECT_TRUE(contains(r.snap("start").row(menu_top), "Korvel Main"));
  EXPECT_TRUE(contains(r.snap("start").row(21), "┤ Current Data path is C: ├"));
  EXPECT_TRUE(contains(r.err, "cannot write " + start.file("korvl.ini"))) << r.err;
}

// A start directory the user cannot write (a shared or read-only one):
// with a valid korvl.ini nothing needs writing, so nothing is written;
// choosing another printer cannot be saved, which is said, and the choice
// holds for the run.
TEST_F(ShellSettings, read_only_start_directory_is_usable) {
  write_file(start.file("korvl.ini"), "C:\\DISKS 2");
  auto as_reader = [this] {
    // Root writes everywhere: run the program as an ordinary user of a
    // directory it can only read.
    ::chmod(start.path.c_str(), 0555);
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(98);
  };
  ::chmod(start.path.c_str(), 0755);
  ::chmod(start.file("korvl.ini").c_str(), 0644);
  korvel_options o;
  o.dir = start.path;
  o.in_child = as_reader;
  o.keys = "<snap=start>q";
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_TRUE(contains(r.snap("start").row(1), "Tandy DMP200"));
  EXPECT_TRUE(contains(r.snap("start").row(21), "Current Data path is C:\\DISKS ├"));

  // Select Printer Type, Brother: the save fails and the run goes on.
  o.keys = "s<Down><Enter><snap=message> <snap=after>rq";
  r = run_korvel(o);
  ::chmod(start.path.c_str(), 0755);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_TRUE(contains(r.snap("message").row(status_row), "Error in write file C:\\korvl.ini"));
  EXPECT_TRUE(contains(r.snap("after").row(1), "┤ Selected printer is Brother M-1409 ├"));
  EXPECT_TRUE(contains(r.err, "cannot write " + start.file("korvl.ini"))) << r.err;
  EXPECT_EQ(ini(), "C:\\DISKS 2");
}

struct ShellPathDialog : shell_fixture {
  temp_dir d_drive;
  korvel_run path_run(const std::string& answers) {
    return run("ds<snap=dialog>" + answers + "<snap=done>rq", {"--drive", "D:=" + d_drive.path});
  }
};

TEST_F(ShellPathDialog, shows_current_path_and_fields) {
  korvel_run r = path_run("<Esc>");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& s = r.snap("dialog");
  // 50 x 9, centred at row 8: columns 15-64, shadow on the left.
  EXPECT_TRUE(contains(s.row(9), "Current path = C:"));
  EXPECT_TRUE(contains(s.row(10), "Enter drive letter: [_]"));
  EXPECT_TRUE(contains(s.row(11), "Enter pathname: "));
  EXPECT_TRUE(contains(s.row(13), "╠═══"));
  EXPECT_TRUE(contains(s.row(14), "ESC>Quit                      <ENTER>Continue"));
  EXPECT_EQ(s.attr(20, 10), attr(black, lightcyan));
}

TEST_F(ShellPathDialog, creates_every_directory_of_new_path) {
  korvel_run r = path_run("d<Enter>CAT\\DISKS<Enter>");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(d_drive.path + "/CAT/DISKS"));
  EXPECT_EQ(ini(), "D:\\CAT\\DISKS 0");
  EXPECT_TRUE(contains(r.snap("done").row(21), "┤ Current Data path is D:\\CAT\\DISKS ├"));
}

TEST_F(ShellPathDialog, pathname_forms_give_the_same_directory) {
  struct {
    const char* answers;
    const char* ini;
    const char* host_dir;  // under the D: directory, "" for none
  } cases[] = {
      {"d<Enter>\\CAT<Enter>", "D:\\CAT 0", "CAT"},   // leading backslash
      {"d<Enter>CAT\\<Enter>", "D:\\CAT 0", "CAT"},   // trailing backslash
      {"d<Enter><Enter>", "D: 0", ""},                // the drive alone
      {"d<Tab>CAT<Enter>", "D:\\CAT 0", "CAT"},       // Tab moves on too
      {"c<Enter><Up>d<Enter><Enter>", "D: 0", ""},    // Up goes back to the drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    fs::remove_all(d_drive.path + "/CAT");
    korvel_run r = path_run(c.answers);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ini(), c.ini);
    if (*c.host_dir) {
      EXPECT_TRUE(fs::is_directory(d_drive.path + "/" + c.host_dir));
    }
  }
}

TEST_F(ShellPathDialog, escape_in_either_field_changes_nothing) {
  const char* cases[] = {"<Esc>", "d<Esc>", "d<Enter>CAT<Esc>"};
  for (const char* answers : cases) {
    SCOPED_TRACE(answers);
    write_file(start.file("korvl.ini"), "C:\\OLD 1");
    korvel_run r = path_run(answers);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ini(), "C:\\OLD 1");
    EXPECT_TRUE(contains(r.snap("done").row(21), "Current Data path is C:\\OLD ├"));
    EXPECT_FALSE(fs::exists(d_drive.path + "/CAT"));
  }
}

// korvl.ini keeps the data path as one word before the printer digit: a
// path with a blank could never be read back, so the dialog refuses it.
TEST_F(ShellPathDialog, a_path_with_a_blank_is_refused) {
  korvel_run r = path_run("d<Enter>MY CAT<Enter><snap=refused> <snap=again><Esc>");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("refused").row(status_row),
                       "A data path cannot contain blanks ... Press any key"));
  EXPECT_TRUE(contains(r.snap("again").row(10), "Enter drive letter: [D]"));
  EXPECT_EQ(ini(), "C: 0");
  EXPECT_FALSE(fs::exists(d_drive.path + "/MY CAT"));
  EXPECT_FALSE(fs::exists(d_drive.path + "/MY"));
}

TEST_F(ShellPathDialog, empty_drive_letter_is_asked_again) {
  korvel_run r = path_run("<Enter><snap=again>d<Enter>CAT<Enter>");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_GT(r.snap("again").bells, r.snap("dialog").bells);
  EXPECT_TRUE(contains(r.snap("again").row(10), "Enter drive letter: [_]"));
  EXPECT_EQ(ini(), "D:\\CAT 0");
}

TEST_F(ShellPathDialog, no_memory_for_dialog_keeps_path) {
  korvel_options o;
  o.dir = start.path;
  o.keys = "d";
  o.in_child = [] {
    headless_set_idle([] {
      static bool armed = false;
      if (armed) return false;
      armed = true;
      win_create_fail_at(1);
      headless_push_keys("s<snap=nomem> rq");
      return true;
    });
  };
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("nomem").row(status_row),
                       "Cannot allocate more memory ... Press any key"));
  EXPECT_EQ(ini(), "C: 0");
}

}  // namespace
