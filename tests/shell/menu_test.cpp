// The menu tree: hot letters, every sub-menu reachable and left through its
// "Return" item, the printer menu over the main menu, and the services that
// are still to come.
#include <sys/stat.h>

#include <cstdlib>

#include "shell_test.h"

namespace {

using ShellMenus = shell_fixture;

const std::string not_available = "Not available yet ... Press any key";

// A command processor that only leaves a mark: "ran" in a file of the
// directory it was started in.
void write_marking_shell(const std::string& path) {
  write_file(path, "#!/bin/sh\necho ran > \"$PWD/ran\"\n");
  ::chmod(path.c_str(), 0755);
}

// The program with COMSPEC set in the child, and a directory put in front
// of PATH when one is given.
korvel_run run_with_comspec(const std::string& dir, const std::string& keys,
                            const std::string& comspec, const std::string& path_first = "") {
  korvel_options o;
  o.dir = dir;
  o.keys = keys;
  o.in_child = [comspec, path_first] {
    if (!path_first.empty()) {
      const char* path = std::getenv("PATH");
      ::setenv("PATH", (path_first + ":" + (path ? path : "/bin")).c_str(), 1);
    }
    ::setenv("COMSPEC", comspec.c_str(), 1);
  };
  return run_korvel(o);
}

TEST_F(ShellMenus, hot_letters_choose_at_once) {
  // "h" is the hot letter of Dos Shell (offset 9), "d" the first caption
  // with a D at its hot offset: Database Utilities.
  write_marking_shell(start.file("shell.sh"));
  korvel_run r =
      run_with_comspec(start.path, "h<snap=back>d<snap=utilities>rq", start.file("shell.sh"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(start.file("ran")), "ran\n");
  EXPECT_EQ(r.out,
            "\nType 'EXIT' to return to Korvel\n(exit, or Ctrl-D)\n"
            "\nPlease remember to backup your data files ...\n");
  const korvel_screen& back = r.snap("back");
  EXPECT_EQ(back.attr(caption_column, item_row(6)), attr(lightgreen, black));
  EXPECT_EQ(back.attr(0, 0), attr(lightcyan, lightcyan));  // mode line repainted
  EXPECT_TRUE(contains(back.row(1), "Selected printer is Epson Compatible"));
  EXPECT_EQ(back.cells(34, 22, 12), "╡ 00:00:00 ╞");  // bottom window back
  EXPECT_TRUE(contains(r.snap("utilities").row(6), "┤ Database Utilities Zib ├"));
}

TEST_F(ShellMenus, command_processor_that_cannot_start_is_reported) {
  korvel_run r = run_with_comspec(start.path, "h<snap=failed> <snap=back>q", start.file("missing"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("failed").row(status_row),
                       "Unable to execute Command.com... Press any key"));
  EXPECT_TRUE(contains(r.snap("back").row(menu_top), "Korvel Main"));
}

TEST_F(ShellMenus, command_processor_named_without_directory_is_found_on_path) {
  // The program lies in a directory of its own, found only through PATH.
  temp_dir bin;
  write_marking_shell(bin.file("myshell"));
  korvel_run r = run_with_comspec(start.path, "h<snap=back>q", "myshell", bin.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(start.file("ran")), "ran\n");
  EXPECT_FALSE(contains(r.snap("back").row(status_row), "Unable to execute"));
}

TEST_F(ShellMenus, return_from_criteria_leaves_bar_on_thumb_thru) {
  korvel_run r = run("t<snap=criteria>r<snap=main>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& c = r.snap("criteria");
  EXPECT_TRUE(contains(c.row(5), "┤ Item Selection Criteria ├"));
  EXPECT_TRUE(contains(c.row(6), "Disk and Tray Number"));
  EXPECT_TRUE(contains(c.row(10), "Return"));
  const korvel_screen& m = r.snap("main");
  EXPECT_TRUE(contains(m.row(menu_top), "Korvel Main"));
  EXPECT_EQ(m.attr(caption_column, item_row(1)), attr(lightgreen, black));
  EXPECT_EQ(m.attr(caption_column, item_row(0)), attr(black, white));
}

// Each sub-menu: the key that opens it, its title row and text, an item that
// is still to come (or none) and the key of its Return item.
struct submenu_case {
  const char* name;
  const char* open;
  int title_row;
  const char* title;
  const char* pending;  // hot letter of a not-yet-available item, or null
};

TEST_F(ShellMenus, every_submenu_opens_and_returns) {
  const submenu_case cases[] = {
      {"criteria", "t", 5, "┤ Item Selection Criteria ├", nullptr},
      {"reports", "i", 5, "┤ Reports Menu ├", nullptr},
      {"labels", "l", 6, "┤ Print Label Menu ├", nullptr},
      {"utilities", "d", 6, "┤ Database Utilities Zib ├", nullptr},  // all there: tests/maintenance
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pending = c.pending ? std::string(c.pending) + "<snap=pending> " : "";
    std::string keys = std::string(c.open) + "<snap=menu>" + pending + "<snap=again>r<snap=main>q";
    korvel_run r = run(keys);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.snap("menu").row(c.title_row), c.title)) << r.snap("menu").text;
    if (c.pending) {
      EXPECT_TRUE(contains(r.snap("pending").row(status_row), not_available));
    }
    EXPECT_TRUE(contains(r.snap("again").row(c.title_row), c.title));
    EXPECT_TRUE(contains(r.snap("main").row(menu_top), "Korvel Main"));
    EXPECT_FALSE(contains(r.snap("main").text, c.title));
  }
}

TEST_F(ShellMenus, reports_and_labels_list_their_items) {
  korvel_run r = run("i<snap=reports>rl<snap=labels>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const char* reports[] = {"Diskette Detail Listing", "Tray Index Summary",
                           "Filename Index Listing/search", "Category Index Listing/search",
                           "Subject Index Listing/search", "Title Index Listing/search",
                           "Duplicate Files Listing", "Return"};
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(contains(r.snap("reports").row(6 + k), reports[k])) << k;
  const char* labels[] = {"Cataloged Diskette Labels by DATE", "Cataloged Diskette Labels by TRAY",
                          "Backup Diskette Labels", "Print Label Alignment",
                          "Free-Form Labels", "Return"};
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(contains(r.snap("labels").row(7 + k), labels[k])) << k;
}

TEST_F(ShellMenus, printer_select_over_main_menu_saves_and_repaints) {
  korvel_run r = run("s<snap=printers>b<snap=brother>o<snap=toshiba>r<snap=main>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& p = r.snap("printers");
  EXPECT_TRUE(contains(p.row(10), "┤ Printer Select ├"));
  EXPECT_EQ(p.cells(6, 10, 1), "┌");  // column 5 is the shadow column
  EXPECT_TRUE(contains(p.row(menu_top), "Korvel Main"));  // still shown behind
  EXPECT_TRUE(contains(r.snap("brother").row(1), "┤ Selected printer is Brother M-1409 ├"));
  EXPECT_TRUE(contains(r.snap("toshiba").row(1), "┤ Selected printer is Toshiba P321/351 ├"));
  EXPECT_FALSE(contains(r.snap("main").text, "Printer Select"));
  EXPECT_EQ(ini(), "C: 3");
}

TEST_F(ShellMenus, shorter_printer_name_erases_longer_one) {
  korvel_run r = run("so<snap=long>t<snap=short>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string row = r.snap("short").row(1);
  EXPECT_TRUE(contains(row, "┤ Selected printer is Tandy DMP200 ├──────────────────"));
  EXPECT_FALSE(contains(row, "351"));
  EXPECT_EQ(ini(), "C: 2");
}

}  // namespace

namespace {

// Ctrl-C is the break key: in a menu it only rings the bell, and the bar
// stays where it was.
TEST_F(ShellMenus, ctrl_c_in_a_menu_only_beeps) {
  korvel_run r = run("<Down><snap=before><Ctrl-C><snap=after>d<Ctrl-C><snap=sub>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.snap("after").bells, r.snap("before").bells + 1);
  EXPECT_EQ(r.snap("after").text, r.snap("before").text);
  EXPECT_TRUE(contains(r.snap("sub").row(6), "┤ Database Utilities Zib ├"));
  EXPECT_EQ(r.snap("sub").bells, r.snap("after").bells + 1);
}

}  // namespace
