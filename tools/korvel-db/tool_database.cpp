// tool_database.cpp: opening, reading and closing a database for the
// export and import commands, and the progress line (see tool_database.h).
#include "tool_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "catalogue/leftovers.h"
#include "check.h"
#include "definitions.h"
#include "engine/db_lock.h"
#include "engine/engine.h"

// Opens a database for one command, reads its records and closes it again, and keeps the one
// progress line on the terminal. open_database starts the engine and picks a reading or a writing
// open from the command's name; open then adds the field names and the index directory. A step
// that gives up prints its message and leaves no database open, so the caller just returns its
// code. The progress functions share one pointer to the line being shown, so a new line or a
// message can end it first.
bool tool_quiet = false;

std::string tool_engine_message() {
  return std::string(db_error_text(db_error)) + " (engine error " + std::to_string(db_error) + ")";
}

std::string tool_engine_reason() {
  std::string m = tool_engine_message();
  const char* host = db_host_error();
  if (host && *host) m += ". Reason: " + std::string(host);
  return m;
}

int tool_database::open_database(const std::string& cmd, const tool_target& t, int16_t buffers,
                                 bool allow_no_index) {
  command = cmd;
  if (db_init(buffers, 512) != 1) {
    tool_fail(command, "cannot start the engine: " + engine_message());
    return 1;
  }
  // The commands that only read open the database for reading: shared
  // with other readers, nothing written.
  const bool reading = command == "dump" || command == "indexes" || command == "find" ||
                       command == "duplicates" || command == "trays" || command == "export";
  // A command not in this list takes the writing path below, so a new command that only reads must
  // be added to it.
  if (reading) {
    db = db_open_reading(t.engine_path.c_str());
  } else {
    // Records are not added to a catalogue while a copy left by an
    // interrupted repair may hold its records: the look and the open are
    // made under one take of the catalogue's lock.
    db_lock_scope hold(t.engine_path.c_str(), db_lock_mode::write);
    if (hold.held && (command == "add" || command == "import")) {
      const std::string why = catalogue_leftover_refusal(t.engine_path);
      if (!why.empty()) {
        tool_fail(command, why);
        db_shutdown();
        return 1;
      }
    }
    db = db_open(t.engine_path.c_str());
  }
  if (!db) {
    tool_fail(command, engine_message());
    // Taken before db_shutdown, which may set db_error itself.
    const int code = db_error == db_err_locked ? 3 : 1;
    db_shutdown();
    return code;
  }
  // A run that died in the middle of changes may have left the indexes
  // behind the records; reindex is the cure, so it needs no warning.
  const int16_t opened = db_error;  // 12 when the index file is missing
  if (db_was_left_open(db) == 2 && command != "reindex")
    std::fprintf(stderr,
                 "korvel-db: %s: warning: the database was left open by a program that ended "
                 "in the middle of changes, so its indexes may not match its records; "
                 "'korvel-db reindex' makes them again from the data file\n",
                 command.c_str());
  // engine_message reads db_error, so the open's own code is put back, whatever the calls since
  // have left there.
  db_error = opened;
  // Unlike the failures above, this one comes with an open handle, so it is given up through
  // close.
  if (opened == db_err_bad_index_file && !allow_no_index) {
    tool_fail(command, engine_message() + "; 'korvel-db reindex' makes a new index file");
    close();
    return 1;
  }
  return 0;
}

int tool_database::open(const std::string& cmd, const tool_target& t, int16_t buffers) {
  if (int code = open_database(cmd, t, buffers, false)) return code;
  if (const char* const* names = db_field_names(db))
    for (int16_t i = 0; i < db_field_count(db); ++i) field_names.push_back(names[i]);
  std::string db_file, idx_file, error;
  if (!check_locate(t.host_path, db_file, idx_file, error) || !directory_read(idx_file, indexes, error)) {
    tool_fail(command, "reading the index directory: " + error);
    close();
    return 1;
  }
  return 0;
}

int tool_database::refuse_unsound_definitions(const tool_target& t) {
  std::string db_file, idx_file, problem;
  if (check_locate(t.host_path, db_file, idx_file, problem) && definitions_sound(db_file, idx_file, problem))
    return 0;
  tool_fail(command, "the database's definitions do not read back sound (" + problem +
                         "); nothing was added ('korvel-db check' reads both files in full)");
  close();
  return 1;
}

// The engine is shut down even when db_close fails, and each failure gets its own message.
// Clearing db keeps the destructor from closing a second time.
bool tool_database::close() {
  bool ok = true;
  if (db && db_close(db) != 1) {
    tool_fail(command, "closing the database: " + engine_message());
    ok = false;
  }
  db = nullptr;
  if (db_shutdown() != 1) {
    tool_fail(command, "shutting the engine down: " + engine_message());
    ok = false;
  }
  return ok;
}

// A failure here is printed but cannot reach the exit code; a command that must report it ends
// with finish.
tool_database::~tool_database() {
  if (db) close();
}

int16_t tool_read_record(db_handle* db, index_handle* index, std::size_t field_count,
                         std::vector<char>& buffer, std::vector<std::string_view>& values) {
  int16_t length = 0;
  int16_t rc = rec_length(db, index, &length);
  if (rc != 1) return rc;
  buffer.resize(static_cast<std::size_t>(length) + 1);
  std::vector<char*> fields(field_count + 1, nullptr);
  rc = rec_read(db, index, fields.data(), buffer.data(), static_cast<int32_t>(buffer.size()));
  if (rc != 1) return rc;
  values.resize(field_count);
  // A string_view cannot be made from a null pointer, so a field without text becomes an empty
  // value. The views point into buffer and last only until the next read into it.
  for (std::size_t i = 0; i < field_count; ++i)
    values[i] = fields[i] ? std::string_view(fields[i]) : std::string_view();
  return 1;
}

namespace {
tool_progress* active_progress = nullptr;
}

bool tool_progress::wanted() { return !tool_quiet && isatty(2) == 1; }

void tool_progress::begin(int64_t total, const std::string& unit) {
  end();
  shown = wanted();
  if (!shown) return;
  tool_progress_break();
  progress_begin(bar, total, unit);
  active_progress = this;
}

void tool_progress::update(int64_t done) {
  if (shown) progress_update(bar, done);
}

void tool_progress::end() {
  if (shown) progress_end(bar);
  shown = false;
  // Only the registered line clears the pointer, so ending one that was never shown leaves
  // another's registration alone. The destructor comes through here too, so the pointer never
  // outlives its line.
  if (active_progress == this) active_progress = nullptr;
}

void tool_progress_break() {
  if (active_progress) active_progress->end();
}

int64_t tool_input_lines() {
  struct stat st {};
  if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // Counting starts at the current offset, and pread leaves that offset where it is for the real
  // reading.
  off_t at = lseek(0, 0, SEEK_CUR);
  if (at < 0) return 0;
  int64_t lines = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = pread(0, buffer, sizeof buffer, at);
    if (n <= 0) break;
    // Newlines are counted, so a last line without one is left out: "a\nb" gives 1.
    for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    at += n;
  }
  return lines;
}
