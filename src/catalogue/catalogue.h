// catalogue.h: the catalogue database itself -- its schema, creating,
// opening, reading, adding and counting -- as plain operations that show
// nothing on the screen.  The program's windows around them (the error
// window, the create offer, "Making Index %i", the mode line) are in
// toolkit/catalogue_screen.h; korvel-db, the benchmarks and the tests use
// this header directly, so the schema is written down only here.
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
// Results follow the engine: 1 (or 0 where noted) for success, -1 for a
// failure with the reason left in db_error; nothing here writes to the
// screen.  One catalogue is open at a time, through the handles below.
#pragma once
#include <cstdint>
#include <string>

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
constexpr int catalogue_index_count = 11;
extern const catalogue_index_def catalogue_indexes[catalogue_index_count];

// True when the catalogue's data file (path + ".DB") exists.
bool catalogue_data_file_exists(const std::string& path);

// Creates the catalogue at a DOS path: the database with the 27 fields and
// the default block size, then the eleven indexes in order, calling
// before_index (when given) with 1 to 11 before each.  The catalogue is
// left closed.  0, or -1 with db_error set; the database is closed (and
// half-made files stay for the engine's own clean-up rules) on failure.
// -2, with nothing made, while a copy of the catalogue that may hold its
// records is left beside it (catalogue/leftovers.h): the message saying
// what was found is in catalogue_refusal.  The catalogue's lock is held
// from that look to the end of the creation.
using catalogue_index_step = void (*)(int index_number);
int16_t catalogue_store_create(const std::string& path, catalogue_index_step before_index);
extern std::string catalogue_refusal;

// Opens the catalogue and finds its eleven indexes.  0, or -1 with db_error
// set and every handle null.
int16_t catalogue_store_open(const std::string& path);
// Closes the catalogue if it is open; the handles become null.
void catalogue_store_close();

// Reads the current record of an index into the 27 field buffers: 1, the
// cursor status (-2, -3) when not on a record, -1 with db_error set.
int16_t catalogue_store_read(index_handle* index);
// Adds the 27 field buffers as a new record through no index: 1 or -1.
int16_t catalogue_store_add();

// Counts the records by walking Idex1, calling step (when given) after each
// one.  The count, or -1 with db_error set.
using catalogue_count_step = void (*)();
int32_t catalogue_store_count(catalogue_count_step step);
