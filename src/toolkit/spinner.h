// spinner.h: the two turning bars of the program.
//
// progress_spinner is the engine's progress callback (set_progress): each
// call takes the next of the four characters "\|/-" and writes
// "[%c] Processing Record %7ld" on row 5 of the progress box.  The turning
// bar is the "[%c]" at column 76 of screen row 23, on the status line,
// that long walks (counting the catalogue, the detail pass) turn after
// each record.  Each keeps its own position, 0 to 3.
#pragma once
#include <cstdint>

// The engine's progress callback; writes only into the progress box's
// buffer, which reaches the screen when the box is shown.
void progress_spinner(int32_t count);

// Puts the turning bar back to its first character.
void turning_bar_reset();
// Shows the next character of the turning bar.
void turning_bar_step();
