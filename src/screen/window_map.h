// Internal to the screen library: the owner map and the copying of window
// cells to the screen, and the small pieces of bookkeeping that windows and
// virtual screens share (their tables of 254 slots, fill colours, client
// origin).  Shared by the window, text, menu and virtual-screen files.  Not
// for the application.
#pragma once
#include <cstdint>
#include <memory>
#include <new>

#include "screen/window.h"

// Rebuilds the whole owner map from the window stack, back to front.
void winmap_remark();
// Copies every cell of the rectangle (screen coordinates, inclusive,
// clipped to the screen) from the window that owns it in the owner map.
void winmap_repaint(int left, int top, int right, int bottom);
// Copies the cells of one window row that the window owns to the screen.
void winmap_refresh_row(const window* w, int row);
// The same for count cells of a row from column (window coordinates).
void winmap_refresh_cells(const window* w, int column, int row, int count);
// The same for every row of the window.
void winmap_refresh(const window* w);
// Re-marks the map and repaints the window's rectangle: for changes that
// alter which cells the window owns (a shadow added to a shown window).
void winmap_redisplay(const window* w);

// Copies the viewed part of a window's virtual screen into its client area
// and refreshes the window when shown (vscreen.cpp).
void vscreen_copy_view(window* w);

// Frame and shadow offsets of the client area's cursor origin, as win_cursor
// and the menus count them: (1 if framed) + (1 for shadow types 1 and 3)
// across, (1 if framed) + (1 for shadow types 1 and 2) down.
int win_offset_x(const window* w);
int win_offset_y(const window* w);

// Attribute byte of a cell: foreground + 16 x background.
inline uint8_t cell_attribute(int foreground, int background) {
  return static_cast<uint8_t>(foreground + 16 * background);
}

// Client-area origin of a window, in window coordinates.
inline int win_client_x(const window* w) { return static_cast<int>((w->client / 2) % w->width); }
inline int win_client_y(const window* w) { return static_cast<int>((w->client / 2) / w->width); }

// The colours of a fill: a -1 colour is taken from the pair (the one given,
// else the one the window or grid points at already, else 0), and a given
// pair is set to the colours used.
inline void fill_colours(colour_pair* given, const colour_pair* current, int* foreground,
                         int* background) {
  const colour_pair* from = given ? given : current;
  if (*foreground == -1) *foreground = from ? from->foreground : 0;
  if (*background == -1) *background = from ? from->background : 0;
  if (given) {
    given->foreground = static_cast<int16_t>(*foreground);
    given->background = static_cast<int16_t>(*background);
  }
}

// Windows and virtual screens each live in a table of slots 1 to 254 (0 is
// never used: it marks "no owner" in the owner map).
constexpr int grid_table_slots = 254;

// Allocates a zero-filled record with a zero-filled grid of width x height
// cells (a window or a virtual screen: both have cells, width, height and
// slot) and registers it in the first free slot of its table.  Returns the
// slot with *out set, or -1 when the record cannot be allocated, -2 when
// the cells cannot (a size of 0 or above max_cells; the record is freed),
// -3 when every slot is taken (nothing is allocated).
template <typename Record>
int16_t grid_create(Record* (&table)[grid_table_slots + 1], Record** out, int width, int height,
                    long max_cells) {
  int slot = 0;
  for (int s = 1; s <= grid_table_slots && !slot; ++s)
    if (!table[s]) slot = s;
  if (!slot) return -3;
  std::unique_ptr<Record> rec(new (std::nothrow) Record());
  if (!rec) return -1;
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF ||
      static_cast<long>(width) * height > max_cells)
    return -2;
  rec->cells.assign(2 * static_cast<size_t>(width) * height, 0);
  rec->width = static_cast<uint16_t>(width);
  rec->height = static_cast<uint16_t>(height);
  rec->slot = static_cast<uint16_t>(slot);
  table[slot] = rec.get();
  *out = rec.release();
  return static_cast<int16_t>(slot);
}
