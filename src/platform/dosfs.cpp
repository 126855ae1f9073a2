// The DOS file services: handles, files and directories on the drive map.
//
// A host-directory drive passes each call on to the host file, resolving
// every path component without regard to case (hostfs.h).  A diskette
// drive (an image or a block device) is read through our FAT reader; the
// image is opened afresh at every call, so a replaced image file is a
// changed diskette, and a file opened on it is read whole into its handle.
// Anything that would write to a diskette is a "write protect" device error
// and then fails with access denied: diskettes are only ever read.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dosfs.h"
#include "platform/dosfs_fault.h"
#include "platform/dosfs_handles.h"
#include "platform/drives_access.h"
#include "platform/hostfs.h"

namespace {

constexpr int first_handle = 5;   // 0-4 are the standard handles under DOS
constexpr int handle_limit = 40;  // handles 5 .. 44

struct open_file {
  bool used = false;
  int fd = -1;                    // host file
  // Of a host file: as opened, or as renamed since; empty once the file
  // has no name (deleted, or replaced by a rename while open).
  std::string host_path;
  bool created = false;           // made by this handle: its directory entry is new
  bool image = false;             // a file read whole from a diskette
  std::vector<uint8_t> data;
  // The file position, of host files too: reads and writes go to the host
  // at this offset (pread/pwrite), so a seek costs no system call; the
  // index file's buffer pool seeks before every block it moves.
  int64_t position = 0;
  int mode = 0;
  int drive = 0;
  uint16_t date = 0, time = 0;    // of a diskette file
};

// Never destroyed: the engine's exit routine closes its files after
// static destructors have started to run.
std::vector<open_file>& files() {
  static auto* table = new std::vector<open_file>(handle_limit);
  return *table;
}

open_file* handle_file(int handle) {
  int i = handle - first_handle;
  if (i < 0 || i >= handle_limit || !files()[i].used) return nullptr;
  return &files()[i];
}

int new_handle() {
  for (int i = 0; i < handle_limit; ++i)
    if (!files()[i].used) return i;
  return -1;
}

int fail(int error) {
  access_set_error(error);
  return -1;
}

// Result of a call that ran under access_run.
int finish(int rc) {
  access_set_error(rc);
  return rc == 0 ? 0 : -1;
}

// Host errno -> DOS error or device error.  A device error keeps the
// host's text for the critical-error handler (dos_critical_reason).
int host_error(int e, bool writing) {
  access_note_reason(e == EROFS || e == EIO ? e : 0);
  switch (e) {
    case ENOENT: return dos_err_file_not_found;
    case ENOTDIR: return dos_err_path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY: return dos_err_access_denied;
    case EMFILE:
    case ENFILE: return dos_err_too_many_open;
    case EROFS: return access_device + device_write_protect;
    case EIO: return access_device + (writing ? device_write_fault : device_data_error);
    case ENOSPC:
    case EDQUOT: return dos_err_access_denied;
    case ENAMETOOLONG: return dos_err_path_not_found;
    default: return dos_err_access_denied;
  }
}

// Characters DOS does not allow in a name the program creates.
bool valid_new_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || std::strchr("*?\"<>|:\\/", c)) return false;
  return true;
}

std::string join(const std::string& dir, const std::string& name) {
  return (dir == "/" ? "" : dir) + "/" + name;
}

// The drive of a path, or a DOS error in error.
int path_drive(const char* path, int& error) {
  dos_path parsed;
  if (dos_path_parse(path, parsed, error) != 0) return -1;
  return parsed.drive;
}

// The parent of a located path resolved on the host, and the name of its
// last component: for creating files and directories.
int host_parent(const access_target& t, std::string& parent, std::string& name) {
  if (t.path.parts.empty()) return dos_err_path_not_found;
  std::vector<std::string> up(t.path.parts.begin(), t.path.parts.end() - 1);
  int error = 0;
  if (hostfs_resolve(t.root, up, parent, nullptr, error) != 0) return error == dos_err_file_not_found ? dos_err_path_not_found : error;
  struct stat st;
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos_err_path_not_found;
  name = t.path.parts.back();
  return 0;
}

// An existing host file or directory for a located path.
int host_existing(const access_target& t, std::string& host, struct stat& st) {
  int error = 0;
  if (hostfs_resolve(t.root, t.path.parts, host, nullptr, error) != 0) return error;
  if (stat(host.c_str(), &st) != 0) return host_error(errno, false);
  return 0;
}

int image_entry(const access_target& t, fat_volume& volume, fat_entry& entry) {
  int rc = access_mount(t, volume);
  if (rc != 0) return rc;
  return fat_resolve(volume, t.path.parts, entry);
}

bool same_parts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (strcasecmp(a[i].c_str(), b[i].c_str()) != 0) return false;
  return true;
}

// 0 when the host may write to a path; else the write-protect device
// error for a read-only file system, access denied for anything else.
int host_writable(const char* host) {
  if (access(host, W_OK) == 0) return 0;
  return errno == EROFS ? access_device + device_write_protect : dos_err_access_denied;
}

// The directory of a host path, flushed to its device: a name made or
// changed in it then survives a power cut.
void sync_host_directory(const std::string& host_path) {
  // A file in the root (or a name without a slash, which host paths never
  // are) has the root as its directory.
  std::size_t slash = host_path.rfind('/');
  const std::string dir =
      slash == std::string::npos || slash == 0 ? std::string("/") : host_path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// ---- Drives and directories -------------------------------------------

int dos_get_drive() { return drives_current(); }

int dos_set_drive(int drive) {
  if (drives_mapped(drive)) drives_set_current(drive);
  return drives_count();
}

int dos_logical_drives() { return drives_count(); }

int dos_get_cwd(int drive, std::string& dir) {
  int d = drive == 0 ? drives_current() : drive - 1;
  drive_source* source = drives_source(d);
  if (!source || !source->mapped) return fail(dos_err_bad_drive);
  dir.clear();
  for (std::size_t i = 0; i < source->cwd.size(); ++i) {
    if (i) dir += '\\';
    dir += source->cwd[i];
  }
  access_set_error(0);
  return 0;
}

int dos_chdir(const char* path) {
  int error = 0;
  int drive = path_drive(path, error);
  if (drive < 0) return fail(error);
  std::vector<std::string> names;
  int rc = access_run(drive, false, [&]() {
    access_target t;
    int r = access_locate(path, t);
    if (r != 0) return r;
    names.clear();
    if (t.kind == drive_kind::host_dir) {
      std::string host;
      int e = 0;
      if (hostfs_resolve(t.root, t.path.parts, host, &names, e) != 0) return dos_err_path_not_found;
      struct stat st;
      if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos_err_path_not_found;
      return 0;
    }
    fat_volume volume;
    fat_entry entry;
    r = image_entry(t, volume, entry);
    if (r >= access_device) return r;
    if (r != 0 || !(entry.entry.attributes & dos_attr_directory)) return dos_err_path_not_found;
    // The DOS names of the components, as the directories give them.
    uint32_t cluster = 0;
    for (const std::string& part : t.path.parts) {
      std::vector<std::string> one{part};
      std::vector<fat_entry> listing;
      int rr = fat_read_dir(volume, cluster, listing);
      if (rr != 0) return rr;
      for (const fat_entry& e : listing)
        if (strcasecmp(e.entry.name.c_str(), part.c_str()) == 0 && (e.entry.attributes & dos_attr_directory)) {
          names.push_back(e.entry.name);
          cluster = e.cluster;
          break;
        }
    }
    return 0;
  });
  if (rc != 0) return finish(rc);
  drives_source(drive)->cwd = names;
  return finish(0);
}

// The usual shape of a call on one path: the path's drive, the device-error
// retry loop of that drive (writing: whether the call writes), the target
// located, then fn(target) gives 0, a DOS error or access_device + code.
template <typename Fn>
int path_call(const char* path, bool writing, Fn fn) {
  int error = 0;
  int drive = path_drive(path, error);
  if (drive < 0) return fail(error);
  return finish(access_run(drive, writing, [&]() {
    access_target t;
    int r = access_locate(path, t);
    return r != 0 ? r : fn(t);
  }));
}

int dos_mkdir(const char* path) {
  return path_call(path, true, [&](access_target& t) {
    if (t.kind == drive_kind::image) return access_device + device_write_protect;
    std::string parent, name;
    int r = host_parent(t, parent, name);
    if (r != 0) return r;
    if (!valid_new_name(name)) return dos_err_path_not_found;
    std::string existing, dos_name;
    int e = 0;
    if (hostfs_lookup(parent, name, existing, dos_name, e) == 0) return dos_err_access_denied;
    if (mkdir(join(parent, name).c_str(), 0777) != 0) return host_error(errno, true);
    return 0;
  });
}

int dos_rmdir(const char* path) {
  return path_call(path, true, [&](access_target& t) {
    if (t.kind == drive_kind::image) return access_device + device_write_protect;
    if (t.path.parts.empty()) return dos_err_current_directory;
    std::string host;
    std::vector<std::string> names;
    int e = 0;
    if (hostfs_resolve(t.root, t.path.parts, host, &names, e) != 0) return dos_err_path_not_found;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos_err_path_not_found;
    if (same_parts(names, drives_source(t.path.drive)->cwd)) return dos_err_current_directory;
    if (rmdir(host.c_str()) != 0) return host_error(errno, true);
    return 0;
  });
}

int64_t dos_free_space(int drive) {
  int d = drive == 0 ? drives_current() : drive - 1;
  if (!drives_mapped(d)) {
    access_set_error(dos_err_bad_drive);
    return -1;
  }
  int64_t bytes = -1;
  int rc = access_run(d, false, [&]() {
    access_target t;
    int r = access_locate_drive(d, t);
    if (r != 0) return r;
    if (t.kind == drive_kind::host_dir) {
      struct statvfs sv;
      if (statvfs(t.root.c_str(), &sv) != 0) return host_error(errno, false);
      bytes = static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
      return 0;
    }
    fat_volume volume;
    r = access_mount(t, volume);
    if (r != 0) return r;
    bytes = static_cast<int64_t>(fat_free_bytes(volume));
    return 0;
  });
  if (rc != 0) {
    access_set_error(rc);
    return -1;
  }
  access_set_error(0);
  // DOS reports free space as a 32-bit count of bytes.
  if (bytes > 0x7FFFFFFF) bytes = 0x7FFFFFFF;
  return bytes;
}

// ---- Files ---------------------------------------------------------------

int dos_open(const char* path, int mode) {
  mode &= 7;
  if (mode > 2) return fail(dos_err_bad_access_code);
  int error = 0;
  int drive = path_drive(path, error);
  if (drive < 0) return fail(error);
  int slot = new_handle();
  if (slot < 0) return fail(dos_err_too_many_open);
  open_file file;
  file.mode = mode;
  file.drive = drive;
  int rc = access_run(drive, mode != 0, [&]() {
    access_target t;
    int r = access_locate(path, t);
    if (r != 0) return r;
    if (t.kind == drive_kind::host_dir) {
      std::string host;
      struct stat st;
      r = host_existing(t, host, st);
      if (r != 0) return r;
      if (!S_ISREG(st.st_mode)) return dos_err_access_denied;
      int flags = (mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
      int fd = open(host.c_str(), flags);
      if (fd < 0) return host_error(errno, mode != 0);
      file.fd = fd;
      file.host_path = host;
      return 0;
    }
    if (mode != 0) return access_device + device_write_protect;
    fat_volume volume;
    fat_entry entry;
    r = image_entry(t, volume, entry);
    if (r != 0) return r;
    if (entry.entry.attributes & (dos_attr_directory | dos_attr_volume)) return dos_err_access_denied;
    r = fat_read_file(volume, entry, file.data);
    if (r != 0) return r;
    file.image = true;
    file.date = entry.entry.date;
    file.time = entry.entry.time;
    return 0;
  });
  if (rc != 0) return fail(rc);
  file.used = true;
  files()[slot] = std::move(file);
  access_set_error(0);
  return slot + first_handle;
}

namespace {

// Creates a file on a host drive and opens it for reading and writing: an
// existing one is truncated, or, when must_be_new, refused with error 80.
int create_file(const char* path, int attributes, bool must_be_new) {
  dos_fault_change();
  if (attributes & (dos_attr_volume | dos_attr_directory)) return fail(dos_err_access_denied);
  int error = 0;
  int drive = path_drive(path, error);
  if (drive < 0) return fail(error);
  int slot = new_handle();
  if (slot < 0) return fail(dos_err_too_many_open);
  int fd = -1;
  std::string host;
  int rc = access_run(drive, true, [&]() {
    access_target t;
    int r = access_locate(path, t);
    if (r != 0) return r;
    if (t.kind == drive_kind::image) return access_device + device_write_protect;
    std::string parent, name;
    r = host_parent(t, parent, name);
    if (r != 0) return r;
    if (!valid_new_name(name)) return dos_err_path_not_found;
    std::string existing, dos_name;
    int e = 0;
    host = join(parent, name);
    if (hostfs_lookup(parent, name, existing, dos_name, e) == 0) {
      if (must_be_new) return dos_err_file_exists;
      host = join(parent, existing);
      struct stat st;
      if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return dos_err_access_denied;
      r = host_writable(host.c_str());
      if (r != 0) return r;
    }
    mode_t perm = (attributes & dos_attr_readonly) ? 0444 : 0666;
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (must_be_new ? O_EXCL : O_TRUNC);
    fd = open(host.c_str(), flags, perm);
    if (fd < 0) return must_be_new && errno == EEXIST ? 80 : host_error(errno, true);
    dos_fault_log_create(host);
    return 0;
  });
  if (rc != 0) return fail(rc);
  open_file file;
  file.used = true;
  file.fd = fd;
  file.host_path = host;
  file.created = true;
  file.mode = 2;
  file.drive = drive;
  files()[slot] = std::move(file);
  access_set_error(0);
  return slot + first_handle;
}

}  // namespace

int dos_create(const char* path, int attributes) { return create_file(path, attributes, false); }

int dos_create_new(const char* path, int attributes) { return create_file(path, attributes, true); }

int32_t dos_read(int handle, void* buffer, int32_t count) {
  open_file* f = handle_file(handle);
  if (!f) return fail(dos_err_bad_handle);
  if (f->mode == 1) return fail(dos_err_access_denied);
  if (count <= 0) {
    access_set_error(0);
    return 0;
  }
  if (f->image) {
    int64_t size = static_cast<int64_t>(f->data.size());
    int64_t n = f->position >= size ? 0 : std::min<int64_t>(count, size - f->position);
    if (n > 0) std::memcpy(buffer, f->data.data() + f->position, static_cast<std::size_t>(n));
    f->position += n;
    access_set_error(0);
    return static_cast<int32_t>(n);
  }
  char* out = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = pread(f->fd, out + done, static_cast<std::size_t>(count - done),
                      static_cast<off_t>(f->position));
    if (n > 0) {
      done += static_cast<int32_t>(n);
      f->position += n;
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    int rc = host_error(errno, false);
    if (rc >= access_device) {
      if (dos_critical_error(rc - access_device, f->drive, false) == 1) continue;
      // Ignored: the read returns what it has.
      access_set_error(access_failure_error(rc - access_device, f->drive));
      return done;
    }
    if (done > 0) break;
    return fail(rc);
  }
  access_set_error(0);
  return done;
}

int32_t dos_write(int handle, const void* buffer, int32_t count) {
  open_file* f = handle_file(handle);
  if (!f) return fail(dos_err_bad_handle);
  if (f->mode == 0 || f->image) return fail(dos_err_access_denied);
  // A zero-length write does nothing here; DOS would cut the file at the
  // current position, which would lose data of a caller that writes an
  // empty record.
  if (count <= 0) {
    access_set_error(0);
    return 0;
  }
  const int fault = dos_fault_write(f->fd, f->position, count);  // a test's full disk or bad device
  if (fault == ENOSPC) {
    access_set_error(0);
    errno = ENOSPC;  // what the host leaves when it refuses a write for room
    return 0;
  }
  const char* in = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = fault != 0 ? (errno = fault, -1)
                           : pwrite(f->fd, in + done, static_cast<std::size_t>(count - done),
                                    static_cast<off_t>(f->position));
    if (n > 0) {
      dos_fault_log_write(f->host_path, f->position, in + done, n);
      done += static_cast<int32_t>(n);
      f->position += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;  // disk full: a short count
    int rc = n < 0 ? host_error(errno, true) : access_device + device_write_fault;
    if (rc >= access_device) {
      if (dos_critical_error(rc - access_device, f->drive, true) == 1) continue;
      access_set_error(access_failure_error(rc - access_device, f->drive));
      return done > 0 ? done : -1;
    }
    if (done > 0) break;
    return fail(rc);
  }
  access_set_error(0);
  return done;
}

int32_t dos_seek(int handle, int32_t offset, int whence) {
  open_file* f = handle_file(handle);
  if (!f) return fail(dos_err_bad_handle);
  if (whence < 0 || whence > 2) return fail(dos_err_function);
  int64_t base = 0;
  if (whence == 1) {
    base = f->position;
  } else if (whence == 2) {
    if (f->image) {
      base = static_cast<int64_t>(f->data.size());
    } else {
      // The host offset itself is not used (reads and writes give their
      // own), so lseek serves only to learn the size, the cheapest way.
      off_t end = lseek(f->fd, 0, SEEK_END);
      if (end < 0) return fail(dos_err_seek);
      base = static_cast<int64_t>(end);
    }
  }
  int64_t pos = base + offset;
  if (pos < 0 || pos > 0x7FFFFFFF) return fail(dos_err_seek);
  f->position = pos;
  access_set_error(0);
  return static_cast<int32_t>(pos);
}

int dos_close(int handle) {
  open_file* f = handle_file(handle);
  if (!f) return fail(dos_err_bad_handle);
  dosfs_lock_forget(handle);
  if (f->fd >= 0) close(f->fd);
  *f = open_file{};
  access_set_error(0);
  return 0;
}

int dos_commit(int handle) {
  open_file* f = handle_file(handle);
  if (!f) return fail(dos_err_bad_handle);
  if (f->fd >= 0 && f->mode != 0) {
    dos_fault_commit();
    while (fdatasync(f->fd) != 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == EROFS) break;  // nothing to flush to
      if (dos_critical_error(10, f->drive, true) == 1) continue;
      return fail(dos_err_write_fault);
    }
    dos_fault_log_force(f->host_path);
    // A file this handle created exists on the device only once its
    // directory has been written too.
    if (f->created && !f->host_path.empty()) {
      sync_host_directory(f->host_path);
      f->created = false;
    }
  }
  access_set_error(0);
  return 0;
}

int dos_set_size(int handle, int32_t size) {
  dos_fault_change();
  open_file* f = handle_file(handle);
  if (!f) return fail(dos_err_bad_handle);
  if (f->mode == 0 || f->image) return fail(dos_err_access_denied);
  if (size < 0) return fail(dos_err_function);
  while (ftruncate(f->fd, static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    int rc = host_error(errno, true);
    if (rc >= access_device) {
      if (dos_critical_error(rc - access_device, f->drive, true) == 1) continue;
      return fail(access_failure_error(rc - access_device, f->drive));
    }
    return fail(rc);
  }
  dos_fault_log_size(f->host_path, size);
  access_set_error(0);
  return 0;
}

namespace {

// A host file that may be deleted, for a located path: host is its host
// path.  Diskettes are write-protected; a name with wildcards is refused
// where the caller asks (only literal names are deleted).
int deletable_host_file(const access_target& t, bool refuse_wildcards, std::string& host) {
  if (t.kind == drive_kind::image) return access_device + device_write_protect;
  if (t.path.parts.empty()) return dos_err_file_not_found;
  if (refuse_wildcards && t.path.parts.back().find_first_of("*?") != std::string::npos) return dos_err_file_not_found;
  struct stat st;
  int r = host_existing(t, host, st);
  if (r != 0) return r;
  if (!S_ISREG(st.st_mode)) return dos_err_access_denied;
  return host_writable(host.c_str());
}

}  // namespace

namespace {

// The open handles on a host file that has just lost its name: what they
// write goes to a file no one can see again (nor can the device log).
void unnamed(const std::string& host) {
  for (open_file& f : files())
    if (f.used && f.host_path == host) f.host_path.clear();
}

}  // namespace

int dos_delete(const char* path) {
  dos_fault_change();
  return path_call(path, true, [&](access_target& t) {
    std::string host;
    int r = deletable_host_file(t, true, host);
    if (r != 0) return r;
    if (unlink(host.c_str()) != 0) return host_error(errno, true);
    unnamed(host);
    dos_fault_log_delete(host);
    return 0;
  });
}

namespace {

// The usual shape of a call that gives an existing host file a new path
// on the same drive (rename, replace): both paths located under the
// drive's retry loop, the source an existing host file (a regular one
// where regular_only), the parent of the new path resolved and its name
// one DOS allows; then fn(host_from, st_from, parent, name) gives 0, a DOS
// error or access_device + code.
template <typename Fn>
int host_move_call(const char* from, const char* to, bool regular_only, Fn fn) {
  int error = 0;
  int drive = path_drive(from, error);
  if (drive < 0) return fail(error);
  int drive_to = path_drive(to, error);
  if (drive_to < 0) return fail(error);
  if (drive_to != drive) return fail(dos_err_not_same_device);
  return finish(access_run(drive, true, [&]() {
    access_target t, u;
    int r = access_locate(from, t);
    if (r != 0) return r;
    r = access_locate(to, u);
    if (r != 0) return r;
    if (t.kind == drive_kind::image) return access_device + device_write_protect;
    if (t.path.parts.empty()) return dos_err_access_denied;
    std::string host_from;
    struct stat st_from;
    r = host_existing(t, host_from, st_from);
    if (r != 0) return r;
    if (regular_only && !S_ISREG(st_from.st_mode)) return dos_err_access_denied;
    std::string parent, name;
    r = host_parent(u, parent, name);
    if (r != 0) return r;
    if (!valid_new_name(name)) return dos_err_path_not_found;
    return fn(host_from, st_from, parent, name);
  }));
}

// After a host rename from `from` to `to`: the open handles on the file
// (or, for a directory, on files under it) take the new path, and the
// device log hears of it.
void renamed(const std::string& from, const std::string& to) {
  if (from != to) unnamed(to);  // a file replaced by the rename
  for (open_file& f : files()) {
    if (!f.used || f.host_path.compare(0, from.size(), from) != 0) continue;
    if (f.host_path.size() == from.size() || f.host_path[from.size()] == '/')
      f.host_path = to + f.host_path.substr(from.size());
  }
  dos_fault_log_rename(from, to);
}

}  // namespace

int dos_rename(const char* from, const char* to) {
  dos_fault_change();
  return host_move_call(from, to, false, [&](const std::string& host_from, const struct stat& st_from,
                                             const std::string& parent, const std::string& name) {
    std::string existing, dos_name;
    int e = 0;
    if (hostfs_lookup(parent, name, existing, dos_name, e) == 0) {
      // Only the same file under another case of its name may be there.
      struct stat st_to;
      if (stat(join(parent, existing).c_str(), &st_to) != 0 || st_to.st_ino != st_from.st_ino ||
          st_to.st_dev != st_from.st_dev)
        return dos_err_access_denied;
    }
    const std::string host_to = join(parent, name);
    if (rename(host_from.c_str(), host_to.c_str()) != 0) return host_error(errno, true);
    renamed(host_from, host_to);
    return 0;
  });
}

int dos_access(const char* path, int mode) {
  return path_call(path, false, [&](access_target& t) {
    if (t.kind == drive_kind::host_dir) {
      std::string host;
      struct stat st;
      int r = host_existing(t, host, st);
      if (r != 0) return r;
      if ((mode & 2) && access(host.c_str(), W_OK) != 0) return dos_err_access_denied;
      if ((mode & 4) && access(host.c_str(), R_OK) != 0) return dos_err_access_denied;
      return 0;
    }
    fat_volume volume;
    fat_entry entry;
    int r = image_entry(t, volume, entry);
    if (r != 0) return r;
    if (mode & 2) return dos_err_access_denied;
    return 0;
  });
}

int dos_get_attributes(const char* path) {
  int attributes = 0;
  int rc = path_call(path, false, [&](access_target& t) {
    if (t.kind == drive_kind::host_dir) {
      std::string host;
      struct stat st;
      int r = host_existing(t, host, st);
      if (r != 0) return r;
      std::string host_name = t.path.parts.empty() ? std::string() : host.substr(host.rfind('/') + 1);
      attributes = hostfs_entry("", host_name, host, st).attributes;
      return 0;
    }
    fat_volume volume;
    fat_entry entry;
    int r = image_entry(t, volume, entry);
    if (r != 0) return r;
    attributes = entry.entry.attributes;
    return 0;
  });
  return rc == 0 ? attributes : -1;
}

int dos_get_file_time(int handle, uint16_t* date, uint16_t* time) {
  open_file* f = handle_file(handle);
  if (!f) return fail(dos_err_bad_handle);
  if (f->image) {
    *date = f->date;
    *time = f->time;
  } else {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return fail(dos_err_access_denied);
    hostfs_pack_time(st.st_mtime, date, time);
  }
  access_set_error(0);
  return 0;
}

int dos_set_file_time(int handle, uint16_t date, uint16_t time) {
  open_file* f = handle_file(handle);
  if (!f) return fail(dos_err_bad_handle);
  if (f->image) {
    dos_critical_error(0, f->drive, true);
    return fail(dos_err_access_denied);
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = hostfs_unpack_time(date, time);
  times[1].tv_nsec = 0;
  if (futimens(f->fd, times) != 0) return fail(dos_err_access_denied);
  access_set_error(0);
  return 0;
}

// ---- Date and time -------------------------------------------------------

void dos_get_date(int* year, int* month, int* day, int* weekday) {
  time_t now = std::time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  if (year) *year = tm.tm_year + 1900;
  if (month) *month = tm.tm_mon + 1;
  if (day) *day = tm.tm_mday;
  if (weekday) *weekday = tm.tm_wday;
}

void dos_get_time(int* hour, int* minute, int* second, int* hundredths) {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  time_t now = tv.tv_sec;
  struct tm tm {};
  localtime_r(&now, &tm);
  if (hour) *hour = tm.tm_hour;
  if (minute) *minute = tm.tm_min;
  if (second) *second = tm.tm_sec;
  if (hundredths) *hundredths = static_cast<int>(tv.tv_usec / 10000);
}

// ---- Host side of handles ---------------------------------------------------

int dosfs_host_file(int handle, int* fd, std::string* host_path) {
  open_file* f = handle_file(handle);
  if (!f) return -1;
  if (f->image || f->fd < 0) return 0;
  *fd = f->fd;
  *host_path = f->host_path;
  return 1;
}

// ---- Host paths ------------------------------------------------------------

std::string dos_host_path(const char* path) {
  access_target t;
  if (access_locate(path, t) != 0 || t.kind != drive_kind::host_dir) return "";
  std::string host;
  int error = 0;
  if (hostfs_resolve(t.root, t.path.parts, host, nullptr, error) != 0) return "";
  return host;
}

std::string dos_host_name(const char* path) {
  std::string host = dos_host_path(path);
  if (!host.empty()) return host;
  access_target t;
  if (!path || access_locate(path, t) != 0) return path ? path : "";
  if (t.kind != drive_kind::host_dir || t.path.parts.empty())
    return t.root.empty() ? std::string(path) : t.root + " (" + path + ")";
  std::vector<std::string> dir(t.path.parts.begin(), t.path.parts.end() - 1);
  int error = 0;
  if (hostfs_resolve(t.root, dir, host, nullptr, error) != 0) return path;
  return (host == "/" ? std::string() : host) + "/" + t.path.parts.back();
}

// ---- Copies that never leave half a file -----------------------------------

int dos_replace(const char* from, const char* to) {
  dos_fault_change();
  return host_move_call(from, to, true, [&](const std::string& host_from, const struct stat&,
                                            const std::string& parent, const std::string& name) {
    // An existing file keeps its host name, whatever case to is spelt in.
    std::string existing, dos_name;
    int e = 0;
    std::string host_to = join(parent, name);
    if (hostfs_lookup(parent, name, existing, dos_name, e) == 0) {
      host_to = join(parent, existing);
      struct stat st_to;
      if (stat(host_to.c_str(), &st_to) != 0 || !S_ISREG(st_to.st_mode)) return dos_err_access_denied;
    }
    if (rename(host_from.c_str(), host_to.c_str()) != 0) return host_error(errno, true);
    sync_host_directory(host_to);
    renamed(host_from, host_to);
    return 0;
  });
}

int dos_check_delete(const char* path) {
  return path_call(path, true, [&](access_target& t) {
    std::string host;
    int r = deletable_host_file(t, false, host);
    if (r != 0) return r;
    std::string dir = host.substr(0, host.rfind('/'));
    return host_writable(dir.empty() ? "/" : dir.c_str());
  });
}

bool dos_same_file(const char* a, const char* b) {
  access_target t, u;
  if (access_locate(a, t) != 0 || access_locate(b, u) != 0) return false;
  if (t.kind == drive_kind::host_dir && u.kind == drive_kind::host_dir) {
    std::string host_a, host_b;
    struct stat st_a, st_b;
    if (host_existing(t, host_a, st_a) != 0 || host_existing(u, host_b, st_b) != 0) return false;
    return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
  }
  return t.kind == u.kind && t.root == u.root && same_parts(t.path.parts, u.path.parts);
}

bool dos_is_open(const char* path) {
  access_target t;
  if (access_locate(path, t) != 0 || t.kind != drive_kind::host_dir) return false;
  std::string host;
  struct stat st;
  if (host_existing(t, host, st) != 0) return false;
  for (const open_file& f : files()) {
    struct stat open_st;
    if (f.used && f.fd >= 0 && fstat(f.fd, &open_st) == 0 && open_st.st_dev == st.st_dev &&
        open_st.st_ino == st.st_ino)
      return true;
  }
  return false;
}
