// The terminal's size: at start-up, a terminal that cannot show the
// program gets the one-line message on standard output, exit code 0, and
// is left exactly as it was (no alternate screen, no mode changed, nothing
// else drawn, no settings file written); while it runs, a terminal that
// shrinks and grows back gets its screen again.
#include <gtest/gtest.h>

#include "support/tmux_pane.h"

namespace realterm {
namespace {

// Waits for the main menu with its bar on the first item; menu is where it
// was found.
bool at_main_menu(pane& p, main_menu& menu) {
  return p.wait_screen([&](const screen& s) {
    menu = find_main_menu(s);
    return menu.found() && menu.bar(s) == 0;
  });
}

TEST(StartupOnTerminal, TooSmallTerminalIsLeftUntouched) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  pane p("xterm", 70, 20);
  ASSERT_TRUE(p.start());
  const std::string& modes_before = p.modes_before;
  EXPECT_NE(modes_before.find("alternate=0 cursor=1"), std::string::npos) << modes_before;
  ASSERT_EQ(p.wait_exit(), 0) << p.capture().text();
  EXPECT_EQ(p.modes(), modes_before);
  EXPECT_EQ(p.stty_after(), p.stty_before());
  EXPECT_FALSE(p.stty_before().empty());

  // The message, on a line of its own, then on the error output the size
  // the terminal has and the size it needs: that is all there is.
  const screen s = p.capture();
  std::vector<std::string> lines;
  for (int r = 0; r < static_cast<int>(s.rows.size()); ++r) {
    std::string text = s.row_text(r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) continue;
    lines.push_back(text);
    EXPECT_TRUE(s.at(0, r).fg == -1 && s.at(0, r).bg == -1);
  }
  const std::vector<std::string> expected = {
      "Error in setting video mode .. Aborting",
      "korvel: the terminal shows 70 x 20; Korvel needs at least 80 x 25"};
  EXPECT_EQ(lines, expected) << s.text();
  EXPECT_EQ(read_file(p.c_dir + "/korvl.ini"), "");
}

// Shrunk below 80 x 25 while it runs, the program shows a notice instead
// of a broken screen; grown back, it paints the same screen again and
// goes on taking keys.
TEST(StartupOnTerminal, ResizedBelowTheScreenAndBack) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  pane p("xterm");
  ASSERT_TRUE(p.start());
  main_menu menu;
  ASSERT_TRUE(at_main_menu(p, menu)) << p.capture().text();
  const std::string before = p.capture().without_clock();
  p.tmux("resize-window -t 0 -x 70 -y 20");
  EXPECT_TRUE(p.wait_screen([](const screen& s) { return s.text().find("Korvel Main") == std::string::npos; }))
      << p.capture().text();
  EXPECT_FALSE(p.has_exited());
  p.tmux("resize-window -t 0 -x 80 -y 25");
  EXPECT_TRUE(p.wait_screen([&](const screen& s) { return s.without_clock() == before; })) << p.capture().text();
  p.keys("Down");
  EXPECT_TRUE(p.wait_screen([&](const screen& s) { return menu.bar(s) == 1; }));
  p.keys("q");
  EXPECT_EQ(p.wait_exit(), 0);
}

// While the terminal is too small the program takes no key: a key typed
// then is dropped with a bell (the bar does not move behind the notice),
// and once the terminal is large enough again keys work as before.
TEST(StartupOnTerminal, KeysTypedWhileTooSmallAreDroppedWithABell) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  pane p("xterm");
  ASSERT_TRUE(p.start());
  main_menu menu;
  ASSERT_TRUE(at_main_menu(p, menu)) << p.capture().text();
  const std::string before = p.capture().without_clock();
  p.count_bells();
  p.tmux("resize-window -t 0 -x 70 -y 20");
  ASSERT_TRUE(p.wait_text("The terminal is too small")) << p.capture().text();
  // Down would move the bar, and "d" would open the Database Utilities.
  p.keys("Down");
  EXPECT_TRUE(p.wait_bells(1)) << p.bells();
  p.keys("d");
  EXPECT_TRUE(p.wait_bells(2)) << p.bells();
  p.tmux("resize-window -t 0 -x 80 -y 25");
  EXPECT_TRUE(p.wait_screen([&](const screen& s) { return s.without_clock() == before; })) << p.capture().text();
  p.keys("Down");
  EXPECT_TRUE(p.wait_screen([&](const screen& s) { return menu.bar(s) == 1; })) << p.capture().text();
  EXPECT_EQ(p.bells(), 2);
  p.keys("q");
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
}  // namespace realterm
