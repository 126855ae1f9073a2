// Clock: the BIOS tick count and the timer-tick hook.
//
// The tick count is the local time of day in ticks, 18.2065 per second,
// 0 at midnight, 1,573,039 just before the next midnight (as at 0040:006C).
// The program has one thread: the tick hook is called from the keyboard wait
// at least once per tick, which is how the timer interrupt is stood in for.
// In the headless backend the test sets the tick count.
#pragma once
#include <cstdint>

uint32_t clock_ticks();
void clock_set_tick_hook(void (*hook)());  // null removes it
void (*clock_tick_hook())();                // the hook in place, or null
void clock_run_tick_hook();                 // called by the key wait
