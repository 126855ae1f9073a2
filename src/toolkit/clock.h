// clock.h: the clock in the bottom window's top frame row.
//
// The clock is a timed text at (36, 0) of the bottom window.  Its callback
// runs on every timer tick (the platform calls it from the key wait),
// turns the BIOS tick count into hours, minutes and seconds with integer
// arithmetic only, writes the eight cells into the bottom window's buffer
// and, when the window is shown, copies just those cells to the screen.
// It writes no other cell, so it needs no lock; a counter keeps it from
// running inside itself.
#pragma once
#include <cstdint>

void clock_start();
void clock_stop();
// Hours, minutes and seconds of a BIOS tick count, as the clock shows them.
void clock_text(uint32_t ticks, char out[9]);
