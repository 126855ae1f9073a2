// The three running strips of the screen and the clock.
//
// The status line covers screen rows 22-24 and is painted straight into
// video memory, over whatever lies there (normally the bottom window): a
// framed row, the message row and another framed row.  It keeps no state;
// it is whatever was written last, until a window over those rows is shown
// or hidden again.
//
// The mode line is screen row 0, also painted straight into video memory.
// The printer line lives in the desktop window's top frame row, so it is
// kept in the window's buffer and survives other windows.
//
// The clock is a timed text in the bottom window's top frame row.  Its
// callback runs on every timer tick (the platform calls it from the key
// wait), turns the BIOS tick count into hours, minutes and seconds with
// integer arithmetic only, writes the eight cells into the bottom window's
// buffer and, when the window is shown, copies that row to the screen.  It
// writes no other cell, so it needs no lock; a counter keeps it from running
// inside itself.
#include "shell/status.h"

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/timer_text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/settings.h"
#include "shell/templates.h"

namespace {

constexpr int status_top = 22;
constexpr int status_width = 80;
constexpr std::size_t status_message_cells = 79;

timer_text* clock_record = nullptr;
int clock_running = 0;  // re-entry guard of the clock callback

// Writes code page 437 cells straight into video memory, clipped to the
// screen so that no text can run past the end of the grid.
void put_cells(int column, int row, uint8_t attribute, const std::string& cells) {
  if (!screen.video_base || row < 0 || row >= screen.rows || column < 0) return;
  for (std::size_t i = 0; i < cells.size() && column + static_cast<int>(i) < screen.columns; ++i) {
    uint8_t* cell = screen_cell(column + static_cast<int>(i), row);
    cell[0] = static_cast<uint8_t>(cells[i]);
    cell[1] = attribute;
  }
}

std::string repeat(const char* text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

void clock_callback(timer_text* t) {
  if (clock_running) return;
  ++clock_running;
  char text[9];
  clock_text(clock_ticks(), text);
  window* w = t->win;
  if (w && t->cell + 16 <= w->cells.size()) {
    for (int i = 0; i < 8; ++i) {
      w->cells[t->cell + 2 * i] = static_cast<uint8_t>(text[i]);
      w->cells[t->cell + 2 * i + 1] = t->attribute;
    }
    if (w->level != 0) win_refresh_row(w, t->row);
  }
  --clock_running;
}

}  // namespace

void status_show(const char* text) {
  static const std::string edge = cp437_from_utf8("░╞" + repeat("═", 76) + "╡░");
  uint8_t frame_attr = static_cast<uint8_t>(colour_blue + 16 * colour_white);
  uint8_t message_attr = static_cast<uint8_t>(colour_black + 16 * colour_white);
  std::string message = cp437_from_utf8(text ? text : "");
  if (message.size() > status_message_cells) message.resize(status_message_cells);
  put_cells(0, status_top, frame_attr, edge);
  put_cells(0, status_top + 1, frame_attr, std::string(status_width, ' '));
  put_cells(1, status_top + 1, message_attr, message);
  put_cells(0, status_top + 2, frame_attr, edge);
}

void status_wait(const char* text) {
  bool bottom_shown = bottom_window && bottom_window->level != 0;
  if (bottom_shown) win_hide(bottom_window);
  status_show(text);
  wait_key();
  if (bottom_shown)
    win_show(bottom_window, 0, status_top, 1);
  else
    status_show(" ");
}

void service_not_available() { status_wait("Not available yet ... Press any key"); }

void mode_line_clear() {
  put_cells(0, 0, static_cast<uint8_t>(colour_lightcyan + 16 * colour_lightcyan),
            std::string(status_width, ' '));
}

void printer_line_show() {
  if (!desktop_window) return;
  static const std::string erase = repeat("─", 14);
  win_printf(desktop_window, 3, 0, colour_black, colour_white, "┤ Selected printer is %s ├%s",
             printer_name.c_str(), erase.c_str());
}

void index_progress_show(int n) {
  if (!progress_box) return;
  win_printf(progress_box, -1, 1, colour_red, colour_white, "Making Index %i", n);
}

void clock_text(uint32_t ticks, char out[9]) {
  // Unsigned 32-bit throughout: the last tick of the day, 1,573,039, times
  // 1000 still fits, and the divisors are the hour, minute and second in
  // thousandths of a tick.
  uint32_t product = ticks * 1000u;
  uint32_t hours = product / 65543335u;
  uint32_t rest = product % 65543335u;
  uint32_t minutes = rest / 1092389u;
  uint32_t seconds = (rest % 1092389u) * 1000u / 18206482u;
  std::memcpy(out, "00:00:00", 9);
  out[0] = static_cast<char>('0' + hours / 10 % 10);
  out[1] = static_cast<char>('0' + hours % 10);
  out[3] = static_cast<char>('0' + minutes / 10);
  out[4] = static_cast<char>('0' + minutes % 10);
  out[6] = static_cast<char>('0' + seconds / 10);
  out[7] = static_cast<char>('0' + seconds % 10);
}

void clock_start() {
  if (!bottom_window || clock_record) return;
  win_puts(bottom_window, 34, 0, colour_black, colour_white, "╡          ╞");
  win_puts(bottom_window, 35, 0, colour_white, colour_blue, "          ");
  if (timer_text_add(bottom_window, &clock_record, 36, 0, colour_white, colour_blue,
                     clock_callback) < 0) {
    clock_record = nullptr;
    return;
  }
  // Show the time at once rather than at the first tick.
  if (clock_record) clock_callback(clock_record);
}

void clock_stop() {
  if (!clock_record) return;
  timer_text_remove(clock_record);
  clock_record = nullptr;
}
