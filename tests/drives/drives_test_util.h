// Helpers for the drive tests: a scratch host directory that becomes C:,
// whole-file and DOS listing helpers.  Floppy images come from the shared
// maker, support/floppy.h (included here), which fixes every time on them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/floppy.h"

// A fresh directory under the system's temporary directory, removed at
// the end; the drive map is reset so that C: is this directory.
struct scratch_dir {
  std::string path;
  scratch_dir();
  ~scratch_dir();
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command and returns its exit status and, when out is given,
// its standard output.  The command runs with TZ=UTC, LC_ALL=C,
// MTOOLS_SKIP_CHECK=1 and a fixed SOURCE_DATE_EPOCH (1991-03-07 13:05:00),
// so that an mtools command in it never stamps the current time.  Make
// images with make_floppy of support/floppy.h, not with this.
int run_command(const std::string& command, std::string* out = nullptr);

// Writes a host file with the given contents.
void write_host_file(const std::string& path, const std::string& contents);
std::string read_host_file(const std::string& path);

// Reads a whole file through the DOS file services.
std::string dos_read_all(const std::string& dos_path);

// Everything find first / find next return for a file pattern and mask.
std::vector<struct dos_entry> dos_list(const std::string& file_pattern, int mask);
