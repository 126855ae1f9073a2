// Virtual screens seen through a window, and timed texts run by the tick.
#include <string>

#include "platform/clock.h"
#include "platform/headless.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/timer_text.h"
#include "screen/vscreen.h"
#include "screen_fixture.h"

namespace {

struct VscreenTest : ScreenTest {
  vscreen* v = nullptr;
  void TearDown() override {
    vscreen_destroy(&v);
    ScreenTest::TearDown();
  }
  // A framed list window with a 12-row client area.
  window* list_window(int width = 52) {
    window* w = nullptr;
    EXPECT_GT(win_create(&w, width, 14), 0);
    win_frame(w, nullptr, 'S', 'S', 0, 7);
    return w;
  }
};

}  // namespace

TEST_F(VscreenTest, LargeGridFillsAndScrollsThroughTheView) {
  // 50 x 1500 cells is 150,000 bytes, more than one 64 KB segment.
  ASSERT_GT(vscreen_create(&v, 50, 1500), 0);
  colour_pair pair{0, 0};
  vscreen_fill(v, &pair, 15, 1, -1);
  EXPECT_EQ(pair.foreground, 15);
  EXPECT_EQ(v->colours, &pair);
  vscreen_fill(v, nullptr, -1, -1, -1);  // -1 colours: the pair of the last fill
  for (int r = 0; r < 1500; ++r) ASSERT_EQ(vscreen_puts(v, 0, r, 15, 1, std::to_string(r).c_str()), 0);
  window* w = list_window();
  win_show(w, 0, 0, 1);
  vscreen_view(w, v, 0, 0);
  EXPECT_EQ(text(1, 1, 3), "0  ");
  EXPECT_EQ(win_scroll(w, 12, 0, 0), 12);
  EXPECT_EQ(text(1, 1, 3), "12 ");
  EXPECT_EQ(text(1, 12, 3), "23 ");
  EXPECT_EQ(attr(1, 1), 0x1F);
  EXPECT_EQ(attr(10, 1), 0x1F);  // a blank of the second fill
  EXPECT_EQ(win_scroll(w, 5000, 0, 0), 1488);  // stops at height - client height
  EXPECT_EQ(text(1, 12, 4), "1499");
  EXPECT_EQ(win_scroll(w, -9999, 0, 0), 0);
  // Every row can be read back through the view.
  for (int r = 0; r < 1500; r += 12) {
    win_scroll(w, r - v->view_row, 0, 0);
    ASSERT_EQ(text(1, 1, 4).substr(0, std::to_string(r).size()), std::to_string(r));
  }
  // Horizontal moves are kept between 0 and width - client width.
  EXPECT_EQ(win_scroll_columns(w, 100), 0);  // the grid is as wide as the view
}

TEST_F(VscreenTest, PutcBoundsAndLiveUpdate) {
  ASSERT_GT(vscreen_create(&v, 20, 30), 0);
  vscreen_fill(v, nullptr, 7, 0, '.');
  EXPECT_EQ(vscreen_putc(v, 20, 0, 7, 0, 'x'), -1);
  EXPECT_EQ(vscreen_putc(v, 0, 30, 7, 0, 'x'), -1);
  EXPECT_EQ(vscreen_putc(v, -1, 0, 7, 0, 'x'), -1);
  EXPECT_EQ(vscreen_puts(v, 18, 0, 7, 0, "abc"), -1);  // stops at the edge
  EXPECT_EQ(v->cells[2 * 19], 'b');
  window* w = list_window(12);
  win_show(w, 0, 0, 1);
  vscreen_view(w, v, 0, 0);
  EXPECT_EQ(vscreen_putc(v, 3, 2, 4, 7, '#'), 0);  // inside the view: on screen at once
  EXPECT_EQ(ch(4, 3), '#');
  EXPECT_EQ(attr(4, 3), 0x74);
  EXPECT_EQ(vscreen_putc(v, 3, 20, 4, 7, '#'), 0);  // outside: only in the grid
  EXPECT_EQ(win_scroll_columns(w, 100), 10);
  EXPECT_EQ(text(1, 1, 10), "........ab");
  // Destroying the grid detaches it from the window.
  vscreen_destroy(&v);
  EXPECT_EQ(w->view, nullptr);
  EXPECT_EQ(win_scroll(w, 1, 0, 7), 0);  // a plain scroll again
}

TEST_F(VscreenTest, TerminalStyleWriting) {
  ASSERT_GT(vscreen_create(&v, 10, 20), 0);
  vscreen_fill(v, nullptr, 7, 0, ' ');
  window* w = list_window(12);  // client 10 x 12
  win_show(w, 0, 0, 1);
  vscreen_view(w, v, 0, 0);
  EXPECT_EQ(vscreen_print(v, 7, 0, "0123456789ab"), 0);  // wraps at the row end
  EXPECT_EQ(text(1, 2, 2), "ab");
  EXPECT_EQ(vscreen_print(v, 7, 0, "\ntotal\tx\rT"), 0);
  EXPECT_EQ(text(1, 3, 10), "Total   x ");
  EXPECT_EQ(v->write_row, 2);
  EXPECT_EQ(v->write_column, 1);
  // Writing past the view's bottom scrolls it by one row.
  for (int i = 0; i < 10; ++i) vscreen_print(v, 7, 0, "\n");
  EXPECT_EQ(v->write_row, 12);
  EXPECT_EQ(v->view_row, 1);
  vscreen_printf(v, 7, 0, "%d", 42);
  EXPECT_EQ(text(1, 12, 2), "42");
  // Past the last row every write fails.
  for (int i = 0; i < 8; ++i) vscreen_write(v, 7, 0, '\n');
  EXPECT_EQ(vscreen_write(v, 7, 0, 'z'), -1);
  EXPECT_EQ(vscreen_print(v, 7, 0, "zz"), -1);
}

TEST_F(VscreenTest, CreateLimits) {
  vscreen* extra = nullptr;
  EXPECT_EQ(vscreen_create(&extra, 0, 10), -2);
  EXPECT_EQ(vscreen_create(&extra, 60000, 60000), -2);
  EXPECT_EQ(extra, nullptr);
}

namespace {

int ticks_seen = 0;
// Writes the tick count's last digit into the text's cell and refreshes
// the row, as the clock does.
void digit_callback(timer_text* t) {
  ++ticks_seen;
  t->win->cells[t->cell] = static_cast<uint8_t>('0' + clock_ticks() % 10);
  t->win->cells[t->cell + 1] = t->attribute;
  win_refresh_row(t->win, t->row);
}

}  // namespace

TEST_F(ScreenTest, TimedTextsRunOnTheTick) {
  screen_fill(7, 0);
  screen_snapshot(80, 25);
  window* w = nullptr;
  ASSERT_GT(win_create(&w, 20, 3), 0);
  win_fill(w, nullptr, 0, 7, ' ');
  win_show(w, 10, 20, 1);
  headless_set_ticks(100);
  // A tick hook already in place is chained while timed texts run and put
  // back when the last one goes.
  static int other_hook_runs = 0;
  void (*other_hook)() = [] { ++other_hook_runs; };
  clock_set_tick_hook(other_hook);
  timer_text* t = nullptr;
  ticks_seen = 0;
  EXPECT_EQ(timer_text_add(w, &t, 5, 1, 15, 1, digit_callback), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cell, 2u * (1 * 20 + 5));
  EXPECT_EQ(t->screen_cell, 2u * (21 * 80 + 15));
  EXPECT_EQ(t->attribute, 0x1F);
  EXPECT_EQ(t->tick_count, 100u);
  headless_push_keys("<ticks=1573039>a");
  get_key();
  EXPECT_GT(ticks_seen, 0);
  EXPECT_GT(other_hook_runs, 0);
  EXPECT_EQ(ch(15, 21), '9');
  // While hidden the buffer keeps up; it shows when the window comes back.
  win_hide(w);
  headless_push_keys("<ticks=1234>b");
  get_key();
  EXPECT_EQ(ch(15, 21), ' ');
  win_show(w, 10, 20, 1);
  EXPECT_EQ(ch(15, 21), '4');
  EXPECT_EQ(attr(15, 21), 0x1F);
  // Three slots: the fourth registration fails.
  EXPECT_EQ(timer_text_add(w, nullptr, 0, 0, 0, 7, digit_callback), 1);
  EXPECT_EQ(timer_text_add(w, nullptr, 0, 0, 0, 7, digit_callback), 2);
  timer_text* none = t;
  EXPECT_EQ(timer_text_add(w, &none, 0, 0, 0, 7, digit_callback), -1);
  EXPECT_EQ(none, nullptr);
  timer_text_remove_slot(2);
  EXPECT_EQ(timer_text_add(w, &none, 20, 0, 0, 7, digit_callback), -1);  // outside the window
  EXPECT_EQ(timer_text_add(w, nullptr, 0, 0, 0, 7, digit_callback), 2);
  timer_text_remove_slot(1);
  timer_text_remove_slot(2);
  timer_text_remove(t);
  // All slots free: the tick no longer reaches any callback.
  int seen = ticks_seen;
  headless_push_keys("<ticks=5>c");
  get_key();
  EXPECT_EQ(ticks_seen, seen);
  EXPECT_EQ(ch(15, 21), '4');
  EXPECT_EQ(clock_tick_hook(), other_hook);
  clock_set_tick_hook(nullptr);
}
