// messages.h: the status-line messages of the database utilities that wait
// for a key.  The status line holds 79 cells; the text is cut so that the
// closing " ... Press any key" always shows whole.
#pragma once
#include <string>

// text + " ... Press any key", a key, the bottom window again.
void message_wait(const std::string& text);
// The bell and "Error in write file PATH ... Press any key": a file of the
// data directory that could not be written, copied, deleted or renamed.
void write_error_wait(const std::string& path);
