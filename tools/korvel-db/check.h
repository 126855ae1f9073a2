// The consistency check of a database's two files, used by `korvel-db check`
// and by the tests.  It reads the data file (.DB) and the index file (.IDX)
// straight from the host, without any engine code: a second, independent
// reading of the formats, so that a fault of the engine shows up as a
// violation here instead of being read back the way it was written.
//
// Every violation is one line that names the index-file block or the
// data-file record address it concerns and says what is wrong.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct check_result {
  std::vector<std::string> problems;  // the first check_problem_limit lines
  uint64_t problem_count = 0;         // all violations, also those not kept
  // What the check saw, for the summary line.
  uint32_t fields = 0;
  uint32_t records = 0;
  uint32_t free_blocks = 0;
  uint32_t indexes = 0;      // directory entries, the Physical Index included
  uint32_t entries = 0;      // entries in the index file's tree
  uint32_t tree_height = 0;
  uint32_t blocks = 0;       // blocks of the index file, block 0 included
};

constexpr std::size_t check_problem_limit = 1000;

// Finds the two files of the database a host path names (directory, base
// name, any or no extension; matched without regard to case, as the engine's
// file services do).  Returns false with a message when the directory cannot
// be read.  A file that does not exist is returned under the name the engine
// would give it, so the check reports it missing.
bool check_locate(const std::string& path, std::string& db_file, std::string& idx_file,
                  std::string& error);

// When set, called now and then while check_files works, with the bytes
// of the two files checked so far (the data file's records, then the
// index file's blocks), for a progress line.
extern void (*check_progress)(uint64_t bytes_done);

// Checks both files.  Returns true when they are sound (no violation).
bool check_files(const std::string& db_file, const std::string& idx_file, check_result& out);

// Reads a whole file that must be a regular file (a FIFO, device or
// directory is refused without blocking).  False with a message.
bool check_read_regular(const std::string& path, std::string& data, std::string& error);

// One line describing what was checked, for the end of the report.
std::string check_summary(const check_result& result);
