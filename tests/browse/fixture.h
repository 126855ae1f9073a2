// Fixtures of the browser's tests: catalogues written with korvel-db or
// made by cataloguing floppy images through the program, the program run
// headless on them, and what to look for on its screens.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalogue_tool.h"
#include "support/run_korvel.h"

// Field numbers of a catalogue record: support/catalogue_tool.h.

catalogue_record disk_record(const std::string& diskno, const std::string& tray,
                             const std::string& title, const std::string& category,
                             const std::string& subject, const std::string& rec_type,
                             const std::string& comment1 = "");
catalogue_record file_record(const std::string& diskno, const std::string& tray,
                             const std::string& name, const std::string& comment2 = "",
                             const std::string& type = "File");

// The catalogue most tests browse, in storage order (9 records):
//   disk 7/2 "Games disk"  GAMES     Arcade  detail, files CHESS.EXE, README.TXT
//   disk 8/2 "More games"  GAMES     Board   summary
//   disk 9/1 "Utilities"   UTIL      Tools   detail, files README.TXT, TOOLS (directory)
//   disk 10/1 "Util 2"     UTILITIES Tools   summary
//   disk 12/3 "Odd games"  GAMESX    Puzzle  summary
std::vector<catalogue_record> sample_records();
// Creates dir's catalogue from the schema and adds the records; fails the
// test when korvel-db does.
void make_catalogue(const temp_dir& dir, const std::vector<catalogue_record>& records);

// Runs Korvel headless in dir (drive C:) with the key script.
korvel_run run_browser(const temp_dir& dir, const std::string& keys,
                       std::vector<std::string> args = {});

// The 27 values of every record of dir's catalogue in storage order, and
// whether korvel-db check accepts its files (with the report on failure).
std::vector<catalogue_record> stored(const temp_dir& dir);
::testing::AssertionResult catalogue_sound(const temp_dir& dir);

// Key scripts.  From the main menu into a mode (Thumb thru, then the
// mode's hot letter), and out of the criteria menu to quit.
extern const char* const by_disk;      // "td"
extern const char* const by_category;  // "tc"
extern const char* const by_subject;   // "ts"
extern const char* const by_filename;  // "tf"
extern const char* const return_quit;  // "rq"
// The status line's message row and the screen rows of the disk
// information window's lines (window row 1 is screen row 5).
constexpr int status_row = 23;
inline int disk_row(int window_row) { return 4 + window_row; }
