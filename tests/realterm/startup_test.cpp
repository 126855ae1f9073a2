// Start-up on a terminal that cannot show the program: the one-line
// message on standard output, exit code 0, and a terminal left exactly as
// it was (no alternate screen, no mode changed, nothing else drawn, no
// settings file written).
#include <gtest/gtest.h>

#include "realterm/pane.h"

namespace realterm {
namespace {

TEST(StartupOnTerminal, TooSmallTerminalIsLeftUntouched) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  pane p("xterm", 70, 20);
  ASSERT_TRUE(p.start());
  const std::string modes_before = p.modes();
  ASSERT_EQ(p.wait_exit(), 0) << p.capture().text();
  EXPECT_EQ(p.modes(), modes_before);
  EXPECT_EQ(p.stty_after(), p.stty_before());
  EXPECT_FALSE(p.stty_before().empty());

  // The message, on a line of its own, is all there is on the pane.
  const screen s = p.capture();
  int lines = 0;
  for (int r = 0; r < static_cast<int>(s.rows.size()); ++r) {
    std::string text = s.row_text(r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) continue;
    ++lines;
    EXPECT_EQ(text, "Error in setting video mode .. Aborting") << s.text();
    EXPECT_TRUE(s.at(0, r).fg == -1 && s.at(0, r).bg == -1);
  }
  EXPECT_EQ(lines, 1) << s.text();
  EXPECT_EQ(read_file(p.c_dir + "/korvl.ini"), "");
}

}  // namespace
}  // namespace realterm
