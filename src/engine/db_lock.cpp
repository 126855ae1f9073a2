// db_lock.cpp: the whole-database lock of a lock file beside the database
// (see db_lock.h), and the engine's side of taking it.
//
// Invariant: the table lists one entry per database this program holds,
// keyed by the normalised data path, with the lock file's handle (-1 when
// no lock file could be had), the count of takes and the mode held.
#include "engine/db_lock.h"

#include <string>
#include <vector>

#include "engine/handles.h"
#include "platform/dosfs.h"

namespace {

struct held_database {
  std::string data;
  int handle;
  int count;
  bool write;
};

// Never destroyed: databases are still closed by exit-time routines.
std::vector<held_database>& held() {
  static auto* table = new std::vector<held_database>;
  return *table;
}

held_database* find_held(const std::string& data) {
  for (held_database& h : held())
    if (h.data == data) return &h;
  return nullptr;
}

// The lock file's handle, or -1 when there is none to be had: opened when
// it exists (for reading only, when that is all the user may), made when
// it does not and may_make.
int open_lock_file(const std::string& path, bool may_make) {
  for (int attempt = 0; may_make && attempt < 3; ++attempt) {
    int handle = dos_open(path.c_str(), 2);
    if (handle >= 0) return handle;
    if (dos_error() != dos_err_file_not_found) break;
    handle = dos_create_new(path.c_str(), 0);
    if (handle >= 0) return handle;
    // Made by another program in between: open that one.
    if (dos_error() != dos_err_file_exists) break;
  }
  return dos_open(path.c_str(), 0);
}

}  // namespace

std::string lock_path_for(const std::string& data_path) {
  return data_path.substr(0, data_path.size() - 3) + ".LCK";
}

bool lock_database(const std::string& data, bool write) {
  if (held_database* h = find_held(data)) {
    if (write && !h->write && h->handle >= 0) {
      if (dos_lock(h->handle) != 0) {
        db_error = db_err_locked;
        return false;
      }
    }
    h->write = h->write || write;
    h->count++;
    return true;
  }
  const std::string path = lock_path_for(data);
  // Beside a data file that may not be written (a read-only folder, a
  // diskette image, whose write would ask the critical-error handler) no
  // lock file is made: one that is there already is still taken.
  const bool may_make = dos_access(data.c_str(), 0) != 0 || dos_access(data.c_str(), 2) == 0;
  // A file removed by its last holder between our open and our lock is
  // opened again (its path then names a new file, or none).
  for (int attempt = 0; attempt < 8; ++attempt) {
    int handle = open_lock_file(path, may_make);
    if (handle < 0) {
      held().push_back({data, -1, 1, write});
      return true;
    }
    if ((write ? dos_lock(handle) : dos_lock_shared(handle)) == 0) {
      held().push_back({data, handle, 1, write});
      return true;
    }
    int error = dos_error();
    dos_close(handle);
    if (error == dos_err_file_not_found) continue;
    db_error = error == dos_err_sharing ? db_err_in_use : db_err_locked;
    return false;
  }
  db_error = db_err_locked;
  return false;
}

void unlock_database(const std::string& data) {
  std::vector<held_database>& table = held();
  for (std::size_t i = 0; i < table.size(); ++i) {
    held_database& h = table[i];
    if (h.data != data) continue;
    if (--h.count > 0) return;
    if (h.handle >= 0) {
      // Removed while still held (see db_lock.h).  A reader removes it
      // only when it can take it for writing at once, that is when no
      // other program holds it: then it is its last holder, as a writer
      // is; else another reader still has it.
      if (h.write || dos_lock(h.handle) == 0) dos_delete(lock_path_for(data).c_str());
      dos_close(h.handle);
    }
    table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

int16_t db_lock(const char* path, db_lock_mode mode) {
  std::string data, index;
  if (!build_file_names(path, data, index)) return -1;
  if (!lock_database(data, mode == db_lock_mode::write)) return -1;
  return 1;
}

int16_t db_unlock(const char* path) {
  std::string data, index;
  if (!build_file_names(path, data, index)) return -1;
  if (!find_held(data)) return db_fail(db_err_filename);
  unlock_database(data);
  return 1;
}

bool db_lock_held(const char* path) {
  std::string data, index;
  return build_file_names(path, data, index) && find_held(data) != nullptr;
}

db_lock_scope::db_lock_scope(const char* path, db_lock_mode mode) : path_(path) {
  held = db_lock(path, mode) == 1;
}

db_lock_scope::~db_lock_scope() {
  if (held) db_unlock(path_.c_str());
}
