// The clock: the BIOS tick count and the timer-tick hook.
//
// On the terminal the tick count is the local time of day in ticks of
// 1/18.2065 s, counted from local midnight as the BIOS counts at 0040:006C;
// in the headless backend it is whatever the test set.  The hook stands in
// for the timer interrupt: the key wait calls it at least once per tick.
#include "platform/clock.h"

#include <ctime>

#include "platform/headless.h"

namespace {

void (*tick_hook)() = nullptr;
bool hook_running = false;

constexpr double ticks_per_second = 18.2065;
constexpr uint32_t last_tick_of_day = 1573039;

}  // namespace

uint32_t clock_ticks() {
  if (headless_enabled()) return headless_ticks();
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  const time_t seconds = now.tv_sec;
  if (!localtime_r(&seconds, &local)) return 0;
  const double since_midnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 +
                                (local.tm_sec > 59 ? 59 : local.tm_sec) +
                                now.tv_nsec / 1e9;
  const double ticks = since_midnight * ticks_per_second;
  if (ticks >= last_tick_of_day) return last_tick_of_day;
  return ticks <= 0 ? 0 : uint32_t(ticks);
}

void clock_set_tick_hook(void (*hook)()) { tick_hook = hook; }

void (*clock_tick_hook())() { return tick_hook; }

void clock_run_tick_hook() {
  // The hook may wait for nothing, but guard against it being re-entered
  // (a hook that flushes the screen, which notices a signal ...).
  if (!tick_hook || hook_running) return;
  hook_running = true;
  tick_hook();
  hook_running = false;
}
