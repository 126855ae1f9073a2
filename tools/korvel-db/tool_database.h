// tool_database.h: an open database for the commands of korvel-db:
// opened (and so locked) at the start, for export and import with its field
// names and index directory at hand, and closed with the engine shut down
// on every way out, so that what was changed is on disk when the process
// ends.
//
// Also the tool's progress line: commands that can run for minutes show a
// progress bar on standard error when it is a terminal (and nothing there
// otherwise); --quiet turns it off.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory.h"
#include "platform/progress_bar.h"
#include "tool.h"

struct db_handle;
struct index_handle;

// The engine's text and code of the current error, "... (engine error N)".
std::string tool_engine_message();
// The same, then the host's reason when the engine kept one
// ("...: No space left on device").
std::string tool_engine_reason();

struct tool_database {
  db_handle* db = nullptr;
  std::string command;
  // The engine's errors are told with the host's reason (tool_engine_reason)
  // rather than without it (tool_engine_message).
  bool host_reason = false;
  std::vector<std::string> field_names;  // filled by open
  std::vector<directory_entry> indexes;  // filled by open: from the index file, Physical Index first

  tool_database() = default;
  tool_database(const tool_database&) = delete;
  tool_database& operator=(const tool_database&) = delete;
  ~tool_database();

  // Starts the engine with a pool of `buffers` blocks and opens the
  // database.  Without allow_no_index, a database whose index file could
  // not be opened is refused: records added or deleted then would leave the
  // indexes behind.  The exit code to give up with (3 when another program
  // has it open, 1 otherwise) after a message, or 0.
  int open_database(const std::string& cmd, const tool_target& t, int16_t buffers, bool allow_no_index);
  // open_database refusing a missing index file, then the field names and
  // the index directory read.  The exit code to give up with, or 0.
  int open(const std::string& cmd, const tool_target& t, int16_t buffers);
  // For the commands that add records: refuses a database whose field
  // names or index definitions do not read back sound (definitions.h),
  // closing it.  The exit code to give up with (1), or 0.
  int refuse_unsound_definitions(const tool_target& t);
  // Closes it and shuts the engine down; false after a message.
  bool close();
  // Closes it: code, or 1 when closing fails.
  int finish(int code) { return close() ? code : 1; }
  // The engine's current error as this database's messages tell it.
  std::string engine_message() const { return host_reason ? tool_engine_reason() : tool_engine_message(); }
};

// Reads the current record of `index` into values (one per field, viewing
// `buffer`).  The engine's status: 1, -2/-3 off the records, -1.
int16_t tool_read_record(db_handle* db, index_handle* index, std::size_t field_count,
                         std::vector<char>& buffer, std::vector<std::string_view>& values);

// --quiet: no progress line.
extern bool tool_quiet;

// The progress line of one long command: shown only when standard error is
// a terminal and --quiet was not given.
// One at a time; tool_fail ends it first, so a message gets its own line.
struct tool_progress {
  bool shown = false;
  progress_bar bar;

  tool_progress() = default;
  tool_progress(const tool_progress&) = delete;
  tool_progress& operator=(const tool_progress&) = delete;
  ~tool_progress() { end(); }
  // Whether a line would be shown (so that a total worth a walk is needed).
  static bool wanted();
  // total 0: not known.
  void begin(int64_t total, const std::string& unit);
  void update(int64_t done);
  void end();
};
// Ends the progress line in hand, if there is one.
void tool_progress_break();

// The lines still to come on standard input when it is a regular file
// (counted without moving it), else 0.
int64_t tool_input_lines();
