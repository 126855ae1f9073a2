// file_manager.h: the file manager reached from the cataloguing form with
// Ctrl-P: a sorted, scrolling listing of the directory the filter names,
// with a highlight bar, directory changes, delete, copy, move, run, the
// command shell and a help window.
#pragma once
#include <cstddef>
#include <cstdint>

// Runs the file manager on the filter (a NUL-terminated DOS file pattern in a
// buffer of filter_size bytes) until Esc, or until a directory lists
// nothing.  The filter is rewritten to the directory last listed when that
// file pattern fits the buffer (it is never cut short).  record_count is the
// catalogue's record count, for the mode line after a program or the
// command shell has run.
void file_manager(char* filter, std::size_t filter_size, int32_t record_count);
