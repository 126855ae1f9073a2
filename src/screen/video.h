// Screen description, colour table and the few operations that touch the
// "video hardware": filling the screen, the blink bit, the cursor shape, and
// putting the video state back at exit.  Cells live in the platform's grid
// (platform/video.h); a cell address is 2 x (row x columns + column).
#pragma once
#include <cstdint>

struct screen_desc {
  uint16_t columns = 80;
  uint16_t rows = 25;
  uint16_t buffer_length = 4000;  // bytes: 2 x columns x rows
  uint16_t video_mode = 3;        // 3 colour text, 7 monochrome
  bool monochrome = false;
  uint16_t active_page = 0;
  uint16_t char_height = 16;
  uint8_t* video_base = nullptr;  // the platform grid
};
extern screen_desc screen;

// The colour table: every colour the program uses is taken from these.
extern uint8_t colour_black, colour_blue, colour_green, colour_cyan, colour_red,
    colour_magenta, colour_brown, colour_lightgray, colour_darkgray,
    colour_lightblue, colour_lightgreen, colour_lightcyan, colour_lightred,
    colour_lightmagenta, colour_yellow, colour_white, colour_blink, colour_bright;

int16_t screen_init();  // the video mode, or -1 when it cannot be used
void screen_restore();
void set_blink(int on);
void screen_fill(int foreground, int background);
int16_t cursor_hide();
void cursor_show();

// A cell of the screen (column, row), for the other screen files.
inline uint8_t* screen_cell(int column, int row) {
  return screen.video_base + 2 * (row * screen.columns + column);
}
