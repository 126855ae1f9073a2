// index_file.h: a new index file for the catalogue, built beside the old
// one and put in its place only when it is complete, so that a crash or a
// failure at any moment leaves the catalogue with either its old index
// file or the whole new one.
//
// The engine builds a database's index file under the database's own
// name, so the new file is built for a copy of the data file under the
// name korvel2 of the data directory, while the catalogue itself is held
// open (and so locked against every other program) and left unchanged:
//   1. the data file is copied to KORVEL2.DB;
//   2. KORVEL2.IDX is made: the Physical Index, the data file's free blocks
//      (the engine lists them from the data file itself, whatever the old
//      index file holds), then the catalogue's eleven indexes, each filled
//      from the data file; it is closed, which writes it to the device;
//   3. KORVEL2.DB is deleted: from here KORVEL2.IDX alone means "complete";
//   4. KORVEL2.IDX is renamed over KORVEL.IDX in one step;
//   5. when the catalogue had been left open by a run that did not close
//      it, its unclean-close marker goes: its indexes are whole again.
// What a crash leaves, and what the start-up recovery makes of it:
//   KORVEL2.DB there     the build did not finish; KORVEL.IDX is the old
//                        one; korvel2 is removed (index_build_discard);
//   KORVEL2.IDX alone    complete; steps 4 and 5 are carried out
//                        (index_build_finish).
// The catalogue's data file is never written.
#pragma once
#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"

struct db_handle;

// Builds and installs the new index file for the catalogue, which the
// caller has open as `catalogue` (and closes afterwards, using none of its
// index handles: they belong to the old file).  before_index (when given)
// is called with 1 to 11 before each index.  1 on success; -1 after an
// engine failure (db_error set, nothing shown, nothing changed); -2 after
// a failed file step whose message has been shown (nothing changed).
int16_t index_build(db_handle* catalogue, catalogue_index_step before_index);

enum class index_build_state { none, unfinished, complete };
// What an earlier build left in the data directory.
index_build_state index_build_leftover();
// Removes an unfinished build's files.
void index_build_discard();
// Puts a complete new index file in place of the catalogue's (opening the
// catalogue meanwhile).  True when done (or nothing was waiting).
bool index_build_finish();
