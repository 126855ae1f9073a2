// Messages for the error output while the screen is up wait for the
// terminal to be given back: written at once they would land inside the
// screen and stay there, half painted over.
#include <gtest/gtest.h>

#include "support/tmux_pane.h"

using namespace realterm;

namespace {

TEST(NotesOnTerminal, WaitUntilTheTerminalIsGivenBack) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  // A pane wider than the screen: a note written at once would show in the
  // columns right of the grid, where no repaint covers it.
  pane p("xterm", 100, 30);
  ASSERT_TRUE(p.start());
  ASSERT_TRUE(p.wait_text("Korvel Main")) << p.capture().text();
  // Catalog a Diskette with no catalogue: "File not found ..", then the
  // create offer, which notes the host path of the missing data file.
  p.keys("c");
  ASSERT_TRUE(p.wait_text("File not found")) << p.capture().text();
  p.keys("Enter");
  ASSERT_TRUE(p.wait_text("Do you wish to create?")) << p.capture().text();
  EXPECT_EQ(p.capture().text().find("korvel:"), std::string::npos) << p.capture().text();
  p.keys("n");
  ASSERT_TRUE(p.wait_text("Korvel Main")) << p.capture().text();
  p.keys("q");
  ASSERT_EQ(p.wait_exit(), 0) << p.capture().text();
  const std::string after = p.capture().text();
  EXPECT_NE(after.find("korvel: no catalogue at " + p.c_dir), std::string::npos) << after;
}

}  // namespace
