// Key codes and BIOS key words; bar menus built in the standard look and
// driven by key scripts.
#include "platform/headless.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/text.h"
#include "screen/vscreen.h"
#include "screen_fixture.h"

TEST_F(ScreenTest, GetKeyCodes) {
  struct Case {
    const char* script;
    int16_t code;
  } cases[] = {
      {"<F1>", -59}, {";", 59},      {"<Ctrl-Z>", -1}, {"<Alt-H>", -35}, {"<Enter>", 13},
      {"<Esc>", 27}, {"<Tab>", 9},   {"<BS>", 8},      {"<Ctrl-D>", 4},  {"<Up>", -72},
      {"<Del>", -83}, {"<PgDn>", -81}, {"y", 121},     {"N", 78},
  };
  for (const Case& c : cases) {
    headless_push_keys(c.script);
    EXPECT_EQ(get_key(), c.code) << c.script;
  }
}

TEST_F(ScreenTest, KeyboardWordReadPeekAndWait) {
  EXPECT_EQ(keyboard_word(1), 0);  // nothing waiting: no wait, 0
  headless_push_keys("<Esc>a");
  EXPECT_EQ(keyboard_word(1), 0x011B);
  EXPECT_EQ(keyboard_word(0), 0x011B);  // Esc as a word, not 27
  EXPECT_EQ(keyboard_word(0), 0x1E61);
  // Ctrl-C at a "Press any key" pause only rings the bell.
  headless_push_keys("<Ctrl-C>x");
  int bells = headless_bell_count();
  EXPECT_EQ(wait_key(), 'x');
  EXPECT_EQ(headless_bell_count(), bells + 1);
  beep();
  EXPECT_EQ(headless_bell_count(), bells + 2);
}

namespace {

// The standard look: black captions on white, red hot letters, a
// light-green-on-black bar, a single black-on-white frame, a type-3 shadow.
const menu_colours standard_colours = {0, 15, 4, 10, 0, 14, 6};
frame_desc standard_frame = {0, 15, 's', 's'};
shadow_desc standard_shadow = {3, 0, 219};

const char* const captions[] = {" Catalog a Diskette ", " Thumb thru ", " Quit ", " Copy ", nullptr};
const int16_t hot[] = {1, 1, 1, 1};  // C, T, Q and C again: the first C wins

menu_desc make_desc(const int16_t* hot_offsets) {
  menu_desc d{};
  d.colours = &standard_colours;
  d.frame = &standard_frame;
  d.shadow = &standard_shadow;
  d.keys = &menu_standard_keys;
  d.title_foreground = 0;
  d.title_background = 15;
  d.title_column = -1;
  d.title = "┤ Menu ├";
  d.fill_character = ' ';
  d.captions = captions;
  d.hot_offsets = hot_offsets;
  return d;
}

}  // namespace

TEST_F(ScreenTest, MenuBuildLayoutAndColours) {
  menu_desc d = make_desc(hot);
  window* w = nullptr;
  ASSERT_EQ(menu_build(&w, &d, nullptr, 0, 0), 0);
  EXPECT_EQ(d.last_item, 3);
  EXPECT_EQ(d.visible_items, 4);
  EXPECT_EQ(w->width, 20 + 3);
  EXPECT_EQ(w->height, 4 + 3);
  win_show(w, 10, 5, 1);
  // Frame one column right of the shadow; title centred over the width.
  EXPECT_EQ(ch(11, 5), 218);
  EXPECT_EQ(text(17, 5, 8), "┤ Menu ├");  // (23 - 8) / 2 = 7
  EXPECT_EQ(text(12, 6, 20), " Catalog a Diskette ");
  // Item 0 carries the bar over the whole client row; the others show
  // black on white with a red hot letter.
  EXPECT_EQ(attr(12, 6), 10);
  EXPECT_EQ(attr(31, 6), 10);
  EXPECT_EQ(attr(12, 7), 0xF0);
  EXPECT_EQ(attr(13, 7), 0xF4);  // the T of Thumb
  EXPECT_EQ(attr(14, 7), 0xF0);
  EXPECT_EQ(w->cursor_row, 0);
}

TEST_F(ScreenTest, MenuRunKeys) {
  menu_desc d = make_desc(hot);
  window* w = nullptr;
  ASSERT_EQ(menu_build(&w, &d, nullptr, 0, 0), 0);
  win_show(w, 0, 0, 1);
  struct Case {
    const char* script;
    int16_t item;
    int bar_after;
  } cases[] = {
      {"q", 2, 2},                 // hot letter chooses at once
      {"Q", 2, 2},                 // without regard to case
      {"x<Enter>", 2, 2},          // no match: ignored; the bar stayed on the last choice
      {"c", 0, 0},                 // same hot letter twice: the first item wins
      {"<Up><Enter>", 3, 3},       // wraps from the first item to the last
      {"<Down><Enter>", 0, 0},     // and from the last to the first
      {"<Esc><PgUp><PgDn><Enter>", 0, 0},  // ignored, bar unchanged
      {"<End><Enter>", 3, 3},
      {"<Home><Down><Enter>", 1, 1},
  };
  for (const Case& c : cases) {
    headless_push_keys(c.script);
    EXPECT_EQ(menu_run(w), c.item) << c.script;
    EXPECT_EQ(w->cursor_row, c.bar_after) << c.script;
  }
  // The bar survives hiding and showing.
  win_hide(w);
  win_show(w, 0, 0, 1);
  EXPECT_EQ(attr(2, 2), 10);  // item 1 (the frame is row 0, item 0 row 1)
  // The old bar row is caption-coloured again, with its hot letter.
  EXPECT_EQ(attr(2, 1), 0xF0);
  EXPECT_EQ(attr(3, 1), 0xF4);
}

TEST_F(ScreenTest, MenuWithoutHotLettersReturnsUnknownKeys) {
  menu_desc d = make_desc(nullptr);
  window* w = nullptr;
  ASSERT_EQ(menu_build(&w, &d, nullptr, 0, 0), 0);
  win_show(w, 0, 0, 1);
  headless_push_keys("<Esc>");
  EXPECT_EQ(menu_run(w), 0x011B);
  headless_push_keys("<F3>");
  EXPECT_EQ(menu_run(w), 0x3D00);
  EXPECT_EQ(menu_set_bar(w, 2), 2);
  EXPECT_EQ(menu_set_bar(w, 9), -1);
  window* plain = nullptr;
  win_create(&plain, 3, 3);
  EXPECT_EQ(menu_set_bar(plain, 0), -1);
}

TEST_F(ScreenTest, MenuExitListAndCallbacks) {
  static const uint16_t exits[] = {0x011B, 0};
  menu_keys keys = menu_standard_keys;
  keys.exit_keys = exits;
  keys.callback2 = 0x3B00;  // F1
  menu_desc d = make_desc(hot);
  d.keys = &keys;
  window* w = nullptr;
  ASSERT_EQ(menu_build(&w, &d, nullptr, 0, 0), 0);
  win_show(w, 0, 0, 1);
  headless_push_keys("<Esc>");
  EXPECT_EQ(menu_run(w), -1);
  static int calls = 0;
  static uint16_t seen = 0;
  menu_callback2 = [](window*, uint16_t key) { ++calls, seen = key; };
  headless_push_keys("<F1><PgDn>t");  // PgDn is callback key 1, with no callback
  EXPECT_EQ(menu_run(w), 1);
  menu_callback2 = nullptr;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 0x3B00);
}

TEST_F(ScreenTest, MenuBuildFailsWithWindowCreation) {
  menu_desc d = make_desc(hot);
  window* w = nullptr;
  win_create_fail_at(1);
  EXPECT_EQ(menu_build(&w, &d, nullptr, 0, 0), -1);
  EXPECT_EQ(w, nullptr);
}

TEST_F(ScreenTest, MenuOverVirtualScreenScrollsInsteadOfWrapping) {
  vscreen* v = nullptr;
  ASSERT_GT(vscreen_create(&v, 10, 30), 0);
  for (int r = 0; r < 30; ++r) vscreen_printf(v, 0, 15, "item %02d\n", r);
  menu_keys keys = menu_standard_keys;
  keys.page_back = 0x4900;  // PgUp
  keys.page_forward = 0x5100;  // PgDn
  keys.callback1 = 0;
  menu_desc d = make_desc(nullptr);
  d.shadow = nullptr;
  d.keys = &keys;
  window* w = nullptr;
  ASSERT_EQ(menu_build(&w, &d, v, 12, 7), 0);  // a 5-row client area
  EXPECT_EQ(d.visible_items, 5);
  win_show(w, 0, 0, 1);
  EXPECT_EQ(text(1, 1, 7), "item 00");
  headless_push_keys("<Down><Down><Down><Down><Down><Down><Enter>");
  EXPECT_EQ(menu_run(w), 6);  // view row 2 + bar row 4
  EXPECT_EQ(text(1, 1, 7), "item 02");
  EXPECT_EQ(attr(1, 5), 10);  // the bar stays on the bottom row
  headless_push_keys("<PgDn><Enter>");
  EXPECT_EQ(menu_run(w), 10);
  headless_push_keys("<Home><Up><Enter>");
  EXPECT_EQ(menu_run(w), 0);  // no wrap at the top
  vscreen_destroy(&v);
}
