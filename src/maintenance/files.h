// files.h: the files of the data directory as the database utilities see
// them -- the names they use there, sizes, the free space they need, and a
// copy that never leaves half a file.
//
// Names (each a DOS path in the data directory; the engine puts .DB and
// .IDX on the database names):
//   korvel      the catalogue
//   korvel1     the rebuilt copy of "Rebuild Data file"
//   korvel2     where "Create New Index file" builds the new index file
//   tmpdb       the tray re-order's temporary database
//   old_db.db   the re-order's saved copy of the data file
//   old_idx.idx the re-order's saved copy of the index file
// and the engine's unclean-close marker of the catalogue, KORVEL.OPN.
//
// Results: true / false, sizes in bytes or -1.  Only space_enough and
// copy_file_over show anything (on the status line, on failure).
#pragma once
#include <cstdint>
#include <string>

// data directory + "\" + name
std::string data_file_path(const char* name);

constexpr const char* rebuild_name = "korvel1";
constexpr const char* index_build_name = "korvel2";
constexpr const char* reorder_name = "tmpdb";
constexpr const char* saved_data_name = "old_db.db";
constexpr const char* saved_index_name = "old_idx.idx";

// A database's file names (path + ".DB", ".IDX", ".OPN").
std::string data_file_of(const std::string& database);
std::string index_file_of(const std::string& database);
std::string marker_file_of(const std::string& database);

bool file_exists(const std::string& path);
// The size of a file, -1 when it cannot be opened.
int64_t file_size(const std::string& path);
// The size of both files of a database (a missing file counts 0).
int64_t database_size(const std::string& database);

// Copies a file over another (made, or replaced whole) with the program's
// file copy, without the overwrite question: the target is either the old
// file or the whole copy, written through, at every moment.  True when
// done; a failure has been shown (the copy's own messages, or "Error in
// write file TARGET").
bool copy_file_over(const std::string& source, const std::string& target);

// Whether the data directory's drive has `bytes` free.  When it has not:
// the bell, "Not enough disk space available .. Press any key", a key,
// and false.  A drive that cannot tell its free space counts as enough.
bool space_enough(int64_t bytes);
