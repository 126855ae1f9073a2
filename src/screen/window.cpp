// Windows: the window table, the z-order stack and the owner map.
//
// Every window has its own cell buffer.  Shown windows sit in a stack of
// levels, 1 at the front; level 255 is kept for the full-screen snapshot
// taken at start-up, which lies behind everything so that every screen cell
// has an owner.  The owner map holds, for each screen cell, the slot number
// of the window visible there.  Showing a window copies to the screen only
// the cells it owns; hiding one repaints its rectangle from the buffers of
// the windows that own those cells afterwards.  No window is ever redrawn
// in full to repair another.
//
// A window with a shadow leaves two corner cells unmarked in the map (which
// two depends on the shadow type), so that whatever lies beneath shows
// through there and the shadow looks offset by one cell.
//
// Everything drawn on the screen is clipped to the screen, and everything
// drawn into a buffer to the buffer: a window placed partly off the screen
// simply shows the part that is on it.
#include "screen/window.h"

#include <algorithm>
#include <cstring>

#include "platform/video.h"
#include "screen/video.h"
#include "screen/vscreen.h"
#include "screen/window_map.h"

namespace {

constexpr int max_slots = grid_table_slots;
constexpr int back_level = 255;
constexpr int map_columns = 132;
constexpr int map_rows = 50;
// A window is a screen rectangle; a generous bound keeps a wrong size from
// asking for gigabytes.
constexpr long max_window_cells = 1L << 20;

window* table[max_slots + 1];      // slots 1..254
window* stack[back_level + 1];     // levels 1..255
int stack_count = 0;               // levels in use, not counting 255
uint8_t owner_map[map_rows][map_columns];
window* snapshot = nullptr;
int fail_countdown = 0;

// Which corner cells (window-relative) a shadow type leaves transparent.
bool transparent_corner(const window* w, int x, int y) {
  if (!w->shadow) return false;
  int r = w->width - 1, b = w->height - 1;
  switch (w->shadow->type) {
    case 1:
    case 4:
      return (x == r && y == 0) || (x == 0 && y == b);
    case 2:
    case 3:
      return (x == 0 && y == 0) || (x == r && y == b);
    default:
      return false;
  }
}

void mark(const window* w) {
  int x0 = std::max<int>(w->left, 0), y0 = std::max<int>(w->top, 0);
  int x1 = std::min<int>(w->right, screen.columns - 1), y1 = std::min<int>(w->bottom, screen.rows - 1);
  uint8_t slot = static_cast<uint8_t>(w->slot);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (!transparent_corner(w, x - w->left, y - w->top)) owner_map[y][x] = slot;
}

// Copies one window cell to the screen at screen position (x, y).
inline void copy_cell(const window* w, int x, int y) {
  size_t off = 2 * (static_cast<size_t>(y - w->top) * w->width + (x - w->left));
  uint8_t* dst = screen_cell(x, y);
  dst[0] = w->cells[off];
  dst[1] = w->cells[off + 1];
}

void stack_remove(window* w) {
  int level = w->level;
  if (level == back_level) {
    stack[back_level] = nullptr;
  } else if (level >= 1 && level <= stack_count) {
    for (int l = level; l < stack_count; ++l) {
      stack[l] = stack[l + 1];
      if (stack[l]) stack[l]->level = static_cast<uint16_t>(l);
    }
    stack[stack_count] = nullptr;
    --stack_count;
  }
  w->level = 0;
}

void stack_insert(window* w, int level) {
  if (level >= back_level) {
    // One back-most window only: a second one pushes the old one out.
    if (stack[back_level]) stack[back_level]->level = 0;
    stack[back_level] = w;
    w->level = back_level;
    return;
  }
  if (level < 1) level = 1;
  if (level > stack_count) {
    stack_count = level;
  } else if (stack[level]) {
    int free_level = level;
    while (free_level < back_level && stack[free_level]) ++free_level;
    if (free_level < back_level) {
      // Move the windows from this level back by one, up to the first free
      // level.
      for (int l = free_level; l > level; --l) {
        stack[l] = stack[l - 1];
        stack[l]->level = static_cast<uint16_t>(l);
      }
      if (free_level > stack_count) stack_count = free_level;
    } else {
      // Every level behind this one is taken up to the snapshot's (windows
      // were shown at the last levels): the windows in front of it move
      // forward by one instead, so that the new window still lies just in
      // front of the one that had its level.  There is a free level in
      // front, since at most 253 other windows can be shown.
      int f = level - 1;
      while (f >= 1 && stack[f]) --f;
      if (f < 1) {
        w->level = 0;
        return;
      }
      for (int l = f; l < level - 1; ++l) {
        stack[l] = stack[l + 1];
        stack[l]->level = static_cast<uint16_t>(l);
      }
      --level;
    }
  }
  stack[level] = w;
  w->level = static_cast<uint16_t>(level);
}

}  // namespace

// ---- owner map helpers (window_map.h) ----

void winmap_remark() {
  std::memset(owner_map, 0, sizeof owner_map);
  if (stack[back_level]) mark(stack[back_level]);
  for (int l = stack_count; l >= 1; --l)
    if (stack[l]) mark(stack[l]);
}

void winmap_repaint(int left, int top, int right, int bottom) {
  if (!screen.video_base) return;
  int x0 = std::max(left, 0), y0 = std::max(top, 0);
  int x1 = std::min(right, screen.columns - 1), y1 = std::min(bottom, screen.rows - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      uint8_t slot = owner_map[y][x];
      if (slot == 0) continue;  // no owner yet (before the snapshot exists)
      const window* o = table[slot];
      if (o && o->level) copy_cell(o, x, y);
    }
}

void winmap_refresh_row(const window* w, int row) {
  if (!w || !w->level || !screen.video_base) return;
  if (row < 0 || row >= w->height) return;
  int y = w->top + row;
  if (y < 0 || y >= screen.rows) return;
  int x0 = std::max<int>(w->left, 0), x1 = std::min<int>(w->right, screen.columns - 1);
  for (int x = x0; x <= x1; ++x)
    if (owner_map[y][x] == w->slot) copy_cell(w, x, y);
}

void winmap_refresh_cells(const window* w, int column, int row, int count) {
  if (!w || !w->level || !screen.video_base) return;
  if (row < 0 || row >= w->height) return;
  int y = w->top + row;
  if (y < 0 || y >= screen.rows) return;
  int x0 = std::max<int>(w->left + std::max(column, 0), 0);
  int x1 = std::min<int>({w->right, w->left + column + count - 1, screen.columns - 1});
  for (int x = x0; x <= x1; ++x)
    if (owner_map[y][x] == w->slot) copy_cell(w, x, y);
}

void winmap_refresh(const window* w) {
  if (!w) return;
  for (int r = 0; r < w->height; ++r) winmap_refresh_row(w, r);
}

void winmap_redisplay(const window* w) {
  if (!w || !w->level) return;
  winmap_remark();
  winmap_repaint(w->left, w->top, w->right, w->bottom);
}

int win_offset_x(const window* w) {
  int x = w->frame ? 1 : 0;
  if (w->shadow && (w->shadow->type == 1 || w->shadow->type == 3)) ++x;
  return x;
}

int win_offset_y(const window* w) {
  int y = w->frame ? 1 : 0;
  if (w->shadow && (w->shadow->type == 1 || w->shadow->type == 2)) ++y;
  return y;
}

// ---- public operations ----

void win_create_fail_at(int n) { fail_countdown = n > 0 ? n : 0; }

int16_t win_create(window** w, int width, int height) {
  if (fail_countdown > 0 && --fail_countdown == 0) return -1;
  window* rec = nullptr;
  int16_t slot = grid_create(table, &rec, width, height, max_window_cells);
  if (slot < 0) return slot;
  rec->client_width = rec->width;
  rec->client_height = rec->height;
  if (w) *w = rec;
  return slot;
}

void win_destroy(window** w) {
  if (!w || !*w) return;
  window* win = *w;
  if (win->level) win_hide(win);
  if (win->slot >= 1 && win->slot <= max_slots && table[win->slot] == win) table[win->slot] = nullptr;
  if (win->view && win->view->win == win) win->view->win = nullptr;
  if (snapshot == win) snapshot = nullptr;
  delete win;
  *w = nullptr;
}

int16_t win_show(window* w, int column, int row, int level) {
  if (!w || w->level) return -1;
  if (column == -1) column = (screen.columns - w->width) / 2;
  if (row == -1) row = (screen.rows - w->height) / 2;
  w->left = static_cast<int16_t>(column);
  w->top = static_cast<int16_t>(row);
  w->right = static_cast<int16_t>(column + w->width - 1);
  w->bottom = static_cast<int16_t>(row + w->height - 1);
  w->screen_offset = static_cast<uint16_t>(2 * (row * screen.columns + column));
  stack_insert(w, level);
  if (!w->level) return -1;
  winmap_remark();
  winmap_refresh(w);
  return 0;
}

int16_t win_hide(window* w) {
  if (!w || !w->level) return -1;
  stack_remove(w);
  winmap_remark();
  winmap_repaint(w->left, w->top, w->right, w->bottom);
  return 0;
}

void win_cursor(window* w, int column, int row) {
  if (!w) return;
  w->cursor_column = static_cast<uint16_t>(column);
  w->cursor_row = static_cast<uint16_t>(row);
  if (w->level) video_set_cursor(w->left + column + win_offset_x(w), w->top + row + win_offset_y(w));
}

int16_t screen_snapshot(int columns, int rows) {
  if (snapshot) win_destroy(&snapshot);
  window* w = nullptr;
  int16_t r = win_create(&w, columns, rows);
  if (r < 0) return r;
  if (screen.video_base) {
    int cols = std::min<int>(columns, screen.columns), rs = std::min<int>(rows, screen.rows);
    for (int y = 0; y < rs; ++y)
      std::memcpy(&w->cells[2 * static_cast<size_t>(y) * columns], screen_cell(0, y), 2 * cols);
  }
  snapshot = w;
  win_show(w, 0, 0, back_level);
  return static_cast<int16_t>(columns * rows);
}

window* win_owner(int column, int row) {
  if (column < 0 || row < 0 || column >= screen.columns || row >= screen.rows ||
      column >= map_columns || row >= map_rows)
    return nullptr;
  uint8_t slot = owner_map[row][column];
  return slot ? table[slot] : nullptr;
}

window* win_at_slot(int slot) {
  if (slot < 1 || slot > max_slots) return nullptr;
  return table[slot];
}

window* win_snapshot() { return snapshot; }
