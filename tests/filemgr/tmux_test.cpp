// The file manager and the command shell on a real terminal (tmux): the
// listing sorted and paged with the real keys; the command shell on a
// cleared screen with the line that says how to leave it; and Ctrl-\ and
// Ctrl-Z typed to a command processor without job control, which reach
// that child only (Korvel neither ends nor stops).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/tmux_pane.h"

namespace realterm {
namespace {

// The bar's colours: light green on black (black may be the default).
bool lit(const screen& s, int row) {
  const cell& one = s.at(15, row);
  return one.fg == ansi_of_dos(10) && (one.bg == ansi_of_dos(0) || one.bg == -1);
}

std::string name_at(const screen& s, int row) {
  std::string text;
  for (int c = 16; c < 24; ++c) text += s.at(c, row).ch;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(FileManagerOnTerminal, SortsAndPages) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  pane p("xterm");
  // 30 files whose sizes run against their names.
  std::filesystem::create_directory(p.c_dir + "/WORK");
  for (int i = 1; i <= 30; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/WORK/F%02d.TXT", i);
    write_file(p.c_dir + name, std::string(static_cast<std::size_t>(100 - i), 's'));
  }
  ASSERT_TRUE(p.start());
  ASSERT_TRUE(p.wait_screen([](const screen& s) { return find_main_menu(s).found(); }))
      << p.capture().text();
  p.keys("Enter");  // Catalog a Diskette: no catalogue yet, create it
  ASSERT_TRUE(p.wait_text("File not found")) << p.capture().text();
  p.keys("Space");
  ASSERT_TRUE(p.wait_text("Do you wish to create")) << p.capture().text();
  p.keys("y");
  ASSERT_TRUE(p.wait_text("<CTRL-P>review DISK contents")) << p.capture().text();
  p.keys("C-p");
  ASSERT_TRUE(p.wait_text("Enter FILTER")) << p.capture().text();
  p.keys("DC");
  p.bytes("C:\\WORK\\*.*\r");
  ASSERT_TRUE(p.wait_text("Sort Selection")) << p.capture().text();
  p.keys("Down Down Enter");  // by File Size
  screen s;
  ASSERT_TRUE(p.wait_screen([&](const screen& now) {
    s = now;
    return name_at(now, 7) == "F30";
  })) << p.capture().text();
  // ".", ".." (size 0 as directories) then the files, smallest first.
  EXPECT_TRUE(lit(s, 5));
  EXPECT_EQ(name_at(s, 8), "F29");
  EXPECT_NE(s.row_text(4).find("┤ C:\\WORK\\*.* ├"), std::string::npos) << s.text();
  p.keys("NPage");
  ASSERT_TRUE(p.wait_screen([&](const screen& now) {
    s = now;
    return name_at(now, 5) == "F20" && lit(now, 5);
  })) << p.capture().text();
  p.keys("Up");
  ASSERT_TRUE(p.wait_screen([&](const screen& now) { return name_at(now, 16) == "F21" && lit(now, 16); }))
      << p.capture().text();
  p.keys("Escape Escape");
  ASSERT_TRUE(p.wait_screen([](const screen& now) { return find_main_menu(now).found(); }))
      << p.capture().text();
  p.keys("q");
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(DosShellOnTerminal, ClearedScreenAndSignalsForTheChildOnly) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  // Something on the terminal before Korvel starts; cat as the command
  // processor: it does no job control.
  pane p("xterm", 80, 25, "COMSPEC=/bin/cat sh -c 'echo EARLIER-OUTPUT; exec \"$0\"'");
  ASSERT_TRUE(p.start());
  ASSERT_TRUE(p.wait_screen([](const screen& s) { return find_main_menu(s).found(); }))
      << p.capture().text();
  p.keys("h");
  ASSERT_TRUE(p.wait_text("Type 'EXIT' to return to Korvel")) << p.capture().text();
  screen s = p.capture();
  EXPECT_EQ(s.row_text(1).rfind("Type 'EXIT' to return to Korvel", 0), 0u) << s.text();
  EXPECT_EQ(s.row_text(2).rfind("(exit, or Ctrl-D)", 0), 0u) << s.text();
  EXPECT_EQ(s.text().find("EARLIER-OUTPUT"), std::string::npos) << s.text();

  // Ctrl-\ ends cat, not Korvel.
  p.keys("C-\\\\");
  ASSERT_TRUE(p.wait_screen([](const screen& now) { return find_main_menu(now).found(); }))
      << p.capture().text();
  EXPECT_FALSE(p.has_exited());

  // Ctrl-Z stops neither: cat goes on echoing, and Ctrl-D leaves it.
  p.keys("h");
  ASSERT_TRUE(p.wait_text("Type 'EXIT' to return to Korvel")) << p.capture().text();
  p.keys("C-z");
  p.bytes("still-here\r");
  EXPECT_TRUE(p.wait_screen([](const screen& now) {
    int seen = 0;
    for (std::size_t r = 0; r < now.rows.size(); ++r)
      if (now.row_text(static_cast<int>(r)).find("still-here") != std::string::npos) ++seen;
    return seen == 2;  // the terminal's echo (after its ^Z) and cat's copy
  })) << p.capture().text();
  p.keys("C-d");
  ASSERT_TRUE(p.wait_screen([](const screen& now) { return find_main_menu(now).found(); }))
      << p.capture().text();
  EXPECT_FALSE(p.has_exited());
  p.keys("q");
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
}  // namespace realterm
