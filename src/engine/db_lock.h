// db_lock.h: the lock of a database as a whole, held across every step of
// a change that destroys, renames or replaces its files.
//
// The lock lives in a file of its own beside the database, NAME.LCK for
// NAME.DB / NAME.IDX, so that it outlasts the files it guards: while a
// program holds it, no other program can open, create, delete or rename
// the database, even in the moments when NAME.DB does not exist at all
// (a rebuild between destroying the catalogue and renaming its copy).
//
// Every engine call that opens, creates, destroys or renames a database
// takes this lock first and lets go of it when it is done (db_open and
// db_create at db_close), so every program that opens a database through
// the engine takes part.  A change made of several engine calls holds the
// lock itself around all of them:
//
//   db_lock_scope hold("C:\\DATA\\KORVEL", db_lock_mode::write);
//   if (!hold.held) { ... db_error 23: another program has it ... }
//   db_copy(...); db_destroy(...); db_rename(...);
//
// Invariants:
//   - A program holds at most one lock handle per database; takes inside
//     one program are counted, and the lock goes when the count is back
//     at 0.  Takes never wait: another program's lock is code 23 at once.
//   - write is an exclusive lock, read a shared one: readers share with
//     readers, and a writer keeps every other program out.  A read take
//     made while this program writes keeps the write lock.
//   - A directory where the lock file cannot be made (a folder the user
//     cannot write, a CD, a diskette image) gets no lock file: the
//     database's own file locks still keep a writer and the others apart.
//   - The last holder removes the lock file while it still holds it, so
//     none is left behind (a writer always is the last; a reader is when
//     it can take the lock for writing at once, no other program holding
//     it); a program that opened the file just before
//     sees that its path no longer names it and takes the lock again on
//     the new file.  A lock file left by a killed program is only an empty
//     file: the system dropped its lock with the program.
//   - The name is the database's normalised path, so another spelling of
//     the same path (case, "." and "..", a relative path) is the same lock.
#pragma once
#include <cstdint>
#include <string>

enum class db_lock_mode { read, write };

// Takes the lock of the database at a DOS path (the name with or without
// ".DB").  1; -1 with db_error 23 (another program holds it), 16 (no file
// name can be made of the path).
int16_t db_lock(const char* path, db_lock_mode mode);
// Gives one take back.  1; -1 (code 16) for a path this program does not
// hold.
int16_t db_unlock(const char* path);
// Whether this program holds the database's lock (in either mode).
bool db_lock_held(const char* path);

// One take for the life of the object.
struct db_lock_scope {
  bool held = false;
  db_lock_scope(const char* path, db_lock_mode mode);
  ~db_lock_scope();
  db_lock_scope(const db_lock_scope&) = delete;
  db_lock_scope& operator=(const db_lock_scope&) = delete;

 private:
  std::string path_;
};
