// Timed texts: up to three callbacks run on every timer tick, each keeping a
// small text of a window up to date (the clock in the bottom window).
//
// On the PC these ran inside the timer interrupt.  Here the platform calls
// one tick hook from the keyboard wait at least once per tick; the hook is
// installed with the first registration and removed with the last, as the
// interrupt vector was.  A callback writes into its window's buffer and
// refreshes that row, so a hidden window keeps the right text and shows it
// as soon as it is shown again.
#include "screen/timer_text.h"

#include <memory>
#include <new>

#include "platform/clock.h"
#include "screen/video.h"
#include "screen/window.h"

namespace {

constexpr int slot_count = 3;

struct timer_slot {
  timer_callback callback = nullptr;
  std::unique_ptr<timer_text> record;  // null when the caller asked for none
};

timer_slot slots[slot_count];
bool hooked = false;
bool in_tick = false;
void (*previous_hook)() = nullptr;  // the hook found when ours went in; chained and put back

void tick() {
  if (in_tick) return;  // a callback that waits for a key must not re-enter
  in_tick = true;
  for (timer_slot& s : slots)
    if (s.callback) s.callback(s.record.get());
  in_tick = false;
  if (previous_hook) previous_hook();
}

bool any_in_use() {
  for (const timer_slot& s : slots)
    if (s.callback) return true;
  return false;
}

void release(int slot) {
  slots[slot].callback = nullptr;
  slots[slot].record.reset();
  if (hooked && !any_in_use()) {
    clock_set_tick_hook(previous_hook);
    previous_hook = nullptr;
    hooked = false;
  }
}

}  // namespace

int16_t timer_text_add(window* w, timer_text** record, int column, int row, int foreground,
                       int background, timer_callback callback) {
  if (record) *record = nullptr;
  if (!callback) return -1;
  int slot = -1;
  for (int i = 0; i < slot_count; ++i)
    if (!slots[i].callback) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  std::unique_ptr<timer_text> t;
  if (record) {
    // The callback writes at the record's cell: it must lie in the window.
    if (!w || column < 0 || row < 0 || column >= w->width || row >= w->height) return -1;
    t.reset(new (std::nothrow) timer_text());
    if (!t) return -1;
    t->win = w;
    t->cell = 2 * (static_cast<uint32_t>(row) * w->width + static_cast<uint32_t>(column));
    t->screen_cell = 2 * (static_cast<uint32_t>(w->top + row) * screen.columns +
                          static_cast<uint32_t>(w->left + column));
    t->slot = static_cast<int16_t>(slot);
    t->row = static_cast<int16_t>(row);
    t->attribute = static_cast<uint8_t>(foreground + 16 * background);
    t->tick_count = clock_ticks();
    *record = t.get();
  }
  slots[slot].callback = callback;
  slots[slot].record = std::move(t);
  if (!hooked) {
    previous_hook = clock_tick_hook();
    clock_set_tick_hook(tick);
    hooked = true;
  }
  return static_cast<int16_t>(slot);
}

void timer_text_remove(timer_text* record) {
  if (!record) return;
  for (int i = 0; i < slot_count; ++i)
    if (slots[i].record.get() == record) {
      release(i);
      return;
    }
}

void timer_text_remove_slot(int slot) {
  if (slot >= 0 && slot < slot_count) release(slot);
}
