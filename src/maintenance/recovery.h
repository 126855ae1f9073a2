// recovery.h: what the program does on finding that a repair or a re-order
// of the catalogue was interrupted (a crash, a kill, a power cut), and when
// the catalogue was left open by a run that did not close it.
//
// What is looked for in the data directory, and what is offered:
//   KORVEL2.DB          an unfinished new index file: removed (the catalogue
//                       kept its old index file); the user is told.
//   KORVEL2.IDX alone   a complete new index file not yet in place: put in
//                       place; the user is told.
//   KORVEL1.DB, no      a data-file rebuild stopped after the old data file
//   KORVEL.DB           went: the whole catalogue is KORVEL1.  Y renames it
//                       back to the catalogue; N leaves it.
//   KORVEL1.DB beside   a data-file rebuild stopped before the old data file
//   KORVEL.DB           went, or a catalogue made again beside the copy.
//                       Both record counts are shown, and the file with
//                       fewer records is the one offered for removal: Y
//                       removes KORVEL1 when the catalogue holds at least
//                       as many, or else makes KORVEL1 the catalogue in
//                       place of the smaller KORVEL; N leaves both.
//   KORVEL.DB with      a rename of the rebuilt copy stopped between its
//   KORVEL1.IDX alone   two files: finished; the user is told.
//   TMPDB.DB            a tray re-order that did not finish.  Y restores the
//                       catalogue from OLD_DB.DB / OLD_IDX.IDX and removes
//                       TMPDB; N leaves everything; Ctrl-D discards TMPDB
//                       and keeps the catalogue as it is.  Without both
//                       saved copies only N and Ctrl-D are offered.
//   "index1" in the     the tray index of a re-order that stopped where the
//   catalogue           files alone do not show it: dropped; the user is
//                       told.
// The saved copies OLD_DB.DB and OLD_IDX.IDX beside a newer catalogue, or
// one with as many records, mean nothing: they stay after every successful
// re-order.  With the catalogue missing, or older with fewer records, both
// counts are shown and Y restores the catalogue from them.  With TMPDB and
// neither the catalogue nor the saved copies, only N is offered.
// The program's own temporary files of a copy (~KVnnnnn.TMP) are removed
// and named; lock files a kill left for KORVEL1, KORVEL2 and TMPDB go
// silently.  The whole look is made holding the catalogue's lock.  A TMPDB.IDX or KORVEL1.IDX without its
// data file (a removal stopped half-way) holds no record and is removed
// without a word.
//
// Esc answers N wherever N is offered.  A catalogue that another program
// has open is left alone entirely.
#pragma once

// At start-up (after the settings and the engine are up, with the main
// screen shown) and after the data directory changed: every offer above,
// then, when the catalogue was left open by a run that did not close it,
// the offer to build a new index file from the data file.
void startup_recovery();

// Before a repair or a re-order: the offers above.  True when nothing is
// left over afterwards; otherwise the user is told that the repair must
// wait, and false.
bool recovery_before_repair();
