// Helpers for the drive tests: a scratch host directory that becomes C:,
// floppy images made with mkfs.fat and mtools, and running a command.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed at
// the end; the drive map is reset so that C: is this directory.
struct scratch_dir {
  std::string path;
  scratch_dir();
  ~scratch_dir();
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command with the mtools environment; returns its exit status
// and, when out is given, its standard output.
int run_command(const std::string& command, std::string* out = nullptr);

// Writes a host file with the given contents.
void write_host_file(const std::string& path, const std::string& contents);
std::string read_host_file(const std::string& path);

// Makes a FAT12 floppy image of size_kb kilobytes with mkfs.fat.
void make_floppy(const std::string& image, int size_kb, const std::string& label = "");

// Reads a whole file through the DOS file services.
std::string dos_read_all(const std::string& dos_path);

// Everything find first / find next return for a spec and mask.
std::vector<struct dos_entry> dos_list(const std::string& spec, int mask);
