// notes.h: messages for standard error while the screen may be up.
//
// Some messages are for a user looking at the host rather than at the
// program's screen -- the host path of a file the program names only by
// its DOS path, the size a too-small terminal needs.  Written to the
// terminal while the program owns it, they would land in the middle of
// the screen and be painted over.  So a note goes to standard error at
// once when standard error is not the terminal the program draws on (a
// log, a pipe, a test), and otherwise waits until the terminal is given
// back (at exit, or while a command processor runs), when the pending
// notes are written in the order they came.
#pragma once
#include <string>

// Writes one line ("korvel: " + text) to standard error now or later.
void platform_note(const std::string& text);
// Writes the pending notes; the video layer calls it once the terminal is
// back in its own modes.
void platform_write_notes();
