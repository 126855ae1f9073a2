// Windows: rectangles of cells with their own buffer, optional shadow,
// frame and title, shown in a z-order stack over a full-screen snapshot.
// The owner map says, for each screen cell, which window is visible there.
#pragma once
#include <cstdint>
#include <vector>

struct vscreen;
struct menu_desc;

struct colour_pair {
  int16_t foreground;
  int16_t background;
};

struct frame_desc {
  int16_t foreground;
  int16_t background;
  int16_t horizontal;  // style letter 'S', 'D', or any character for all six
  int16_t vertical;
};

struct shadow_desc {
  int16_t type;  // 1 top+left, 2 top+right, 3 bottom+left, 4 bottom+right
  int16_t colour;
  int16_t character;
};

struct window {
  std::vector<uint8_t> cells;  // width x height cells, two bytes each
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  uint16_t screen_offset = 0;
  uint16_t level = 0;  // 0 when not shown, 1 the front, 255 the snapshot
  uint16_t slot = 0;   // 1 to 254
  uint32_t client = 0; // byte offset of the first client cell in cells
  uint16_t client_width = 0;
  uint16_t client_height = 0;
  uint16_t depth = 0;
  uint16_t cursor_column = 0;
  uint16_t cursor_row = 0;  // for a bar menu, the highlighted item
  colour_pair* fill = nullptr;
  frame_desc* frame = nullptr;
  shadow_desc* shadow = nullptr;
  vscreen* view = nullptr;
  const menu_desc* menu = nullptr;
  // Descriptions used when the caller passes none: the window then points
  // at its own copy, so it still knows its shadow, frame and colours.
  colour_pair own_fill{0, 0};
  frame_desc own_frame{0, 0, 'S', 'S'};
  shadow_desc own_shadow{0, 0, ' '};
};

int16_t win_create(window** w, int width, int height);  // slot, or -1/-2/-3
void win_destroy(window** w);
int16_t win_show(window* w, int column, int row, int level);
int16_t win_hide(window* w);
void win_fill(window* w, colour_pair* pair, int foreground, int background, int character);
void win_recolour(window* w, int foreground, int background);
int16_t win_shadow(window* w, shadow_desc* desc, int type, int colour, int character);
void win_frame(window* w, frame_desc* desc, int horizontal, int vertical, int foreground, int background);
int16_t win_scroll(window* w, int lines, int foreground, int background);
int16_t win_scroll_columns(window* w, int columns);  // horizontal view move (virtual screens)
void win_cursor(window* w, int column, int row);
int16_t screen_snapshot(int columns, int rows);

// The owner map and window table, for the other screen files and tests.
window* win_owner(int column, int row);  // the window visible at a cell, or null
window* win_at_slot(int slot);
window* win_snapshot();                  // the back-most snapshot window, or null

// Test hook: the n-th win_create from now on (1 = the next one) fails with
// -1 as if no memory were left; 0 or less turns the hook off.  Lets a test
// reach the "out of memory" paths of start-up and of the dialogs.
void win_create_fail_at(int n);
