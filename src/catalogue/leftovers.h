// leftovers.h: the copies of the catalogue that an interrupted repair or
// re-order leaves beside it, and the rule that keeps a program from
// creating or changing the catalogue while one of them may hold its
// records.
//
// Names, in the catalogue's directory (the engine puts .DB and .IDX on the
// database names):
//   korvel1      the copy made by "Rebuild Data file" (renamed over the
//                catalogue at its end)
//   korvel2      where "Create New Index file" builds the new index file
//   tmpdb        the tray re-order's temporary database
//   old_db.db    the re-order's saved copy of the data file
//   old_idx.idx  the re-order's saved copy of the index file
//
// The rule: while KORVEL1 or TMPDB exists, or KORVEL2.IDX alone (a new
// index file built for the data file as it was, still to be put in place),
// or the catalogue's data file is missing while a saved copy exists, no
// program creates the catalogue or
// adds to it; each tells the user what it found (with the record counts)
// and to start korvel, whose start-up recovery deals with the files.
// Reading the catalogue (dump, check, export, Thumb thru) stays allowed.
// The rule is for the catalogue only: a database of another name is not
// held back by these files.
#pragma once
#include <string>

constexpr const char* rebuild_name = "korvel1";
constexpr const char* index_build_name = "korvel2";
constexpr const char* reorder_name = "tmpdb";
constexpr const char* saved_data_name = "old_db.db";
constexpr const char* saved_index_name = "old_idx.idx";

// The directory part of a DOS path, ending in '\' or ':' ("" for a bare
// name).
std::string catalogue_directory(const std::string& path);

// The number of records of a database at a DOS path (its Physical Index
// walked), -1 when it cannot be opened or read.  Opening it rolls back a
// journal it was left with, as every open does.
long database_records(const std::string& path);

// "(N records)", or "(unreadable)" for -1.
std::string records_text(long count);

// What stands in the way of creating or changing the catalogue at `path`
// (a DOS path without extension), as one message naming each copy found
// and what it holds; "" when nothing does.  The caller holds the
// catalogue's lock, so no repair can start or end while it looks.
std::string catalogue_leftover_refusal(const std::string& path);
