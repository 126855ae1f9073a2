// Start-up screen, quitting, Ctrl-C and the start-up failures.
#include <unistd.h>

#include <csignal>
#include <regex>

#include "engine/engine.h"
#include "platform/headless.h"
#include "screen/window.h"
#include "shell_test.h"

namespace {

using ShellStartup = shell_fixture;

TEST_F(ShellStartup, main_screen_layout_and_colours) {
  korvel_run r = run("<snap=start>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& s = r.snap("start");
  ASSERT_FALSE(s.empty());

  // Row 0: the mode line, blank light cyan on light cyan.
  EXPECT_EQ(s.row(0), std::string(80, ' '));
  for (int c = 0; c < 80; ++c) ASSERT_EQ(s.attr(c, 0), attr(lightcyan, lightcyan)) << c;

  // Desktop: single frame black on white, the printer line in its top row,
  // stars black on blue, data path and date in its bottom row.
  EXPECT_EQ(s.cells(0, 1, 3), "┌──");
  EXPECT_TRUE(contains(s.row(1), "┤ Selected printer is Epson Compatible ├──────────────"));
  EXPECT_EQ(s.attr(5, 1), attr(black, white));
  EXPECT_EQ(s.cells(1, 2, 3), " * ");
  EXPECT_EQ(s.attr(2, 2), attr(black, blue));
  EXPECT_EQ(s.cells(3, 4, 4), "   *");
  EXPECT_EQ(s.cells(0, 21, 28), "└┤ Current Data path is C: ├");
  EXPECT_TRUE(std::regex_search(s.cells(67, 21, 13), std::regex("^┤ \\d\\d/\\d\\d/\\d\\d ├┘$")))
      << s.row(21);

  // Main menu: title centred in its top frame, captions black on white, the
  // bar (light green on black) on the first item, red hot letters.
  EXPECT_EQ(s.cells(menu_left + 1, menu_top, 3), "┌──");
  EXPECT_TRUE(contains(s.row(menu_top), "┤ Korvel Main ├"));
  const char* captions[] = {"Catalog a Diskette", "Thumb thru Zib",   "Index Reports",
                            "Label Utilities",    "Database Utilities", "Select Printer Type",
                            "Dos Shell",          "QUIT To DOS"};
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(s.cells(caption_column + 4, item_row(k), std::string(captions[k]).size()),
              captions[k]);
  EXPECT_EQ(s.attr(caption_column, item_row(0)), attr(lightgreen, black));
  EXPECT_EQ(s.attr(caption_column + 4, item_row(1)), attr(red, white));      // T
  EXPECT_EQ(s.attr(caption_column + 5, item_row(1)), attr(black, white));    // h
  EXPECT_EQ(s.attr(caption_column + 9, item_row(6)), attr(red, white));      // the h of Shell
  EXPECT_EQ(s.attr(caption_column + 4, item_row(6)), attr(black, white));    // D of Dos
  // Shadow type 3: along the bottom row and the left column, with the
  // top-left and bottom-right corners showing the desktop underneath.
  EXPECT_EQ(s.ch(menu_left, menu_top + 1), 219);
  EXPECT_EQ(s.ch(menu_left + 1, menu_top + 10), 219);
  EXPECT_NE(s.ch(menu_left, menu_top), 219);
  EXPECT_NE(s.ch(menu_left + 29, menu_top + 10), 219);

  // Bottom window: double frame, the notice black on white, the clock in the
  // top frame row (ticks 0 = 00:00:00), white on blue.
  EXPECT_EQ(s.cells(0, 22, 2), "╔═");
  EXPECT_EQ(s.cells(34, 22, 12), "╡ 00:00:00 ╞");
  EXPECT_EQ(s.attr(35, 22), attr(white, blue));
  EXPECT_EQ(s.attr(36, 22), attr(white, blue));
  EXPECT_EQ(s.attr(34, 22), attr(black, white));
  EXPECT_TRUE(contains(s.row(23), "Enter Select"));
  EXPECT_EQ(s.attr(1, 23), attr(black, white));
  EXPECT_EQ(s.attr(78, 23), attr(black, white));
  EXPECT_EQ(s.cells(0, 24, 2), "╚═");
}

TEST_F(ShellStartup, quit_restores_screen_and_prints_reminder_after_it) {
  korvel_run r = run("q");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nPlease remember to backup your data files ...\n");
  // The screen was given back: cleared light grey on black.
  EXPECT_EQ(r.final_screen.row(4), std::string(80, ' '));
  EXPECT_EQ(r.final_screen.attr(30, 4), 0x07);
  EXPECT_EQ(r.dos_cwd, "C:\\");
}

TEST_F(ShellStartup, output_is_caught_with_standard_input_closed) {
  // As under CI: the test process has no descriptor 0 at all.
  int saved = ::dup(0);
  ::close(0);
  korvel_run r = run("q");
  if (saved >= 0) {
    ::dup2(saved, 0);
    ::close(saved);
  }
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nPlease remember to backup your data files ...\n");
}

TEST_F(ShellStartup, quit_returns_to_start_directory_after_path_change) {
  // The new data directory C:\CAT is made and entered; quitting goes back.
  korvel_run r = run("ds<snap=dialog>c<Enter>CAT<Enter><snap=done>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("done").row(21), "Current Data path is C:\\CAT"));
  EXPECT_EQ(r.dos_cwd, "C:\\");
}

TEST_F(ShellStartup, ctrl_c_key_and_interrupt_signal_only_beep) {
  korvel_options o;
  o.dir = start.path;
  o.keys = "<Ctrl-C><snap=key>";
  o.in_child = [] {
    headless_set_idle([] {
      static bool raised = false;
      if (raised) return false;
      raised = true;
      std::raise(SIGINT);
      headless_push_keys("<snap=signal>q");
      return true;
    });
  };
  korvel_run r = run_korvel(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The key is ignored by the menu; the signal rings the bell once.
  EXPECT_TRUE(contains(r.snap("key").row(item_row(0)), "Catalog a Diskette"));
  EXPECT_EQ(r.snap("signal").bells, r.snap("key").bells + 1);
  EXPECT_TRUE(contains(r.out, "Please remember to backup"));
}

TEST_F(ShellStartup, template_window_failure_is_not_enough_memory) {
  korvel_options o;
  o.dir = start.path;
  o.keys = "q";
  o.in_child = [] { win_create_fail_at(5); };
  korvel_run r = run_korvel(o);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out, "\n\nNot enough memory\n");
}

TEST_F(ShellStartup, buffer_pool_failure_prints_both_lines_and_ends_with_0) {
  // A pool made before start-up makes the program's own db_init fail.
  korvel_options o;
  o.dir = start.path;
  o.keys = "q";
  o.in_child = [] { db_init(5, 512); };
  korvel_run r = run_korvel(o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "\nNot enough memory for BUFFER POOL ... Decrease 'Buffers=?\?' in"
            "\nCONFIG.SYS file and/or remove Memory resident programs\n");
  // The settings were loaded before the pool was asked for.
  EXPECT_EQ(ini(), "C: 0");
}

}  // namespace
