// Whole-file locks on open DOS handles: how one program keeps a file (a
// catalogue's data and index files) to itself against every other program.
//
// A lock is an exclusive (or, through dos_lock_shared, a shared) flock()
// on the handle's open file description, taken without waiting.  It lasts until the handle is closed and goes
// with the process, however the process ends, because the kernel drops it
// with the last descriptor.  flock() (rather than a POSIX record lock)
// because a record lock belongs to the process and would be dropped as
// soon as any other descriptor of the same file was closed.
//
// Invariants: the table below lists every handle that holds a lock, with
// the identity (device, inode) of its file; no two of its handles name one
// file.  Inside one process, a second handle on a file that a handle here
// already locks is refused without asking the kernel (error 32), so the
// two cannot be told apart from a second program (error 33).
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/dosfs.h"
#include "platform/dosfs_handles.h"
#include "platform/drives_access.h"

namespace {

struct held_lock {
  int handle;
  dev_t device;
  ino_t inode;
};

// Never destroyed: handles are still closed by exit-time routines.
std::vector<held_lock>& held() {
  static auto* table = new std::vector<held_lock>;
  return *table;
}

int fail(int error) {
  access_set_error(error);
  return -1;
}

}  // namespace

namespace {

int lock_as(int handle, int mode) {
  int fd = -1;
  std::string host_path;
  int kind = dosfs_host_file(handle, &fd, &host_path);
  if (kind < 0) return fail(dos_err_bad_handle);
  if (kind == 0) {
    // A file read whole from a diskette is a private copy: nothing to
    // share, nothing to lock.
    access_set_error(0);
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(dos_err_access_denied);
  for (const held_lock& h : held()) {
    if (h.handle == handle) {
      // Held already: the lock changes to the mode asked for (shared to
      // exclusive only when no other program shares it).
      while (flock(fd, mode | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return fail(dos_err_lock);
        break;
      }
      access_set_error(0);
      return 0;
    }
    if (h.device == st.st_dev && h.inode == st.st_ino) return fail(dos_err_sharing);
  }
  bool locked = true;
  while (flock(fd, mode | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return fail(dos_err_lock);
    // A file system that keeps no locks (ENOLCK, EINVAL, EOPNOTSUPP): the
    // file is used without one rather than not at all (this program still
    // knows its own handles).
    locked = false;
    break;
  }
  // The path may have been removed or given to another file between the
  // open and the lock (a program that deleted or replaced the database in
  // that moment): a lock on a file no longer there protects nothing.
  struct stat now;
  if (stat(host_path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    if (locked) flock(fd, LOCK_UN);
    return fail(dos_err_file_not_found);
  }
  held().push_back({handle, st.st_dev, st.st_ino});
  access_set_error(0);
  return 0;
}

}  // namespace

int dos_lock(int handle) { return lock_as(handle, LOCK_EX); }

int dos_lock_shared(int handle) { return lock_as(handle, LOCK_SH); }

uint64_t dos_file_id(int handle) {
  int fd = -1;
  std::string host_path;
  struct stat st;
  if (dosfs_host_file(handle, &fd, &host_path) != 1 || fstat(fd, &st) != 0) return 0;
  uint64_t id = static_cast<uint64_t>(st.st_ino) ^ (static_cast<uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ull);
  return id ? id : 1;
}

void dosfs_lock_forget(int handle) {
  std::vector<held_lock>& table = held();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].handle == handle) {
      table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}
