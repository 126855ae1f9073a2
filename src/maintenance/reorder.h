// reorder.h: re-numbering the diskettes of one tray 1, 2, 3 ... in the
// alphabetical order of their titles (letter case ignored), each disk's
// file records carried along to its new number.
//
// The tray's records are moved out of the catalogue into the temporary
// database TMPDB (phase 1), then added back with their new numbers (phase
// 2).  Before anything changes, byte copies of both catalogue files are
// saved as OLD_DB.DB and OLD_IDX.IDX (they stay after a successful run);
// any failure the run sees puts them back.
//
// Crash safety (a kill or a power cut at any moment):
//   - the catalogue is held open, and so locked, from before the copies
//     are taken to the end, so the copies are the catalogue as it is;
//   - TMPDB is created only after both copies are complete on the device,
//     and the catalogue is changed (its tray index "index1" made) only
//     after TMPDB exists;
//   - at the end the catalogue's tray index is dropped and the catalogue
//     closed, which writes it to the device, before TMPDB is removed.
// So whenever TMPDB.DB exists the saved copies hold the whole catalogue as
// it was before the run, and the start-up recovery (recovery.h) offers to
// put them back; once TMPDB is gone the catalogue is whole and re-ordered.
//
// Refused before anything changes, each with its message: a tray of more
// than 999 disks (the disk number has three places), a catalogue left open
// in the middle of changes by a run that did not close it (its indexes may
// not match its records: "Create New Index file" first), and a disk without
// room for the copies and the temporary database.
//
// Disks with equal titles keep their order in the catalogue's tray index.
// A disk number that is not a number is replaced like any other.  Two
// detail disks of the tray under one number cannot tell their file records
// apart: those records go with the first of them in title order, each
// exactly once.
#pragma once

// Re-orders the tray in the disktray field buffer (a non-empty text).
// Shows its progress, its result and every failure; returns when done,
// with the bottom window shown again.
void reorder_tray();
