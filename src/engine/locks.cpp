// The catalogue lock: the engine's side of the platform's file locks.
//
// A database belongs to the one program that has it open.  Its data
// file's handle holds the data file's lock for as long as the database is
// open, and a second handle on the index file holds that file's lock; the
// system drops both when the process ends, however it ends.  Every path
// that opens, creates, replaces, renames or deletes a database takes the
// data file's lock first, so a second program is refused at once (code
// 23), never kept waiting and never let in to write over the first.
// A database opened read-only holds shared locks instead: readers share
// the files, and a writer's exclusive lock and theirs exclude each other.
// Inside one program the same files under another name (another drive
// letter for the same directory, a link) are refused as the open database
// they are (code 3).
#include "engine/handles.h"
#include "platform/dosfs.h"

namespace {

// The engine code for a failed dos_lock.
int16_t lock_code() {
  switch (dos_error()) {
    case 33: return db_err_locked;
    case 32: return db_err_in_use;
    case 2: return db_err_not_found;
    default: return db_err_data_io;
  }
}

}  // namespace

bool lock_handle(int handle) {
  if (dos_lock(handle) == 0) return true;
  db_error = lock_code();
  return false;
}

bool lock_handle_shared(int handle) {
  if (dos_lock_shared(handle) == 0) return true;
  db_error = lock_code();
  return false;
}

namespace {

int lock_file_as(const std::string& path, bool (*take)(int)) {
  int handle = dos_open(path.c_str(), 0);
  if (handle < 0) return -1;
  if (take(handle)) return handle;
  dos_close(handle);
  return -2;
}

}  // namespace

int lock_file(const std::string& path) { return lock_file_as(path, lock_handle); }

int lock_file_shared(const std::string& path) { return lock_file_as(path, lock_handle_shared); }

void unlock_file(int16_t& handle) {
  if (handle >= 0) dos_close(handle);
  handle = -1;
}
