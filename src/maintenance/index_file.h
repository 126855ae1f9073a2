// index_file.h: a new index file for the catalogue, built beside the old
// one and put in its place only when it is complete, so that a crash or a
// failure at any moment leaves the catalogue with either its old index
// file or the whole new one.
//
// The engine builds a database's index file under the database's own
// name, so the new file is built for a copy of the data file under the
// name korvel2 of the data directory:
//   1. the data file is copied to KORVEL2.DB (written through);
//   2. KORVEL2.IDX is made: the Physical Index, the data file's free blocks
//      (the engine lists them from the data file itself, whatever the old
//      index file holds), then the catalogue's eleven indexes, each filled
//      from the data file; closed and written through;
//   3. KORVEL2.DB is deleted: from here KORVEL2.IDX alone means "complete";
//   4. the old KORVEL.IDX is deleted and KORVEL2.IDX renamed to KORVEL.IDX.
// What a crash leaves, and what the start-up recovery makes of it:
//   KORVEL2.DB there     the build did not finish; KORVEL.IDX is the old
//                        one; korvel2 is removed (index_build_discard);
//   KORVEL2.IDX alone    complete; step 4 is carried out
//                        (index_build_finish).
// The data file itself is never written.  The catalogue must not be open.
#pragma once
#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"

// Builds and installs the new index file for the catalogue at the
// settings' catalogue path, calling before_index (when given) with 1 to 11
// before each index.  1 on success; -1 after an engine failure (db_error
// set; nothing changed); -2 when a file step failed, with that file's DOS
// path in failed_file (nothing changed, except after a failed final rename:
// then the complete new file waits as KORVEL2.IDX for index_build_finish).
int16_t index_build(catalogue_index_step before_index, std::string& failed_file);

enum class index_build_state { none, unfinished, complete };
// What an earlier build left in the data directory.
index_build_state index_build_leftover();
// Removes an unfinished build's files.
void index_build_discard();
// Puts a complete new index file in place of the catalogue's.  True when
// done (or nothing was waiting).
bool index_build_finish();
