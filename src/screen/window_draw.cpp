// Drawing into a window's buffer: fill, recolour, shadow, frame and scroll.
//
// A window is built in this order: create, shadow, frame, fill, texts.  The
// shadow takes one row and one column off the client area; the frame is
// then drawn around what is left of the window (the whole window less the
// shadow's row and column) and takes another cell off every side.  Each of
// these operations repaints the window when it is shown.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "screen/video.h"
#include "screen/vscreen.h"
#include "screen/window.h"
#include "screen/window_map.h"

namespace {

// Cells outside the window's buffer are dropped silently, so callers need no bounds check. The
// test is against the whole window, not the client area: frame and shadow cells can be written
// too.
inline void put(window* w, int x, int y, uint8_t ch, uint8_t attr) {
  if (x < 0 || y < 0 || x >= w->width || y >= w->height) return;
  size_t off = 2 * (static_cast<size_t>(y) * w->width + x);
  w->cells[off] = ch;
  w->cells[off + 1] = attr;
}

// The offset counts bytes at two per cell, from the window's first cell. In a window 20 wide, (1,
// 1) gives 2 * (20 + 1) = 42; win_client_x and win_client_y turn that back into 21 % 20 = 1 and 21
// / 20 = 1.
inline void set_client(window* w, int x, int y) {
  w->client = 2 * (static_cast<uint32_t>(y) * w->width + static_cast<uint32_t>(x));
}

// The six frame characters: top-left, horizontal, top-right, vertical,
// bottom-right, bottom-left.
void frame_chars(int horizontal, int vertical, uint8_t out[6]) {
  static const uint8_t single[6] = {218, 196, 191, 179, 217, 192};
  static const uint8_t dbl[6] = {201, 205, 187, 186, 188, 200};
  static const uint8_t dbl_single[6] = {213, 205, 184, 179, 190, 212};
  static const uint8_t single_dbl[6] = {214, 196, 183, 186, 189, 211};
  // The mask keeps the argument within the range toupper accepts, and lower-case style letters
  // work as well.
  int h = std::toupper(horizontal & 0xFF), v = std::toupper(vertical & 0xFF);
  const uint8_t* set = nullptr;
  if (h == 'S' || h == 'D') {
    // A vertical style that is neither S nor D takes the horizontal one.
    if (v != 'S' && v != 'D') v = h;
    // The first part of a table's name is the horizontal style: 'S' with 'D' picks single_dbl.
    if (h == 'S') set = v == 'S' ? single : single_dbl;
    else set = v == 'D' ? dbl : dbl_single;
    std::memcpy(out, set, 6);
  } else {
    std::memset(out, horizontal & 0xFF, 6);
  }
}

// Moves the view of the window's virtual screen by delta rows (or columns),
// kept between 0 and the grid's size less the client area's, and copies
// the view into the window again.  Returns the view's new first row (or
// column).
int16_t move_view(window* w, int delta, bool rows) {
  vscreen* v = w->view;
  int size = rows ? v->height : v->width;
  int client = rows ? w->client_height : w->client_width;
  uint16_t& first = rows ? v->view_row : v->view_column;
  // With 100 rows in the grid and 20 in the client area, a view at 75 moved by 10 stops at 80. The
  // inner max keeps the upper bound from going negative when the grid is smaller than the client
  // area; the view then stays at 0.
  int moved = std::clamp(static_cast<int>(first) + delta, 0, std::max(0, size - client));
  first = static_cast<uint16_t>(moved);
  vscreen_copy_view(w);
  return static_cast<int16_t>(moved);
}

}  // namespace

void win_fill(window* w, colour_pair* pair, int foreground, int background, int character) {
  if (!w) return;
  // Must come before w->fill is replaced: without a given pair, a colour of -1 is read from the
  // old one.
  fill_colours(pair, w->fill, &foreground, &background);
  if (pair) w->fill = pair;
  uint8_t ch = static_cast<uint8_t>(character == -1 ? ' ' : character);
  uint8_t attr = cell_attribute(foreground, background);
  int x0 = win_client_x(w), y0 = win_client_y(w);
  for (int y = 0; y < w->client_height; ++y)
    for (int x = 0; x < w->client_width; ++x) put(w, x0 + x, y0 + y, ch, attr);
  winmap_refresh(w);
}

void win_recolour(window* w, int foreground, int background) {
  if (!w) return;
  uint8_t attr = cell_attribute(foreground, background);
  int x0 = win_client_x(w), y0 = win_client_y(w);
  for (int y = 0; y < w->client_height; ++y)
    for (int x = 0; x < w->client_width; ++x) {
      size_t off = 2 * (static_cast<size_t>(y0 + y) * w->width + x0 + x);
      if (off + 1 < w->cells.size()) w->cells[off + 1] = attr;
    }
  // The colours are stored through the pointer, so a pair the caller gave to win_fill changes with
  // them. A -1 has no special meaning here, unlike in win_fill.
  if (!w->fill) w->fill = &w->own_fill;
  w->fill->foreground = static_cast<int16_t>(foreground);
  w->fill->background = static_cast<int16_t>(background);
  winmap_refresh(w);
}

int16_t win_shadow(window* w, shadow_desc* desc, int type, int colour, int character) {
  if (!w) return 0;
  if (type == -1) type = desc ? desc->type : 0;
  if (colour == -1) colour = desc ? desc->colour : 0;
  if (character == -1) character = desc ? desc->character : ' ';
  // The description itself may hold -1.
  if (character == -1) character = ' ';
  if (type < 1 || type > 4 || w->client_width < 1 || w->client_height < 1) return 0;
  int cw = w->client_width, ch = w->client_height;
  int x0 = win_client_x(w), y0 = win_client_y(w);
  uint8_t c = static_cast<uint8_t>(character), attr = static_cast<uint8_t>(colour);
  int row = (type == 3 || type == 4) ? y0 + ch - 1 : y0;
  // The row is one cell short: with 10 columns from 0, types 1 and 3 cover 0 to 8, types 2 and 4
  // cover 1 to 9. On a window without a frame, the cell left out is a corner the owner map leaves
  // transparent.
  int row_start = (type == 1 || type == 3) ? x0 : x0 + 1;
  for (int i = 0; i < cw - 1; ++i) put(w, row_start + i, row, c, attr);
  int col = (type == 1 || type == 3) ? x0 : x0 + cw - 1;
  // The column stops one cell above the bottom. For types 3 and 4 the row has already drawn that
  // corner.
  for (int i = 0; i < ch - 1; ++i) put(w, col, y0 + i, c, attr);
  switch (type) {
    case 1: set_client(w, x0 + 1, y0 + 1); break;
    case 2: set_client(w, x0, y0 + 1); break;
    case 3: set_client(w, x0 + 1, y0); break;
    default: break;
  }
  w->client_width = static_cast<uint16_t>(cw - 1);
  w->client_height = static_cast<uint16_t>(ch - 1);
  w->depth = static_cast<uint16_t>(w->depth + 1);
  // The window keeps the caller's pointer, so the description must outlive its use here. The
  // values settled above are written back to it.
  shadow_desc* d = desc ? desc : &w->own_shadow;
  d->type = static_cast<int16_t>(type);
  d->colour = static_cast<int16_t>(colour);
  d->character = static_cast<int16_t>(character);
  w->shadow = d;
  // Needs w->shadow set first, because marking the map reads the type to find the transparent
  // corners.
  winmap_redisplay(w);
  return 0;
}

void win_frame(window* w, frame_desc* desc, int horizontal, int vertical, int foreground,
               int background) {
  if (!w) return;
  if (horizontal == -1) horizontal = desc ? desc->horizontal : 'S';
  if (vertical == -1) vertical = desc ? desc->vertical : 'S';
  if (foreground == -1) foreground = desc ? desc->foreground : 0;
  if (background == -1) background = desc ? desc->background : 0;
  int type = w->shadow ? w->shadow->type : 0;
  int fx = 0, fy = 0, fw = w->width, fh = w->height;
  if (type) {
    fw -= 1;
    fh -= 1;
    // A 20 x 10 window with shadow type 1 gets a 19 x 9 frame from (1, 1), and so a 17 x 7 client
    // area from (2, 2).
    if (type == 1) fx = 1, fy = 1;
    else if (type == 2) fy = 1;
    else if (type == 3) fx = 1;
  }
  // Too small for four corners: nothing has been changed yet, neither window nor description.
  if (fw < 2 || fh < 2) return;
  uint8_t c[6];
  frame_chars(horizontal, vertical, c);
  uint8_t attr = cell_attribute(foreground, background);
  int r = fx + fw - 1, b = fy + fh - 1;
  for (int x = fx + 1; x < r; ++x) {
    put(w, x, fy, c[1], attr);
    put(w, x, b, c[1], attr);
  }
  for (int y = fy + 1; y < b; ++y) {
    put(w, fx, y, c[3], attr);
    put(w, r, y, c[3], attr);
  }
  put(w, fx, fy, c[0], attr);
  put(w, r, fy, c[2], attr);
  put(w, r, b, c[4], attr);
  put(w, fx, b, c[5], attr);
  // Computed from the full window size, not the current client area, so framing again under the
  // same shadow gives the same area, though depth still grows.
  w->client_width = static_cast<uint16_t>(fw - 2);
  w->client_height = static_cast<uint16_t>(fh - 2);
  set_client(w, fx + 1, fy + 1);
  w->depth = static_cast<uint16_t>(w->depth + 2);
  frame_desc* d = desc ? desc : &w->own_frame;
  d->horizontal = static_cast<int16_t>(horizontal);
  d->vertical = static_cast<int16_t>(vertical);
  d->foreground = static_cast<int16_t>(foreground);
  d->background = static_cast<int16_t>(background);
  w->frame = d;
  winmap_refresh(w);
}

int16_t win_scroll(window* w, int lines, int foreground, int background) {
  if (!w) return -1;
  // With a virtual screen attached, the colours are unused and the result is the view's first row
  // instead of 0.
  if (w->view) return move_view(w, lines, true);
  int h = w->client_height, cw = w->client_width;
  if (lines == 0 || h < 1 || cw < 1) return 0;
  // Scrolling by the full height or more moves no row and blanks the whole client area.
  int n = std::min(std::abs(lines), h);
  int x0 = win_client_x(w), y0 = win_client_y(w);
  size_t row_bytes = 2 * static_cast<size_t>(cw);
  auto row_at = [&](int r) { return &w->cells[2 * (static_cast<size_t>(y0 + r) * w->width + x0)]; };
  if (lines > 0) {
    // Top row first, so each row is read before it is overwritten. With h = 5 and n = 2, rows 2 to
    // 4 move to 0 to 2, and rows 3 and 4 are blanked below.
    for (int r = 0; r + n < h; ++r) std::memmove(row_at(r), row_at(r + n), row_bytes);
  } else {
    // Moving down needs the reverse order, bottom row first, for the same reason.
    for (int r = h - 1; r - n >= 0; --r) std::memmove(row_at(r), row_at(r - n), row_bytes);
  }
  uint8_t attr = cell_attribute(foreground, background);
  int first_blank = lines > 0 ? h - n : 0;
  for (int r = first_blank; r < first_blank + n; ++r)
    for (int x = 0; x < cw; ++x) put(w, x0 + x, y0 + r, ' ', attr);
  winmap_refresh(w);
  return 0;
}

int16_t win_scroll_columns(window* w, int columns) {
  if (!w || !w->view) return -1;
  return move_view(w, columns, false);
}
