// rebuild.h: the two repairs of the catalogue -- a new index file built
// from the data file, and the data file written again without its free
// space -- with the windows they show on failure.
//
// rebuild_indexes works as index_build (maintenance/index_file.h): the
// catalogue keeps its old index file until the new one is complete.
//
// rebuild_data_file copies the catalogue to "korvel1" (records packed in
// storage order, its indexes built as they are added), writes the copy
// through, then destroys the catalogue and renames the copy to it.  What a
// crash leaves: while KORVEL.DB exists it is the whole catalogue (it is
// deleted only after the copy is complete and on the disk), so a korvel1
// beside it is an unfinished or unused copy; once KORVEL.DB is gone,
// korvel1 is the whole catalogue.  The start-up recovery tells the two
// apart by exactly that.
//
// Neither opens anything the caller has to close; both expect the
// catalogue closed.
#pragma once
#include <cstdint>

// A new index file for the catalogue, after the existence check (and its
// create offer).  0 on success, -1 on failure (after the bell and the
// engine error window, or the message of a file that could not be
// written, or the disk-space refusal).
int16_t rebuild_indexes();

// 1 when the catalogue has been replaced by a freshly written copy; 0 when
// the copy was not made (the catalogue untouched); -1 when the copy exists
// but the catalogue was not replaced by it.  Every failure is shown first.
int16_t rebuild_data_file();
