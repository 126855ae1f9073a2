// utilities.h: the items of the " Database Utilities Zib " menu that this
// layer carries out ("Set new path for database" is the settings' own).
//
// Each item takes no arguments, tells the user what happened and returns to
// the menu with its own boxes hidden and the catalogue closed.  While a
// repair runs, the progress box and the do-not-interrupt box are shown.
// Before an item works on files that an earlier, interrupted run left
// behind (tmpdb, korvel1, korvel2), the recovery of maintenance/recovery.h
// is offered for them first, so no item ever overwrites the only copy of a
// record.
#pragma once

// "Reorder Tray": the tray prompt, the warning window, then the re-order.
void reorder_tray_item();
// "Create New Index file".
void new_index_file_item();
// The same without the offer for left-over files first (the start-up
// recovery has made it already); from_menu shows the menu again at the
// end, as the menu item does.
void new_index_file_run(bool from_menu);
// "Rebuild Data file": the rebuild warning, the copy, then a new index file.
void rebuild_data_file_item();
// "Create NEW database": the destroy warning and Ctrl-D, then an empty
// catalogue.
void create_database_item();
// "Destroy EXISTING database": the destroy warning and Ctrl-D, then both
// files deleted.
void destroy_database_item();
