// Bar menus: a framed window with one caption per row, a highlight bar and
// one hot letter per caption, built once from a static description.
#pragma once
#include <cstdint>

struct window;
struct vscreen;
struct frame_desc;
struct shadow_desc;

// Seven values, of which the menu uses the first five.
struct menu_colours {
  int16_t caption_foreground, caption_background, hot_foreground, bar_foreground,
      bar_background, spare1, spare2;
};

// Nine BIOS key words and a zero-terminated exit list: first, last,
// previous, next, choose, page back, page forward, callback 1, callback 2.
struct menu_keys {
  uint16_t first, last, previous, next, choose, page_back, page_forward, callback1, callback2;
  const uint16_t* exit_keys;
};

struct menu_desc {
  const menu_colours* colours;
  frame_desc* frame;    // null: no frame
  shadow_desc* shadow;  // null: no shadow
  const menu_keys* keys;
  int16_t title_foreground;
  int16_t title_background;
  int16_t title_column;  // -1 centred
  const char* title;     // null: no title
  int16_t fill_character;
  const char* const* captions;  // null-terminated
  int16_t last_item;      // set by menu_build
  int16_t visible_items;  // set by menu_build
  const int16_t* hot_offsets;  // per item, -1 for none; or null
};

// The key table every menu of the program uses.
extern const menu_keys menu_standard_keys;

// The two library-wide callbacks of the callback keys, called with the menu
// window and the key word; null (the default) makes those keys do nothing.
using menu_key_callback = void (*)(window* w, uint16_t key);
extern menu_key_callback menu_callback1;
extern menu_key_callback menu_callback2;

int16_t menu_build(window** w, menu_desc* desc, vscreen* view, int width, int height);
int16_t menu_run(window* w);
int16_t menu_set_bar(window* w, int item);
