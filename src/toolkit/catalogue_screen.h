// catalogue_screen.h: the catalogue as the program's services use it --
// the plain operations of catalogue/catalogue.h with the program's windows
// around them.
//
// Every engine failure here is shown in the engine error window (two
// beeps, the message of the engine error code, one key to close it) before
// the operation gives up with -1.  The catalogue path is the one the
// settings hold (toolkit/settings.h).  A service checks the catalogue
// (offering to create a missing one), opens it, works through the handles
// of catalogue/catalogue.h, and closes it before it returns.
//
// Results: 0 success and -1 failure, except where a line says otherwise.
#pragma once
#include <cstdint>

#include "catalogue/catalogue.h"

// Opens and closes the catalogue to see that it is there.  When it cannot
// be opened: the error window, then -- only when its data file does not
// exist -- the create offer, whose result is the result.
int16_t catalogue_check();
// Asks "Do you wish to create? <Y/N>" and creates the catalogue on Y:
// 0 when it was created, -1 otherwise.
int16_t offer_create_database();
// Creates the catalogue (the data directory first, when it is not a bare
// drive), with "Making Index %i" in the progress box before each index.
// The catalogue is left closed.
int16_t catalogue_create();
// Opens the catalogue and finds its eleven indexes.
int16_t catalogue_open();
// Closes the catalogue if it is open.
void catalogue_close();
// Whether the catalogue is read-only (its files may be read but not
// written: db_read_only), looked at in the open catalogue or, while it is
// closed, by opening it for a moment.  When it is: the bell, "The
// catalogue is read-only: nothing can be changed .. Press any key", a key,
// and true.  The services call it before anything that would change the
// catalogue, so that nothing is asked for that cannot be stored.
bool catalogue_read_only_said();

// Reads the current record of an index into the 27 field buffers: 1, the
// cursor status (-2, -3) when not on a record, -1 after the error window.
int16_t read_current_record(index_handle* index);
// Adds the 27 field buffers as a new record: 1, or -1 after the bell and
// the error window.
int16_t add_record();

// The engine error window: the message of the current engine error code,
// closed by one key.
void error_window();
// The same for a code kept from an earlier failure.
void error_window_code(int16_t code);
// "Making Index %i" on the progress box.
void making_index_line(int n);

// Counts the records (walking Idex1, with a turning bar at the bottom
// right) and shows the mode line.  Returns the count, -1 after the error
// window.
int32_t count_records(const char* mode);
// The mode line: "Current mode=" and the mode, the catalogue path and the
// record count in seven digits with leading zeros.
void mode_line_show(const char* mode, int32_t count);
