// Text output: into a window's buffer (kept, and shown whenever the window
// is shown) and straight into the screen grid (kept nowhere).
//
// Program texts are UTF-8 in the source and become code page 437 cells
// here, through cp437_from_utf8; lengths and centring count cells.  The
// *_cp437 variants take text that already is code page 437 (field values,
// names read from a diskette) and write its bytes as they are.
//
// As on the PC, text is not clipped at a window's right edge: it runs on
// into the next row of the buffer (callers keep their texts inside the
// row).  It is clipped at the end of the buffer or of the screen, so a text
// that is too long can never write outside either.
#include "screen/text.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "screen/video.h"
#include "screen/window.h"
#include "screen/window_map.h"

namespace {

// Each formatting operation has its own buffer.  It is larger than the
// 266 cells a line could need, since a UTF-8 box-drawing character takes
// three bytes; vsnprintf cuts anything longer.
constexpr size_t format_buffer_size = 800;

// Writes the cells, each with the attribute, into a grid of total cells
// (two bytes each) from cell start on: cells before the grid are skipped
// and the run stops at its end.  Sets *first and *last to the cells
// written, or both to -1 when none was.
void put_run(uint8_t* grid, long total, long start, uint8_t attr, std::string_view cells,
             long* first, long* last) {
  *first = *last = -1;
  for (size_t i = 0; i < cells.size(); ++i) {
    long cell = start + static_cast<long>(i);
    if (cell < 0) continue;
    if (cell >= total) break;
    grid[2 * cell] = static_cast<uint8_t>(cells[i]);
    grid[2 * cell + 1] = attr;
    if (*first < 0) *first = cell;
    *last = cell;
  }
}

int16_t put_cells(window* w, int column, int row, uint8_t attr, std::string_view cells) {
  if (!w) return -1;
  if (column == -1) column = (w->width - static_cast<int>(cells.size())) / 2;
  if (row == -1) row = (w->height - 1) / 2;
  long first, last;
  put_run(w->cells.data(), static_cast<long>(w->width) * w->height,
          static_cast<long>(row) * w->width + column, attr, cells, &first, &last);
  // Every row the text reached is refreshed, so that a text running on
  // past the right edge shows where it landed.
  if (w->level && first >= 0)
    for (long r = first / w->width; r <= last / w->width; ++r)
      winmap_refresh_row(w, static_cast<int>(r));
  return 0;
}

void put_screen(int column, int row, uint8_t attr, std::string_view cells) {
  if (!screen.video_base) return;
  if (column == -1) column = (screen.columns - static_cast<int>(cells.size())) / 2;
  long first, last;
  put_run(screen.video_base, static_cast<long>(screen.columns) * screen.rows,
          static_cast<long>(row) * screen.columns + column, attr, cells, &first, &last);
}

}  // namespace

int16_t win_puts(window* w, int column, int row, int foreground, int background, const char* text) {
  return put_cells(w, column, row, cell_attribute(foreground, background), cp437_from_utf8(text ? text : ""));
}

int16_t win_puts_cp437(window* w, int column, int row, int foreground, int background,
                       const char* text) {
  return put_cells(w, column, row, cell_attribute(foreground, background), text ? text : "");
}

int16_t win_printf(window* w, int column, int row, int foreground, int background, const char* format,
                   ...) {
  static char buffer[format_buffer_size];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return win_puts(w, column, row, foreground, background, buffer);
}

int16_t win_update_cp437(window* w, int column, int row, int foreground, int background,
                         const char* text) {
  if (!w) return -1;
  std::string_view cells = text ? text : "";
  if (column == -1) column = (w->width - static_cast<int>(cells.size())) / 2;
  if (row == -1) row = (w->height - 1) / 2;
  const uint8_t attr = cell_attribute(foreground, background);
  const long total = static_cast<long>(w->width) * w->height;
  const long start = static_cast<long>(row) * w->width + column;
  // The run of changed cells being passed, copied out when an unchanged
  // cell or the next row ends it.
  long first = -1, last = -1;
  auto refresh = [&] {
    if (first < 0 || !w->level) return;
    winmap_refresh_cells(w, static_cast<int>(first % w->width), static_cast<int>(first / w->width),
                         static_cast<int>(last - first + 1));
  };
  for (size_t i = 0; i < cells.size(); ++i) {
    const long cell = start + static_cast<long>(i);
    if (cell < 0) continue;
    if (cell >= total) break;
    uint8_t* c = &w->cells[2 * static_cast<size_t>(cell)];
    if (c[0] == static_cast<uint8_t>(cells[i]) && c[1] == attr) {
      refresh();
      first = -1;
      continue;
    }
    c[0] = static_cast<uint8_t>(cells[i]);
    c[1] = attr;
    if (first >= 0 && cell / w->width != first / w->width) {
      refresh();
      first = -1;
    }
    if (first < 0) first = cell;
    last = cell;
  }
  refresh();
  return 0;
}

void win_putc(window* w, int column, int row, int foreground, int background, int character) {
  if (!w) return;
  if (column == -1) column = (w->width - 1) / 2;
  if (row == -1) row = (w->height - 1) / 2;
  char c = static_cast<char>(character);
  put_cells(w, column, row, cell_attribute(foreground, background), std::string_view(&c, 1));
}

void win_refresh_row(window* w, int row) { winmap_refresh_row(w, row); }

void win_refresh_cells(window* w, int column, int row, int count) {
  winmap_refresh_cells(w, column, row, count);
}

void screen_puts(int column, int row, int foreground, int background, const char* text) {
  put_screen(column, row, cell_attribute(foreground, background), cp437_from_utf8(text ? text : ""));
}

void screen_puts_cp437(int column, int row, int foreground, int background, const char* text) {
  put_screen(column, row, cell_attribute(foreground, background), text ? text : "");
}

void screen_printf(int column, int row, int foreground, int background, const char* format, ...) {
  static char buffer[format_buffer_size];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  screen_puts(column, row, foreground, background, buffer);
}

void screen_putc(int column, int row, int foreground, int background, int character) {
  if (column == -1) column = (screen.columns - 1) / 2;
  char c = static_cast<char>(character);
  put_screen(column, row, cell_attribute(foreground, background), std::string_view(&c, 1));
}
