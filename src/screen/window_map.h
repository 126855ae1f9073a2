// Internal to the screen library: the owner map and the copying of window
// cells to the screen, shared by the window, text, menu and virtual-screen
// files.  Not for the application.
#pragma once
#include <cstdint>

struct window;

// Rebuilds the whole owner map from the window stack, back to front.
void winmap_remark();
// Copies every cell of the rectangle (screen coordinates, inclusive,
// clipped to the screen) from the window that owns it in the owner map.
void winmap_repaint(int left, int top, int right, int bottom);
// Copies the cells of one window row that the window owns to the screen.
void winmap_refresh_row(const window* w, int row);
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
