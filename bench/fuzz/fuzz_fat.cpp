// libFuzzer harness over the FAT reader: each input is a disk image,
// mounted and walked through the reader's own functions (see fat_run.h).
// The image lives in a memory file, named through /proc/self/fd.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fat_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    int fd = memfd_create("fuzz-image", 0);
    if (fd < 0) std::abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  std::string fault = fat_run(path, data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz_fat: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
