// file_copy.cpp: one file copied (or moved) through a temporary file in the
// target's directory that is renamed over the target once it is complete.
// See file_copy.h for the invariants.
#include "filemgr/file_copy.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "platform/dosfs.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "toolkit/status.h"

namespace {

constexpr int32_t chunk_bytes = 64 * 1024;
constexpr int error_exists = 80;

// The drive and directory part of a DOS path ("C:\DIR\" of "C:\DIR\A.TXT",
// "C:" of "C:A.TXT", "" of "A.TXT").
std::string directory_part(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos) return path.substr(0, cut + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return "";
}

// The number of the target's drive for dos_free_space (1 = A, 0 current).
int drive_number(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  }
  return 0;
}

constexpr const char* temporary_format = "~KV%05u.TMP";

}  // namespace

bool file_copy_temporary(const std::string& name) {
  if (name.size() != 12) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    const bool digit = c >= '0' && c <= '9';
    if (i >= 3 && i < 8 ? !digit : c != "~KV00000.TMP"[i]) return false;
  }
  return true;
}

namespace {

// A new temporary file in dir; its handle, or -1 with dos_error() set.
int create_temporary(const std::string& dir, std::string& name) {
  static unsigned counter = 0;
  for (int tries = 0; tries < 1000; ++tries) {
    char base[16];
    std::snprintf(base, sizeof base, temporary_format, counter++ % 100000);
    name = dir + base;
    int handle = dos_create_new(name.c_str(), 0);
    if (handle >= 0 || dos_error() != error_exists) return handle;
  }
  return -1;
}

// The file being written, removed again unless kept.
struct temporary_file {
  std::string name;
  int handle = -1;
  bool keep = false;
  ~temporary_file() {
    if (handle >= 0) dos_close(handle);
    if (!name.empty() && !keep) dos_delete(name.c_str());
  }
};

struct open_handle {
  int handle = -1;
  ~open_handle() {
    if (handle >= 0) dos_close(handle);
  }
};

// A failed read or write: "Error" at column 1 of row 22, and a key.
void copy_error() {
  status_show(" ");
  beep();
  screen_puts(1, 22, colour_black, colour_white, "Error");
  wait_key();
  status_show(" ");
}

}  // namespace

int16_t file_copy(const char* source, const char* target, int16_t mode) {
  const bool move = (mode & file_copy_move) != 0;
  const bool ask = (mode & file_copy_overwrite) == 0;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[chunk_bytes]);
  if (!buffer) return 8;
  if (dos_same_file(source, target)) return 5;

  // The source's size, against the free space of the target's drive.  A
  // size the 32-bit seek cannot give (over 2 GiB) skips the check: the
  // writes still stop at a full disk.
  open_handle probe{dos_open(source, 0)};
  if (probe.handle < 0) return static_cast<int16_t>(dos_error());
  int32_t size = dos_seek(probe.handle, 0, 2);
  dos_close(probe.handle);
  probe.handle = -1;
  int64_t free_bytes = dos_free_space(drive_number(target));
  if (size >= 0 && free_bytes >= 0 && size > free_bytes) {
    beep();
    status_wait("Not enough disk space available .. Press any key");
    return -1;
  }

  if (move && dos_check_delete(source) != 0) {
    beep();
    status_wait("Cannot MOVE this file: it cannot be deleted ... Press any key");
    return -1;
  }

  open_handle in{dos_open(source, 0)};
  if (in.handle < 0) return static_cast<int16_t>(dos_error());
  uint16_t date = 0, time = 0;
  dos_get_file_time(in.handle, &date, &time);

  temporary_file out;
  out.handle = create_temporary(directory_part(target), out.name);
  if (out.handle < 0) {
    out.name.clear();
    return static_cast<int16_t>(dos_error());
  }

  int attributes = dos_get_attributes(target);
  if (attributes >= 0) {
    if (attributes & (dos_attr_directory | dos_attr_volume)) return 5;
    if (ask) {
      beep();
      int16_t answer = status_ask("Target exists .... OVERWRITE? <Y/N> ..", {'Y', 'N'}, false);
      status_show(" ");
      if (answer == 'N') return -1;
    }
    if (dos_access(target, 2) != 0) return static_cast<int16_t>(dos_error());
  }

  for (;;) {
    int32_t got = dos_read(in.handle, buffer.get(), chunk_bytes);
    // A read that was cut short by an ignored device error sets the error.
    if (got < 0 || dos_error() != 0) {
      copy_error();
      return -1;
    }
    if (got == 0) break;
    if (dos_write(out.handle, buffer.get(), got) != got) {
      copy_error();
      return -1;
    }
  }
  if (dos_commit(out.handle) != 0) {
    copy_error();
    return -1;
  }
  dos_set_file_time(out.handle, date, time);
  dos_close(out.handle);
  out.handle = -1;
  dos_close(in.handle);
  in.handle = -1;

  if (dos_replace(out.name.c_str(), target) != 0) return static_cast<int16_t>(dos_error());
  out.keep = true;
  if (move) dos_delete(source);
  return 0;
}
