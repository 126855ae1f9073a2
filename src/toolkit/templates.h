// The screen templates: every bar menu and fixed window of the program,
// built once at start-up and kept for the whole run.  Services show, fill
// and hide them.
#pragma once
#include "screen/menu.h"
#include "screen/window.h"

// Menus.
extern window* main_menu;
extern window* criteria_menu;      // "Item Selection Criteria"
extern window* reports_menu;
extern window* label_menu;         // "Print Label Menu"
extern window* utilities_menu;     // "Database Utilities"
extern window* printer_menu;       // "Printer Select"

// Fixed windows, in the order they are built.
extern window* bottom_window;          // 80 x 3 at (0, 22)
extern window* desktop_window;         // 80 x 21 at (0, 1)
extern window* progress_box;           // 41 x 8
extern window* interrupt_box;          // 24 x 4, "Do NOT Interrupt!"
extern window* criteria_window;        // 65 x 6, report selection criteria
extern window* rebuild_box;            // 55 x 12, rebuild warning
extern window* print_progress_window;  // 31 x 6
extern window* destroy_box;            // 40 x 10, destroy warning
extern window* catalog_info_window;    // 64 x 8, cataloguing information
extern window* file_header_window;     // 76 x 6, file list header
extern window* disk_info_window;       // 65 x 9, disk information
extern window* comments_window;        // 65 x 3
extern window* backup_label_window;    // 70 x 6

// The standard menu look, for the menus other subsystems build themselves.
extern const menu_colours standard_menu_colours;
extern frame_desc standard_menu_frame;
extern shadow_desc standard_menu_shadow;

// The progress box's separator on its row 4.
void progress_separator_show();
// Clears the progress box: its whole client area scrolled out to blanks,
// then the separator drawn again.
void progress_box_clear();

// Builds them all; ends the program with "\n\nNot enough memory\n" (255)
// when a window cannot be made.
void templates_build();

// Clears the file listing window blue on white and writes its column
// header and underline again (rows 1 and 2), as the detail pass and the
// browser's file view start.
void file_listing_header_show();
