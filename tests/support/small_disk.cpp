// A tmpfs of a given size for a test (see small_disk.h).
#include "support/small_disk.h"

#include <sys/mount.h>

#include <string>

small_disk::small_disk(uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool small_disk::make_read_only() {
  return mounted && ::mount(nullptr, dir.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Detached, so that a file still open in the test does not keep it.
small_disk::~small_disk() {
  if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
}
