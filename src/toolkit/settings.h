// The data directory, the catalogue path, the current printer and the
// settings file korvl.ini that keeps them between runs.
#pragma once
#include <cstdint>
#include <string>

// What start-up finds and the settings check uses.
extern uint16_t start_drive;             // 1 = A:
extern uint16_t current_drive_at_start;  // 1 = A:, read after the templates are built
extern uint16_t logical_drive_count;

extern std::string start_directory;   // e.g. "C:" or "C:\APPS", no trailing '\'
extern std::string data_directory;    // no trailing '\'
extern std::string catalogue_path;    // data directory + "\korvel"
extern int16_t current_printer;       // 0 Epson, 1 Brother, 2 Tandy, 3 Toshiba
extern std::string printer_name;      // name of the current printer

void settings_load();
// For work from the command line: the start directory, korvl.ini and the
// data directory it names, as settings_load finds them, but nothing is
// shown or written; without a usable korvl.ini the data directory is the
// start directory.  False (errno set) when the current directory cannot be
// found.
bool settings_load_quiet();
// Rewrites korvl.ini when its content would change; false (after telling
// the user) when it cannot be written, the values staying in memory.
bool settings_save();
void printer_select(int n);
void path_change();
int16_t path_dialog();
int16_t make_path(const std::string& path);
void data_path_show();
// Today's date as MM/DD/YY.
std::string today_mmddyy();
