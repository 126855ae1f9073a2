// open_state.h: what the start-up recovery needs to know about the
// catalogue beyond its files: whether another program has it open now, and
// whether the last run that opened it ended in the middle of changes
// without closing it.
//
// Both come from the engine: its lock (an open refused with code 23) and
// its unclean-close marker (db_was_left_open).  Each answer opens the
// catalogue and closes it again, which leaves the marker of a suspect
// catalogue in place: for reading only when nothing beside it says a run
// left it open (db_open_reading: no marker made, nothing written), else
// as a writer, which rolls a journal back first.
#pragma once

// True when another program has the catalogue open (it must then not be
// touched: a re-order or a rebuild may be running there).
bool catalogue_in_use();
// True when the catalogue was left open by a run that did not close it,
// with changes not yet written out: its index file may disagree with its
// data file.
bool catalogue_left_open();
