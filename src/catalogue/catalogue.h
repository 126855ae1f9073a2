// catalogue.h: the catalogue database: its schema, checking, creation and
// opening, the engine error window, and the record count on the mode line.
//
// The catalogue is one database of the engine at the catalogue path (the
// data directory followed by "\korvel", so the files KORVEL.DB and
// KORVEL.IDX).  Its 27 fields are the field buffers of catalogue/fields.h;
// its eleven indexes are created in the order below, which gives them the
// index numbers 1 to 11:
//
//   Idex1   diskno, disktray, header    by disk and tray; a disk's file
//                                       records (empty header) come before
//                                       its disk record
//   Idex1a  diskno, disktray, rec_type  by disk and tray, then record kind
//   Idex6   disk_cat, header            by category
//   Idex6a  disk_cat, rec_type
//   Idex7   disk_sub, header            by subject
//   Idex7a  disk_sub, rec_type
//   Idex4   filename, rec_type          by file name
//   Idex8   header                      file records, then disk records
//   Idex2   disktray, header            by tray
//   Idex3   disktitle, header           by title
//   Idex5   labeldate, header           by cataloguing date
//
// A service checks the catalogue (offering to create a missing one), opens
// it, works through the handles below, and closes it before it returns.
// Every engine failure is shown in the error window.
//
// Results: 0 success and -1 failure, except where a line says otherwise.
#pragma once
#include <cstdint>

#include "catalogue/fields.h"

struct db_handle;
struct index_handle;

// The open catalogue and its eleven indexes; null while it is closed.
extern db_handle* catalogue_db;
extern index_handle *Idex1, *Idex1a, *Idex6, *Idex6a, *Idex7, *Idex7a, *Idex4, *Idex8, *Idex2,
    *Idex3, *Idex5;

// The index names in creation order, with the key fields of each.
struct catalogue_index_def {
  const char* name;
  const char* const* keys;  // null-ended
};
extern const catalogue_index_def catalogue_indexes[11];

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
