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

#include "catalogue/leftovers.h"  // the names above
#include "engine/db_lock.h"

// data directory + "\" + name
std::string data_file_path(const char* name);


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

// The catalogue's lock (engine/db_lock.h) taken for the whole of a change
// of several steps (a repair, a re-order, creating or destroying it), so
// that no other program opens, makes or changes it between two of them.
// When another program has it, the error window says so ("Database in use
// by another program ..") and held() is false; so is it, after its one
// line, for a catalogue that is read-only (catalogue_read_only_said).
struct catalogue_hold {
  db_lock_scope lock;
  bool read_only = false;
  catalogue_hold();
  bool held() const { return lock.held && !read_only; }
};
