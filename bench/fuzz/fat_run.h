// One run of the FAT fuzz harness (fuzz_fat.cpp), shared with the test
// that replays the inputs it once failed on (tests/drives/).
//
// The input is a disk image.  It is written to the file at `image_path`,
// mounted with the reader's own functions as the file services use them,
// its free space taken, and its directory tree walked from the root (at
// most 8 levels and 4096 entries, skipping "." and ".."): each entry is
// resolved by its path and each file read whole.  A device error is a
// normal answer; a file read whose length differs from its entry's size is
// a fault, and so is a crash, a hang or a sanitizer report.  fat_run
// returns "" or what went wrong.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat.h"

namespace fat_fuzz {

inline std::string walk(fat_volume& v, uint32_t cluster, std::vector<std::string>& path, int& budget) {
  std::vector<fat_entry> entries;
  if (fat_read_dir(v, cluster, entries) != 0) return "";
  for (const fat_entry& e : entries) {
    if (--budget < 0) return "";
    if (e.entry.name == "." || e.entry.name == ".." || (e.entry.attributes & 0x08)) continue;
    path.push_back(e.entry.name);
    fat_entry found;
    int rc = fat_resolve(v, path, found);
    if (rc == 0 && (found.entry.attributes & 0x10)) {
      if (path.size() < 8) {
        std::string fault = walk(v, found.cluster, path, budget);
        if (!fault.empty()) return fault;
      }
    } else if (rc == 0) {
      std::vector<uint8_t> bytes;
      if (fat_read_file(v, found, bytes) == 0 && bytes.size() != found.entry.size)
        return "a file read gave " + std::to_string(bytes.size()) + " bytes for a size of " +
               std::to_string(found.entry.size);
    }
    path.pop_back();
  }
  return "";
}

}  // namespace fat_fuzz

inline std::string fat_run(const std::string& image_path, const uint8_t* data, size_t size) {
  int fd = open(image_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot write " + image_path;
  bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (!written) return "cannot write " + image_path;
  fat_volume v;
  if (fat_mount(image_path, v) != 0) return "";
  (void)fat_free_bytes(v);
  std::vector<std::string> path;
  int budget = 4096;
  return fat_fuzz::walk(v, 0, path, budget);
}
