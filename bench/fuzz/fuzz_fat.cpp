// libFuzzer harness over the FAT reader: the input is a disk image, read
// through the reader's own functions as the file services use them.
//
// The image goes into a memory file named by /proc/self/fd; the harness
// mounts it, takes the free space, and walks the directory tree from the
// root (at most 8 levels, skipping "." and ".."), resolving each entry by
// its path and reading every file.  A device error is a normal answer; a
// crash, hang or sanitizer report is a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fat.h"

namespace {

int memory_fd = -1;
std::string image_path;

void walk(fat_volume& v, uint32_t cluster, std::vector<std::string>& path, int& budget) {
  std::vector<fat_entry> entries;
  if (fat_read_dir(v, cluster, entries) != 0) return;
  for (const fat_entry& e : entries) {
    if (--budget < 0) return;
    if (e.entry.name == "." || e.entry.name == ".." || (e.entry.attributes & 0x08)) continue;
    path.push_back(e.entry.name);
    fat_entry found;
    int rc = fat_resolve(v, path, found);
    if (rc == 0 && (found.entry.attributes & 0x10)) {
      if (path.size() < 8) walk(v, found.cluster, path, budget);
    } else if (rc == 0) {
      std::vector<uint8_t> bytes;
      if (fat_read_file(v, found, bytes) == 0 && bytes.size() != found.entry.size) std::abort();
    }
    path.pop_back();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (memory_fd < 0) {
    memory_fd = memfd_create("fuzz-image", 0);
    if (memory_fd < 0) std::abort();
    image_path = "/proc/self/fd/" + std::to_string(memory_fd);
  }
  if (ftruncate(memory_fd, 0) != 0 || pwrite(memory_fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  fat_volume v;
  if (fat_mount(image_path, v) != 0) return 0;
  (void)fat_free_bytes(v);
  std::vector<std::string> path;
  int budget = 4096;
  walk(v, 0, path, budget);
  return 0;
}
