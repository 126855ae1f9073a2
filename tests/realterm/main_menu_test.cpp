// The whole program on a real terminal, once for each common TERM: the
// start-up screen in its colours, the main menu's keys as a user presses
// them, and "q" giving the terminal back exactly as it was found.
#include <gtest/gtest.h>

#include "support/tmux_pane.h"

namespace realterm {
namespace {

const char* const captions[main_menu_items] = {
    "    Catalog a Diskette     ", "    Thumb thru Zib         ", "    Index Reports          ",
    "    Label Utilities        ", "    Database Utilities     ", "    Select Printer Type    ",
    "    Dos Shell              ", "    QUIT To DOS            "};
const int hot_offsets[main_menu_items] = {4, 4, 4, 4, 4, 4, 9, 4};

// Colours by meaning: the DOS colour as the terminal shows it.  Black may
// come back as the terminal's default colour.
bool is_colour(int shown, int dos) { return shown == ansi_of_dos(dos) || (dos == 0 && shown == -1); }

class MainMenuOnTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(MainMenuOnTerminal, ColoursKeysAndQuit) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  pane p(GetParam());
  ASSERT_TRUE(p.start());
  // The pane's own modes, read before korvel was let go.
  const std::string& modes_before = p.modes_before;
  main_menu menu;
  screen s;
  ASSERT_TRUE(p.wait_screen([&](const screen& now) {
    s = now;
    menu = find_main_menu(now);
    return menu.found() && menu.bar(now) == 0;
  })) << p.capture().text();

  // While it runs: the alternate screen, the cursor hidden.
  EXPECT_NE(p.modes().find("alternate=1 cursor=0"), std::string::npos) << p.modes();

  // The menu: captions black on bright white with red hot letters, the bar
  // light green on black over the whole client row.
  EXPECT_NE(s.find(menu.row - 1, "┤ Korvel Main ├"), -1) << s.text();
  for (int i = 0; i < main_menu_items; ++i) {
    std::string caption;
    for (int c = 0; c < main_menu_width; ++c) caption += s.at(menu.column + c, menu.row + i).ch;
    EXPECT_EQ(caption, captions[i]);
    if (i == 0) continue;
    for (int c = 0; c < main_menu_width; ++c) {
      const cell& one = s.at(menu.column + c, menu.row + i);
      EXPECT_TRUE(is_colour(one.bg, 15)) << "item " << i << " column " << c << " bg " << one.bg;
      const int fg = c == hot_offsets[i] ? 4 : 0;
      EXPECT_TRUE(is_colour(one.fg, fg)) << "item " << i << " column " << c << " fg " << one.fg;
    }
  }
  // The frame is black on bright white, the desktop behind it blue, the
  // shadow black, the mode line light cyan on light cyan, the clock white
  // on blue and the bottom window black on bright white.
  const cell& frame = s.at(menu.column - 1, menu.row);
  EXPECT_EQ(frame.ch, "│");
  EXPECT_TRUE(is_colour(frame.fg, 0) && is_colour(frame.bg, 15)) << frame.fg << "," << frame.bg;
  EXPECT_TRUE(is_colour(s.at(2, 3).bg, 1)) << s.at(2, 3).bg;
  EXPECT_EQ(s.at(0, 2).ch, "│");
  EXPECT_TRUE(is_colour(s.at(0, 2).bg, 15));
  EXPECT_EQ(s.at(menu.column + 3, menu.row + main_menu_items + 1).ch, "█");
  EXPECT_TRUE(is_colour(s.at(menu.column + 3, menu.row + main_menu_items + 1).fg, 0));
  for (int c : {0, 40, 79}) {
    EXPECT_TRUE(is_colour(s.at(c, 0).fg, 11) && is_colour(s.at(c, 0).bg, 11)) << "mode line " << c;
  }
  for (int c = 36; c <= 43; ++c) {
    EXPECT_TRUE(is_colour(s.at(c, 22).fg, 15) && is_colour(s.at(c, 22).bg, 1)) << "clock " << c;
  }
  EXPECT_EQ(s.at(0, 22).ch, "╔");
  EXPECT_TRUE(is_colour(s.at(0, 22).fg, 0) && is_colour(s.at(0, 22).bg, 15));
  EXPECT_EQ(s.at(79, 24).ch, "╝");  // the bottom-right cell is drawn and nothing scrolled
  EXPECT_NE(s.row_text(1).find("Selected printer is"), std::string::npos) << s.row_text(1);

  // The bar moves with Down and Up, wraps at both ends, and Home and End
  // take it to the first and the last item.
  struct step {
    const char* key;
    int bar;
  };
  for (const step& k : {step{"Down", 1}, step{"Down", 2}, step{"Up", 1}, step{"End", 7},
                        step{"Down", 0}, step{"Up", 7}, step{"Home", 0}, step{"Down", 1}}) {
    p.keys(k.key);
    EXPECT_TRUE(p.wait_screen([&](const screen& now) { return menu.bar(now) == k.bar; }, 5))
        << "after " << k.key << ", expected the bar on " << k.bar << "\n"
        << p.capture().text();
  }
  // F1 and Alt-H mean nothing to the main menu: after them (and a Down and
  // an Up, which show that they were read), the screen is as it was.  A
  // decoder that split Alt-H into Esc and "h" would start the command shell.
  ASSERT_TRUE(p.wait_screen([&](const screen& now) { return menu.bar(now) == 1; }, 5));
  const std::string before = p.capture().without_clock();
  p.keys("F1");
  p.keys("M-h");
  p.keys("Down");
  EXPECT_TRUE(p.wait_screen([&](const screen& now) { return menu.bar(now) == 2; }, 5));
  p.keys("Up");
  EXPECT_TRUE(p.wait_screen([&](const screen& now) { return menu.bar(now) == 1; }, 5));
  EXPECT_EQ(p.capture().without_clock(), before);

  // "q" quits at once with exit code 0; the terminal is back in its own
  // modes, on its main screen, with the farewell line in default colours.
  p.keys("q");
  ASSERT_EQ(p.wait_exit(), 0) << p.capture().text();
  ASSERT_TRUE(p.wait_text("Please remember to backup your data files ...", 5)) << p.capture().text();
  EXPECT_EQ(p.modes(), modes_before);
  EXPECT_NE(modes_before.find("alternate=0 cursor=1"), std::string::npos) << modes_before;
  EXPECT_EQ(p.stty_after(), p.stty_before());
  EXPECT_FALSE(p.stty_before().empty());
  const screen after = p.capture();
  EXPECT_EQ(after.text().find("Korvel Main"), std::string::npos) << after.text();
  for (int r = 0; r < static_cast<int>(after.rows.size()); ++r) {
    const int c = after.find(r, "Please remember");
    if (c < 0) continue;
    EXPECT_EQ(c, 0);
    const cell& one = after.at(c, r);
    EXPECT_TRUE(one.fg == -1 && one.bg == -1 && !one.bold && !one.reverse)
        << "farewell printed in " << one.fg << "," << one.bg;
  }
  EXPECT_FALSE(read_file(p.c_dir + "/korvl.ini").empty());  // C: is the start directory
}

INSTANTIATE_TEST_SUITE_P(Terms, MainMenuOnTerminal, ::testing::Values("xterm", "screen", "tmux-256color"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace realterm
