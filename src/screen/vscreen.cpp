// Virtual screens: off-screen grids of cells of any size, written like a
// small terminal and seen through a window.
//
// The window shows a rectangle of the grid, the view, starting at a view
// column and row; scrolling moves the view, not the text.  A cell written
// inside the view of the window that shows the grid is copied to that
// window's buffer (and to the screen where the window is visible) at once.
//
// Terminal-style writing (vscreen_write) keeps a write position.  With no
// options record attached, four control characters act as on a terminal:
// line feed goes to the start of the next row (the file manager's texts
// use it as a new line), carriage return to the start of the row,
// backspace one column back, and tab to the next multiple of eight columns
// (writing blanks).  Every other byte is a cell, so the glyphs of the low
// code page 437 codes can still be written with vscreen_putc.
#include "screen/vscreen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "screen/window.h"
#include "screen/window_map.h"

namespace {

constexpr int max_slots = grid_table_slots;
constexpr long max_cells = 1L << 24;

vscreen* table[max_slots + 1];

inline size_t cell_offset(const vscreen* v, int column, int row) {
  return 2 * (static_cast<size_t>(row) * v->width + static_cast<size_t>(column));
}

// Copies one grid cell into the window when it lies inside the view, and
// refreshes it on the screen.
void show_cell(vscreen* v, int column, int row) {
  window* w = v->win;
  if (!w) return;
  int cx = column - v->view_column, cy = row - v->view_row;
  if (cx < 0 || cy < 0 || cx >= w->client_width || cy >= w->client_height) return;
  size_t src = cell_offset(v, column, row);
  size_t dst = 2 * (static_cast<size_t>(win_client_y(w) + cy) * w->width + win_client_x(w) + cx);
  if (dst + 1 >= w->cells.size()) return;
  w->cells[dst] = v->cells[src];
  w->cells[dst + 1] = v->cells[src + 1];
  winmap_refresh_row(w, win_client_y(w) + cy);
}

// Moves the view the least needed to show (column, row); true when it moved.
bool follow(vscreen* v, int column, int row) {
  window* w = v->win;
  if (!w || w->client_width < 1 || w->client_height < 1) return false;
  int vc = v->view_column, vr = v->view_row;
  if (row < v->height) {
    if (row >= vr + w->client_height) vr = row - w->client_height + 1;
    if (row < vr) vr = row;
  }
  if (column >= vc + w->client_width) vc = column - w->client_width + 1;
  if (column < vc) vc = column;
  vr = std::clamp(vr, 0, std::max(0, v->height - w->client_height));
  vc = std::clamp(vc, 0, std::max(0, v->width - w->client_width));
  if (vc == v->view_column && vr == v->view_row) return false;
  v->view_column = static_cast<uint16_t>(vc);
  v->view_row = static_cast<uint16_t>(vr);
  return true;
}

int16_t write_one(vscreen* v, uint8_t attr, uint8_t ch) {
  int col = v->write_column, row = v->write_row;
  if (row >= v->height) return -1;
  switch (ch) {
    case '\n': col = 0, ++row; break;
    case '\r': col = 0; break;
    case '\b': if (col > 0) --col; break;
    default: {
      size_t off = cell_offset(v, col, row);
      v->cells[off] = ch;
      v->cells[off + 1] = attr;
      show_cell(v, col, row);
      if (++col >= v->width) col = 0, ++row;
    }
  }
  v->write_column = static_cast<uint16_t>(col);
  v->write_row = static_cast<uint16_t>(row);
  if (window* w = v->win) {
    if (follow(v, col, row)) vscreen_copy_view(w);
    int cx = col - v->view_column, cy = row - v->view_row;
    if (cx >= 0 && cy >= 0 && cx < w->client_width && cy < w->client_height) win_cursor(w, cx, cy);
  }
  return 0;
}

}  // namespace

void vscreen_copy_view(window* w) {
  if (!w || !w->view) return;
  vscreen* v = w->view;
  int x0 = win_client_x(w), y0 = win_client_y(w);
  for (int r = 0; r < w->client_height && v->view_row + r < v->height; ++r) {
    int cols = std::min<int>(w->client_width, v->width - v->view_column);
    if (cols <= 0) break;
    size_t dst = 2 * (static_cast<size_t>(y0 + r) * w->width + x0);
    std::memcpy(&w->cells[dst], &v->cells[cell_offset(v, v->view_column, v->view_row + r)],
                2 * static_cast<size_t>(cols));
  }
  winmap_refresh(w);
}

int16_t vscreen_create(vscreen** vp, int width, int height) {
  vscreen* v = nullptr;
  int16_t slot = grid_create(table, &v, width, height, max_cells);
  if (slot >= 0 && vp) *vp = v;
  return slot;
}

void vscreen_fill(vscreen* v, colour_pair* pair, int foreground, int background, int character) {
  if (!v) return;
  fill_colours(pair, v->colours, &foreground, &background);
  if (pair) v->colours = pair;
  uint8_t ch = static_cast<uint8_t>(character == -1 ? ' ' : character);
  uint8_t attr = cell_attribute(foreground, background);
  for (size_t i = 0; i < v->cells.size(); i += 2) {
    v->cells[i] = ch;
    v->cells[i + 1] = attr;
  }
  if (v->win) vscreen_copy_view(v->win);
}

int16_t vscreen_putc(vscreen* v, int column, int row, int foreground, int background, int character) {
  if (!v || column < 0 || row < 0 || column >= v->width || row >= v->height) return -1;
  size_t off = cell_offset(v, column, row);
  v->cells[off] = static_cast<uint8_t>(character);
  v->cells[off + 1] = cell_attribute(foreground, background);
  show_cell(v, column, row);
  return 0;
}

int16_t vscreen_puts(vscreen* v, int column, int row, int foreground, int background, const char* text) {
  if (!v) return -1;
  std::string cells = cp437_from_utf8(text ? text : "");
  for (size_t i = 0; i < cells.size(); ++i)
    if (vscreen_putc(v, column + static_cast<int>(i), row, foreground, background,
                     static_cast<uint8_t>(cells[i])) < 0)
      return -1;
  return 0;
}

int16_t vscreen_write(vscreen* v, int foreground, int background, int character) {
  if (!v) return -1;
  uint8_t attr = cell_attribute(foreground, background);
  uint8_t ch = static_cast<uint8_t>(character);
  if (ch == '\t') {
    do {
      if (write_one(v, attr, ' ') < 0) return -1;
    } while (v->write_column % 8 != 0);
    return 0;
  }
  return write_one(v, attr, ch);
}

int16_t vscreen_print(vscreen* v, int foreground, int background, const char* text) {
  if (!v) return -1;
  std::string cells = cp437_from_utf8(text ? text : "");
  for (char c : cells)
    if (vscreen_write(v, foreground, background, static_cast<uint8_t>(c)) < 0) return -1;
  return 0;
}

int16_t vscreen_printf(vscreen* v, int foreground, int background, const char* format, ...) {
  static char buffer[800];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return vscreen_print(v, foreground, background, buffer);
}

void vscreen_view(window* w, vscreen* v, int view_column, int view_row) {
  if (!w) return;
  if (w->view && w->view != v) w->view->win = nullptr;
  w->view = v;
  if (!v) return;
  if (v->win && v->win != w) v->win->view = nullptr;
  v->win = w;
  v->view_column = static_cast<uint16_t>(std::clamp(view_column, 0, static_cast<int>(v->width) - 1));
  v->view_row = static_cast<uint16_t>(std::clamp(view_row, 0, static_cast<int>(v->height) - 1));
  vscreen_copy_view(w);
}

void vscreen_destroy(vscreen** vp) {
  if (!vp || !*vp) return;
  vscreen* v = *vp;
  if (v->win && v->win->view == v) v->win->view = nullptr;
  if (v->slot >= 1 && v->slot <= max_slots && table[v->slot] == v) table[v->slot] = nullptr;
  delete v;
  *vp = nullptr;
}
