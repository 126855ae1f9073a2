// clock.cpp: the clock's timed text and its tick callback.
#include "toolkit/clock.h"

#include <cstring>

#include "platform/clock.h"
#include "screen/text.h"
#include "screen/timer_text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/templates.h"

namespace {

timer_text* clock_record = nullptr;
int clock_running = 0;  // re-entry guard of the clock callback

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
    // Only the clock's own eight cells go to the screen: a status message
    // painted over the rest of the row stays as it is.
    int column = static_cast<int>(t->cell / 2) % w->width;
    if (w->level != 0) win_refresh_cells(w, column, t->row, 8);
  }
  --clock_running;
}

}  // namespace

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
