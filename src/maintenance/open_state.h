// open_state.h: what the start-up recovery needs to know about the
// catalogue beyond its files: whether another program has it open now, and
// whether the last run that opened it ended without closing it.
//
// Both answers come from the lock and the unclean-close trace that the
// engine keeps while a catalogue is open.  Until the engine keeps them,
// both are false: the recovery then acts on the left-over files alone.
#pragma once

// True when another program has the catalogue open (it must then not be
// touched: a re-order or a rebuild may be running there).
bool catalogue_in_use();
// True when the catalogue was left open by a run that did not close it.
bool catalogue_left_open();
