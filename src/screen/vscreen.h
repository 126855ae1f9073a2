// Virtual screens: off-screen cell grids of any size, written like a small
// terminal and viewed through a window.
#pragma once
#include <cstdint>
#include <vector>

struct window;
struct colour_pair;

struct vscreen {
  std::vector<uint8_t> cells;  // width x height cells, two bytes each
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t view_column = 0;
  uint16_t view_row = 0;
  uint16_t slot = 0;
  colour_pair* colours = nullptr;
  window* win = nullptr;
  uint16_t write_column = 0;
  uint16_t write_row = 0;
};

int16_t vscreen_create(vscreen** v, int width, int height);
void vscreen_fill(vscreen* v, colour_pair* pair, int foreground, int background, int character);
int16_t vscreen_putc(vscreen* v, int column, int row, int foreground, int background, int character);
int16_t vscreen_puts(vscreen* v, int column, int row, int foreground, int background, const char* text);
int16_t vscreen_write(vscreen* v, int foreground, int background, int character);
int16_t vscreen_print(vscreen* v, int foreground, int background, const char* text);
int16_t vscreen_printf(vscreen* v, int foreground, int background, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void vscreen_view(window* w, vscreen* v, int view_column, int view_row);
void vscreen_destroy(vscreen** v);
