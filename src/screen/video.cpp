// Screen description, colour table, blink bit and cursor shape.
//
// This is the lowest layer of the screen library.  On the PC it probed the
// display adapter and read the BIOS data area; here the "video memory" is
// the platform's cell grid (platform/video.h), and the adapter question
// reduces to one: does the terminal show colour?  A terminal without colour
// is treated as a mode 7 (monochrome) screen, so the colour table maps every
// dark colour to black and every light one to light grey, as on an MDA.
//
// The cursor is described as the PC describes it, by a shape word (start
// scan line high byte, end line low byte; 0x2000 hides it).  screen_init
// takes the usual underline shape as the start shape; cursor_hide remembers
// the shape it replaces and cursor_show puts it back.
#include "screen/video.h"

#include <cstring>

#include "platform/video.h"
#include "screen/window.h"

screen_desc screen;

uint8_t colour_black, colour_blue, colour_green, colour_cyan, colour_red, colour_magenta,
    colour_brown, colour_lightgray, colour_darkgray, colour_lightblue, colour_lightgreen,
    colour_lightcyan, colour_lightred, colour_lightmagenta, colour_yellow, colour_white,
    colour_blink, colour_bright;

namespace {

constexpr uint16_t shape_hidden = 0x2000;
constexpr uint16_t shape_underline = 0x0607;

// Start state, kept for screen_restore and cursor_show.
uint16_t start_shape = 0;
uint16_t remembered_shape = 0;
uint16_t current_shape = 0;
int blink_state = 0;

void set_shape(uint16_t shape) {
  current_shape = shape;
  video_cursor_visible((shape & shape_hidden) == 0);
}

void fill_colour_table(bool mono) {
  // Colour screens: the colour number itself.  Monochrome: dark colours
  // black, light colours light grey, white stays bright white.
  static const uint8_t colour[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  static const uint8_t mono_table[16] = {0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 15};
  const uint8_t* t = mono ? mono_table : colour;
  colour_black = t[0];
  colour_blue = t[1];
  colour_green = t[2];
  colour_cyan = t[3];
  colour_red = t[4];
  colour_magenta = t[5];
  colour_brown = t[6];
  colour_lightgray = t[7];
  colour_darkgray = t[8];
  colour_lightblue = t[9];
  colour_lightgreen = t[10];
  colour_lightcyan = t[11];
  colour_lightred = t[12];
  colour_lightmagenta = t[13];
  colour_yellow = t[14];
  colour_white = t[15];
  colour_blink = 128;
  colour_bright = 8;
}

}  // namespace

int16_t screen_init() {
  if (!video_is_open() && video_open() != 0) return -1;
  int columns = video_columns();
  int rows = video_rows();
  // The owner map and the window records are sized for at most 132 x 50;
  // anything else is a screen the library cannot describe.
  if (columns < 1 || rows < 1 || columns > video_max_columns || rows > video_max_rows)
    return -1;
  screen.columns = static_cast<uint16_t>(columns);
  screen.rows = static_cast<uint16_t>(rows);
  screen.buffer_length = static_cast<uint16_t>(2 * columns * rows);
  screen.monochrome = video_monochrome();
  screen.video_mode = screen.monochrome ? 7 : 3;
  screen.active_page = 0;
  screen.char_height = screen.monochrome ? 14 : 16;
  screen.video_base = video_memory();
  start_shape = shape_underline;
  remembered_shape = 0;
  current_shape = start_shape;
  fill_colour_table(screen.monochrome);
  return static_cast<int16_t>(screen.video_mode);
}

void screen_restore() {
  // Setting the video mode again clears the screen to light grey on black
  // and brings back the start cursor; the terminal is then given back.
  if (screen.video_base) {
    for (int i = 0; i < screen.buffer_length; i += 2) {
      screen.video_base[i] = ' ';
      screen.video_base[i + 1] = 0x07;
    }
    video_set_cursor(0, 0);
    set_shape(start_shape);
    video_flush();
  }
  video_close();
}

void set_blink(int on) {
  // The platform grid always treats bit 7 as a bright background, which is
  // what the program asks for; the state is kept for completeness.
  blink_state = on ? 1 : 0;
}

void screen_fill(int foreground, int background) {
  if (!screen.video_base) return;
  uint8_t attr = static_cast<uint8_t>(foreground + 16 * background);
  for (int i = 0; i < screen.buffer_length; i += 2) {
    screen.video_base[i] = ' ';
    screen.video_base[i + 1] = attr;
  }
}

int16_t cursor_hide() {
  if (start_shape == 0) return -1;
  remembered_shape = current_shape;
  set_shape(shape_hidden);
  return 0;
}

void cursor_show() {
  uint16_t shape = remembered_shape ? remembered_shape : start_shape;
  // A remembered "hidden" shape would make show do nothing: use the start
  // shape then (cursor_hide called twice in a row remembers 0x2000).
  if (shape & shape_hidden) shape = start_shape;
  set_shape(shape);
}
