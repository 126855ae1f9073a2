// saved_copies.h: the tray re-order's saved copies of the catalogue,
// OLD_DB.DB and OLD_IDX.IDX in the data directory, and putting them back.
//
// The copies are taken before the re-order changes anything and written
// through to the device before its temporary database is created, so that
// whenever TMPDB.DB exists the copies hold the whole catalogue as it was
// before that re-order.  They stay after a successful re-order.
#pragma once

// Both saved copies exist.
bool saved_copies_present();
// Copies the saved copies back over the catalogue's two files, without
// asking, each file replaced whole (when a copy fails, for want of room
// say, the saved copy itself is renamed over the file), and removes the
// catalogue's unclean-close marker.  True when both are back; otherwise false after
// the copy's message.  The catalogue must not be open.
bool saved_copies_restore();
