// menu_items.h: the items of the Reports Menu and of the Print Label
// Menu, as the main menu's dispatch hands them over.
//
// A report item, and a label run by date or tray, checks the catalogue
// (offering to create a missing one; when there is none, a beep and back to
// the menu), opens it (a failure has shown its message), asks its
// selection prompts (Esc ends the item), prints and closes the catalogue
// again, whatever happened in between.  Every item ends its print job.
#pragma once

// Reports Menu items 0 to 6: Diskette Detail Listing, Tray Index Summary,
// Filename, Category, Subject and Title Index Listing/search, Duplicate
// Files Listing (no prompt: files of one name and size on two or more
// diskettes).
void report_menu_item(int item);
// Print Label Menu items 0 to 4: labels by DATE, by TRAY, Backup Diskette
// Labels, Print Label Alignment, Free-Form Labels.
void label_menu_item(int item);
