// The screen description and colour table, screen fill, cursor shape and
// restore; text output into windows and onto the screen.
#include "platform/cp437.h"
#include "screen/text.h"
#include "screen_fixture.h"

TEST_F(ScreenTest, ColourTableOnColourAndMonochromeScreens) {
  const uint8_t* vars[] = {&colour_black,      &colour_blue,       &colour_green,     &colour_cyan,
                           &colour_red,        &colour_magenta,    &colour_brown,     &colour_lightgray,
                           &colour_darkgray,   &colour_lightblue,  &colour_lightgreen, &colour_lightcyan,
                           &colour_lightred,   &colour_lightmagenta, &colour_yellow,  &colour_white};
  EXPECT_EQ(screen.video_mode, 3);
  EXPECT_FALSE(screen.monochrome);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(*vars[i], i) << i;
  start(80, 25, true);
  EXPECT_EQ(screen.video_mode, 7);
  EXPECT_TRUE(screen.monochrome);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(*vars[i], i == 15 ? 15 : i >= 7 ? 7 : 0) << i;
  EXPECT_EQ(colour_blink, 128);
  EXPECT_EQ(colour_bright, 8);
}

TEST_F(ScreenTest, DescriptionFollowsGeometry) {
  start(80, 50, false);
  EXPECT_EQ(screen.rows, 50);
  EXPECT_EQ(screen.buffer_length, 8000);
  EXPECT_EQ(screen.video_base, video_memory());
  // The bottom-right cell of a 50-row screen is reachable and owned.
  screen_fill(14, 0);
  EXPECT_EQ(screen_snapshot(80, 50), 4000);
  EXPECT_EQ(win_owner(79, 49), win_snapshot());
}

TEST_F(ScreenTest, FillAndBrightBackground) {
  screen_fill(14, 0);
  EXPECT_EQ(ch(0, 0), ' ');
  EXPECT_EQ(attr(79, 24), 0x0E);
  set_blink(0);
  screen_fill(0, 15);
  EXPECT_EQ(attr(40, 12), 0xF0);  // bit 7: bright background, kept as given
}

TEST_F(ScreenTest, CursorHideShowAndRestore) {
  EXPECT_EQ(cursor_hide(), 0);
  EXPECT_FALSE(headless_cursor_visible());
  EXPECT_EQ(cursor_hide(), 0);  // hiding twice must not lose the shape
  cursor_show();
  EXPECT_TRUE(headless_cursor_visible());
  cursor_hide();
  screen_fill(14, 1);
  screen_restore();
  EXPECT_TRUE(headless_cursor_visible());
  EXPECT_EQ(ch(5, 5), ' ');
  EXPECT_EQ(attr(5, 5), 0x07);  // cleared as a mode set clears it
}

TEST_F(ScreenTest, CentringCountsCells) {
  window* w = nullptr;
  ASSERT_GT(win_create(&w, 40, 5), 0);
  win_show(w, 0, 0, 1);
  win_puts(w, -1, 1, 0, 7, "123456789012");
  EXPECT_EQ(text(14, 1, 12), "123456789012");
  // Box-drawing characters are one cell each (three UTF-8 bytes).
  win_puts(w, -1, -1, 0, 7, "╡ Disk ╞");  // 8 cells; middle row (5 - 1) / 2 = 2
  EXPECT_EQ(text(16, 2, 8), "╡ Disk ╞");
  EXPECT_EQ(ch(16, 2), 181);
  win_putc(w, -1, -1, 0, 7, '*');  // (40 - 1) / 2 = 19
  EXPECT_EQ(ch(19, 2), '*');
  screen_puts(-1, 20, 0, 7, "12345678901234567890");
  EXPECT_EQ(text(30, 20, 20), "12345678901234567890");
  EXPECT_EQ(attr(30, 20), 0x70);
  screen_printf(-1, 21, 0, 7, "%s", "░╞═╡░");
  EXPECT_EQ(text(37, 21, 5), "░╞═╡░");
  screen_putc(-1, 22, 0, 7, 'x');  // (80 - 1) / 2 = 39
  EXPECT_EQ(ch(39, 22), 'x');
}

TEST_F(ScreenTest, CodePage437TextKeepsItsBytes) {
  // Bytes 0xC3 0xA9 are "├⌐" in code page 437; decoded as UTF-8 they
  // would become one cell "é".  The cp437 variants keep both cells.
  screen_puts_cp437(0, 0, 7, 0, "\xC3\xA9");
  EXPECT_EQ(ch(0, 0), 0xC3);
  EXPECT_EQ(ch(1, 0), 0xA9);
  screen_puts(0, 1, 7, 0, "\xC3\xA9");
  EXPECT_EQ(ch(0, 1), 0x82);
  // Invalid UTF-8 (a lone 0xE9) passes through either way.
  screen_puts(0, 2, 7, 0, "CAF\xE9");
  EXPECT_EQ(ch(3, 2), 0xE9);
}

TEST_F(ScreenTest, WindowTextRefreshesOnlyWhatIsVisible) {
  screen_fill(14, 0);
  screen_snapshot(80, 25);
  window* back = nullptr;
  window* front = nullptr;
  win_create(&back, 30, 3);
  win_fill(back, nullptr, 0, 7, ' ');
  win_create(&front, 10, 3);
  win_fill(front, nullptr, 0, 4, 'f');
  win_show(back, 0, 0, 1);
  win_show(front, 5, 0, 1);
  win_puts(back, 0, 1, 0, 7, "abcdefghijklmnopqrst");
  EXPECT_EQ(text(0, 1, 5), "abcde");
  EXPECT_EQ(text(5, 1, 10), "ffffffffff");
  EXPECT_EQ(text(15, 1, 5), "pqrst");
  // A status text written straight on the screen is replaced by the
  // windows' cells when a window over it is hidden.
  screen_puts(0, 1, 15, 1, "STATUS STATUS STATUS");
  win_hide(front);
  EXPECT_EQ(text(5, 1, 10), "fghijklmno");
  EXPECT_EQ(text(0, 1, 5), "STATU");  // outside the hidden window: untouched
}

TEST_F(ScreenTest, TextRunsOnButNeverPastTheBuffer) {
  window* w = nullptr;
  ASSERT_GT(win_create(&w, 5, 2), 0);
  win_show(w, 0, 0, 1);
  win_puts(w, 3, 0, 0, 7, "abcdefghijklmnop");  // runs into row 1, then stops
  EXPECT_EQ(text(3, 0, 2), "ab");
  EXPECT_EQ(text(0, 1, 5), "cdefg");
  win_putc(w, 5, 0, 4, 7, 'x');  // one cell past the right edge: row 1, column 0
  EXPECT_EQ(text(0, 1, 1), "x");
  EXPECT_EQ(attr(0, 1), 0x74);
  win_putc(w, 5, 1, 4, 7, 'y');  // past the buffer's end: nothing
  win_puts(w, 0, 9, 0, 7, "far below");  // wholly outside: nothing written
  screen_putc(80, 3, 0, 7, '#');  // the screen runs on the same way
  EXPECT_EQ(ch(0, 4), '#');
  screen_putc(80, 24, 0, 7, '#');  // past the screen's end: nothing
  win_printf(w, -1, 0, 0, 7, "%0300d", 7);  // longer than any line: cut, not overflowed
  screen_puts(75, 24, 0, 7, "0123456789");   // the screen's last cells, then stop
  EXPECT_EQ(text(75, 24, 5), "01234");
}

// win_update_cp437 leaves a window's cells as win_puts_cp437 would, for
// centred, placed, colour-changed and row-crossing texts, but copies to the
// screen only the cells that changed.
TEST_F(ScreenTest, UpdateLeavesThePutsCellsAndCopiesOnlyChanges) {
  window* put = nullptr;
  window* update = nullptr;
  ASSERT_GT(win_create(&put, 12, 3), 0);
  ASSERT_GT(win_create(&update, 12, 3), 0);
  win_show(update, 0, 0, 1);
  struct step {
    int column, row, foreground;
    const char* text;
  } steps[] = {
      {-1, 1, 0, "[\\] Rec   1"}, {-1, 1, 0, "[|] Rec   2"}, {-1, 1, 4, "[|] Rec   2"},
      {-1, 1, 0, "[/] Rec 100000"}, {8, 0, 0, "abcdefgh"},  // runs on into row 1
      {-1, -1, 0, ""},              {10, 2, 0, "past the end"},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.text);
    win_puts_cp437(put, s.column, s.row, s.foreground, 7, s.text);
    // A status text on the screen over the window's first row: it stays
    // unless the update changes the cells under it.
    screen_puts(0, 0, 15, 1, "ST");
    const std::string before = text(0, 0, 2);
    const uint8_t under0 = update->cells[0], under1 = update->cells[2];
    win_update_cp437(update, s.column, s.row, s.foreground, 7, s.text);
    EXPECT_EQ(put->cells, update->cells);
    if (update->cells[0] == under0 && update->cells[2] == under1) {
      EXPECT_EQ(text(0, 0, 2), before);
    }
    for (int r = 1; r < 3; ++r)
      for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(ch(c, r), update->cells[2 * (r * 12 + c)]) << c << "," << r;
        EXPECT_EQ(attr(c, r), update->cells[2 * (r * 12 + c) + 1]) << c << "," << r;
      }
  }
}
