// Windows: placement, the owner map with shadows and overlaps, frames,
// scrolling, the window table limits and the creation-failure hook.
#include <vector>

#include "screen/text.h"
#include "screen_fixture.h"

namespace {

window* make(int width, int height, int fg, int bg, int fill_char = ' ') {
  window* w = nullptr;
  EXPECT_GT(win_create(&w, width, height), 0);
  win_fill(w, nullptr, fg, bg, fill_char);
  return w;
}

}  // namespace

TEST_F(ScreenTest, ShowCentresWithMinusOne) {
  window* w = make(40, 10, 0, 7);
  ASSERT_EQ(win_show(w, -1, -1, 1), 0);
  EXPECT_EQ(w->left, 20);
  EXPECT_EQ(w->top, 7);
  EXPECT_EQ(w->right, 59);
  EXPECT_EQ(w->bottom, 16);
  EXPECT_EQ(w->screen_offset, 2 * (7 * 80 + 20));
  EXPECT_EQ(win_owner(20, 7), w);
  EXPECT_EQ(win_owner(19, 7), nullptr);  // no snapshot yet: nobody owns it
  EXPECT_EQ(attr(59, 16), 0x70);
}

TEST_F(ScreenTest, ShowingShownOrHidingHiddenFails) {
  window* w = make(10, 3, 0, 7);
  EXPECT_EQ(win_hide(w), -1);
  EXPECT_EQ(win_show(w, 0, 0, 1), 0);
  EXPECT_EQ(win_show(w, 5, 5, 1), -1);
  EXPECT_EQ(w->left, 0);  // unchanged
  EXPECT_EQ(win_hide(w), 0);
  EXPECT_EQ(win_hide(w), -1);
}

TEST_F(ScreenTest, ShadowCornersAreTransparentPerType) {
  // Each type leaves two corners unmarked; the area beneath (blue) shows.
  struct Case {
    int type;
    int x1, y1, x2, y2;  // the transparent corners, window-relative
  } cases[] = {{1, 9, 0, 0, 4}, {2, 0, 0, 9, 4}, {3, 0, 0, 9, 4}, {4, 9, 0, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    screen_fill(7, 1);
    screen_snapshot(80, 25);
    window* w = nullptr;
    ASSERT_GT(win_create(&w, 10, 5), 0);
    win_shadow(w, nullptr, c.type, 0, 219);
    win_fill(w, nullptr, 0, 7, ' ');
    win_show(w, 30, 10, 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 10; ++x) {
        bool corner = (x == c.x1 && y == c.y1) || (x == c.x2 && y == c.y2);
        EXPECT_EQ(win_owner(30 + x, 10 + y), corner ? win_snapshot() : w) << x << "," << y;
        if (corner) {
          EXPECT_EQ(attr(30 + x, 10 + y), 0x17);
        }
      }
    win_destroy(&w);
  }
}

TEST_F(ScreenTest, Type3ShadowOverBlueArea) {
  screen_fill(7, 1);
  screen_snapshot(80, 25);
  window* w = nullptr;
  ASSERT_GT(win_create(&w, 20, 6), 0);
  shadow_desc sd{0, 0, 0};
  win_shadow(w, &sd, 3, 0, 219);
  EXPECT_EQ(sd.type, 3);  // the description is set to what was used
  EXPECT_EQ(sd.character, 219);
  win_frame(w, nullptr, 's', 's', 0, 15);
  win_fill(w, nullptr, 0, 15, ' ');
  win_show(w, 10, 5, 1);
  // Bottom shadow row: columns 10..28 shadow, 29 blue; left column rows
  // 6..10 shadow, row 5 blue.
  EXPECT_EQ(ch(10, 10), 219);
  EXPECT_EQ(attr(10, 10), 0);
  EXPECT_EQ(ch(28, 10), 219);
  EXPECT_EQ(attr(29, 10), 0x17);
  EXPECT_EQ(ch(29, 10), ' ');
  EXPECT_EQ(attr(10, 5), 0x17);
  EXPECT_EQ(ch(10, 6), 219);
  // The frame sits one column right of the shadow, from the top row.
  EXPECT_EQ(ch(11, 5), 218);
  EXPECT_EQ(ch(29, 5), 191);
  EXPECT_EQ(ch(11, 9), 192);
  EXPECT_EQ(ch(29, 9), 217);
  EXPECT_EQ(w->client_width, 17);
  EXPECT_EQ(w->client_height, 3);
  EXPECT_EQ(w->depth, 3);
  // The cursor origin is moved by the frame and the left shadow.
  win_cursor(w, 0, 0);
  EXPECT_EQ(headless_cursor_column(), 12);
  EXPECT_EQ(headless_cursor_row(), 6);
}

TEST_F(ScreenTest, FrameCharacterSets) {
  struct Case {
    int h, v;
    uint8_t tl, hz, tr, vt, br, bl;
  } cases[] = {
      {'S', 'S', 218, 196, 191, 179, 217, 192}, {'d', 'd', 201, 205, 187, 186, 188, 200},
      {'D', 's', 213, 205, 184, 179, 190, 212}, {'s', 'D', 214, 196, 183, 186, 189, 211},
      {'*', 'S', '*', '*', '*', '*', '*', '*'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    window* w = nullptr;
    ASSERT_GT(win_create(&w, 6, 4), 0);
    frame_desc fd{};
    win_frame(w, &fd, c.h, c.v, 4, 7);
    win_show(w, 0, 0, 1);
    EXPECT_EQ(ch(0, 0), c.tl);
    EXPECT_EQ(ch(1, 0), c.hz);
    EXPECT_EQ(ch(5, 0), c.tr);
    EXPECT_EQ(ch(0, 1), c.vt);
    EXPECT_EQ(ch(5, 3), c.br);
    EXPECT_EQ(ch(0, 3), c.bl);
    EXPECT_EQ(ch(1, 3), c.hz);
    EXPECT_EQ(attr(0, 0), 4 + 16 * 7);
    EXPECT_EQ(w->client_width, 4);
    EXPECT_EQ(w->client_height, 2);
    EXPECT_EQ(w->client, 2u * (6 + 1));
    EXPECT_EQ(fd.foreground, 4);
    win_destroy(&w);
  }
}

TEST_F(ScreenTest, HidingFrontOfThreeRestoresWhatIsBehind) {
  screen_fill(14, 0);
  screen_snapshot(80, 25);
  window* a = make(30, 10, 0, 7, 'a');
  window* b = make(30, 10, 0, 2, 'b');
  window* c = make(30, 10, 0, 4, 'c');
  win_show(a, 0, 0, 1);
  win_show(b, 10, 3, 1);
  win_show(c, 20, 6, 1);
  EXPECT_EQ(a->level, 3);
  EXPECT_EQ(b->level, 2);
  EXPECT_EQ(c->level, 1);
  // Text arriving at covered windows shows only where they are uncovered.
  win_puts(a, 0, 9, 0, 7, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");  // row 9, columns 0..29
  win_puts(b, 0, 9, 0, 2, "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");  // row 12, columns 10..39
  EXPECT_EQ(text(0, 9, 30), "AAAAAAAAAAbbbbbbbbbbcccccccccc");
  EXPECT_EQ(text(10, 12, 30), "BBBBBBBBBBcccccccccccccccccccc");
  std::vector<uint8_t> before(video_memory(), video_memory() + 4000);
  win_hide(c);
  EXPECT_EQ(text(10, 12, 30), "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
  EXPECT_EQ(text(0, 9, 30), "AAAAAAAAAAbbbbbbbbbbbbbbbbbbbb");
  // Cells beyond every window come back from the snapshot.
  EXPECT_EQ(ch(49, 15), ' ');
  EXPECT_EQ(attr(49, 15), 0x0E);
  EXPECT_EQ(attr(45, 7), 0x0E);
  EXPECT_EQ(ch(39, 7), 'b');
  EXPECT_EQ(b->level, 1);
  EXPECT_EQ(a->level, 2);
  // Only c's rectangle was touched.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x)
      if (x < 20 || y < 6 || x > 49 || y > 15) {
        ASSERT_EQ(video_memory()[2 * (y * 80 + x)], before[2 * (y * 80 + x)]) << x << "," << y;
      }
  // With b gone too, a's row shows whole, also where both covered it.
  win_hide(b);
  EXPECT_EQ(text(0, 9, 30), "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_EQ(text(30, 12, 10), "          ");
}

TEST_F(ScreenTest, HiddenWindowKeepsTextWrittenWhileHidden) {
  screen_fill(14, 0);
  screen_snapshot(80, 25);
  window* w = make(20, 3, 0, 7);
  win_show(w, 0, 0, 1);
  win_hide(w);
  win_puts(w, 1, 1, 0, 7, "hello");
  EXPECT_EQ(text(1, 1, 5), "     ");  // nothing on the screen yet
  win_show(w, 0, 0, 1);
  EXPECT_EQ(text(1, 1, 5), "hello");
}

TEST_F(ScreenTest, LevelsShiftOnShowAndHide) {
  window* w[4];
  for (int i = 0; i < 4; ++i) w[i] = make(5, 5, 0, 7);
  win_show(w[0], 0, 0, 1);
  win_show(w[1], 0, 0, 1);
  win_show(w[2], 0, 0, 2);  // between w1 (front) and w0
  EXPECT_EQ(w[1]->level, 1);
  EXPECT_EQ(w[2]->level, 2);
  EXPECT_EQ(w[0]->level, 3);
  win_show(w[3], 0, 0, 10);  // beyond the count: at the back of the stack
  EXPECT_EQ(win_owner(0, 0), w[1]);
  win_hide(w[1]);
  EXPECT_EQ(w[2]->level, 1);
  EXPECT_EQ(w[0]->level, 2);
  EXPECT_EQ(win_owner(0, 0), w[2]);
  // With every level behind taken up to the snapshot's, the windows in
  // front make room: the new window still lies in front of the old one,
  // and hiding either leaves the other in the stack.
  win_hide(w[2]);
  win_hide(w[0]);
  win_hide(w[3]);
  win_show(w[0], 0, 0, 254);
  win_show(w[1], 0, 0, 254);
  EXPECT_EQ(w[0]->level, 254);
  EXPECT_EQ(w[1]->level, 253);
  EXPECT_EQ(win_owner(0, 0), w[1]);
  win_hide(w[0]);
  EXPECT_EQ(win_owner(0, 0), w[1]);
  EXPECT_EQ(win_hide(w[1]), 0);
  EXPECT_EQ(win_owner(0, 0), nullptr);
}

TEST_F(ScreenTest, WindowTableLimits) {
  std::vector<window*> ws;
  for (int i = 0; i < 254; ++i) {
    window* w = nullptr;
    int16_t slot = win_create(&w, 1, 1);
    ASSERT_EQ(slot, i + 1);
    ws.push_back(w);
  }
  window* extra = nullptr;
  EXPECT_EQ(win_create(&extra, 1, 1), -3);
  EXPECT_EQ(extra, nullptr);
  // A freed slot is reused first.
  win_destroy(&ws[99]);
  EXPECT_EQ(ws[99], nullptr);
  EXPECT_EQ(win_create(&extra, 1, 1), 100);
}

TEST_F(ScreenTest, CreateFailures) {
  window* w = nullptr;
  EXPECT_EQ(win_create(&w, 0, 5), -2);
  EXPECT_EQ(win_create(&w, 5000, 5000), -2);
  EXPECT_EQ(win_at_slot(1), nullptr);  // the record was not kept
  // The hook: the third creation from now fails, the others succeed.
  win_create_fail_at(3);
  EXPECT_GT(win_create(&w, 2, 2), 0);
  EXPECT_GT(win_create(&w, 2, 2), 0);
  EXPECT_EQ(win_create(&w, 2, 2), -1);
  EXPECT_GT(win_create(&w, 2, 2), 0);
  win_create_fail_at(1);
  EXPECT_EQ(screen_snapshot(80, 25), -1);
}

TEST_F(ScreenTest, DestroyHidesAndRepaints) {
  screen_fill(14, 0);
  screen_snapshot(80, 25);
  window* w = make(10, 2, 0, 7, 'x');
  win_show(w, 3, 3, 1);
  EXPECT_EQ(ch(3, 3), 'x');
  win_destroy(&w);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(ch(3, 3), ' ');
  EXPECT_EQ(attr(3, 3), 0x0E);
}

TEST_F(ScreenTest, ScrollMovesRowsAndBlanks) {
  window* w = nullptr;
  ASSERT_GT(win_create(&w, 7, 7), 0);
  win_frame(w, nullptr, 'S', 'S', 0, 7);
  win_fill(w, nullptr, 0, 7, ' ');
  for (int r = 0; r < 5; ++r) win_putc(w, 1, r + 1, 0, 7, '1' + r);
  win_show(w, 0, 0, 1);
  win_scroll(w, 2, 0, 1);
  EXPECT_EQ(text(1, 1, 1) + text(1, 2, 1) + text(1, 3, 1), "345");
  EXPECT_EQ(text(1, 4, 5), "     ");
  EXPECT_EQ(attr(1, 4), 0x10);
  win_scroll(w, -1, 0, 2);
  EXPECT_EQ(text(1, 1, 1) + text(1, 2, 1), " 3");
  EXPECT_EQ(attr(1, 1), 0x20);
  EXPECT_EQ(ch(0, 1), 179);  // the frame stays
  // More lines than the client height blanks every row.
  win_scroll(w, 10, 0, 3);
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(text(1, r, 5), "     ") << r;
  EXPECT_EQ(ch(0, 6), 192);
}

TEST_F(ScreenTest, PartlyOffScreenWindowIsClipped) {
  window* w = make(20, 5, 0, 7, 'z');
  EXPECT_EQ(win_show(w, 70, 22, 1), 0);
  EXPECT_EQ(ch(79, 24), 'z');
  EXPECT_EQ(win_hide(w), 0);
}

TEST_F(ScreenTest, RecolourKeepsCharacters) {
  window* w = make(4, 1, 0, 7, 'q');
  colour_pair pair{0, 0};
  win_fill(w, &pair, 1, 2, 'q');
  EXPECT_EQ(pair.foreground, 1);
  EXPECT_EQ(w->fill, &pair);
  win_show(w, 0, 0, 1);
  win_recolour(w, 4, 6);
  EXPECT_EQ(ch(3, 0), 'q');
  EXPECT_EQ(attr(3, 0), 4 + 16 * 6);
  EXPECT_EQ(pair.background, 6);
  // -1 colours come from the window's pair.
  win_fill(w, nullptr, -1, -1, 'r');
  EXPECT_EQ(attr(0, 0), 4 + 16 * 6);
}
