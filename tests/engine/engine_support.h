// Helpers for the engine tests: a scratch directory that is drive C:, a
// fixture that initialises and shuts down the engine, reading a file's
// bytes through the DOS file services, and an independent checker of the
// index file's structure (it parses the blocks itself).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

// Makes (once) a temporary host directory and makes it the process's
// working directory, before any DOS call maps drive C: to it.
const std::string& scratch_root();

// A fresh directory "\Tn" on C: for one test; returns "C:\Tn".
std::string fresh_dir();

// The bytes of a file (DOS path); empty when it cannot be read.
std::vector<uint8_t> file_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

inline uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// What the structure checker found in an index file.
struct tree_report {
  std::string error;              // empty when the file is sound
  int block_size = 0;
  int height = 0;
  int32_t root = 0;
  int32_t highest = 0;
  int leaves = 0;
  int interior = 0;
  int free_blocks = 0;
  std::vector<std::pair<std::vector<uint8_t>, int32_t>> entries;  // in leaf order
  int max_leaf_slots = 0;
  int shared_slots = 0;           // slots sharing key bytes with the one before
};
tree_report check_index_file(const std::string& path);

// Engine initialised for the test, shut down after it.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir;  // "C:\Tn"
  std::string path(const std::string& name) const { return dir + "\\" + name; }
};
