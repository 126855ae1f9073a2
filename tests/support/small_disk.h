// A small file system for the tests of a full disk: a tmpfs of a given
// size mounted on a fresh directory, unmounted when the object goes.
// Mounting needs root; where it is refused, mounted is false (the test
// then skips).
//
//   small_disk disk(64 * 1024);
//   if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
//   write_file(disk.dir.file("BIG.DAT"), ...);
#pragma once
#include <cstdint>

#include "support/run_korvel.h"

struct small_disk {
  temp_dir dir;  // the mount point
  bool mounted = false;

  explicit small_disk(uint64_t bytes);
  // Mounts it again read-only (what a test wrote stays); false when refused.
  bool make_read_only();
  ~small_disk();
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;
};
