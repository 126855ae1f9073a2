// files.h: the files of the data directory as the database utilities see
// them -- the names they use there, sizes, free space, and the two steps
// that make a change survive a crash: a file written through to the
// device, and a quiet copy that is.
//
// Names (each a DOS path in the data directory; the engine puts .DB and
// .IDX on the database names):
//   korvel      the catalogue
//   korvel1     the rebuilt copy of "Rebuild Data file"
//   korvel2     where "Create New Index file" builds the new index file
//   tmpdb       the tray re-order's temporary database
//   old_db.db   the re-order's saved copy of the data file
//   old_idx.idx the re-order's saved copy of the index file
//
// Results: true / false, sizes in bytes or -1.  Nothing here shows
// anything except space_enough, which refuses with the status line.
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

// A database's two file names (path + ".DB", path + ".IDX").
std::string data_file_of(const std::string& database);
std::string index_file_of(const std::string& database);

bool file_exists(const std::string& path);
// The size of a file, -1 when it cannot be opened.
int64_t file_size(const std::string& path);
// The size of both files of a database (a missing file counts 0).
int64_t database_size(const std::string& database);

// Writes a closed file's data through to the device (fsync), so that it
// is on the disk before the step that relies on it.  True when done.
bool file_commit(const std::string& path);
// Both files of a closed database (a missing index file is no failure).
bool database_commit(const std::string& database);

// A byte copy of one file onto another (created or emptied), written
// through to the device.  On failure the partial target is deleted.  No
// question and no message.
bool file_copy_quiet(const std::string& source, const std::string& target);

// Whether the data directory's drive has `bytes` free.  When it has not:
// the bell, "Not enough disk space available .. Press any key", a key,
// and false.  A drive that cannot tell its free space counts as enough.
bool space_enough(int64_t bytes);
