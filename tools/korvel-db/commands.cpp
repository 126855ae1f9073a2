// The subcommands of korvel-db, one function each, over the engine's public
// interface (engine/engine.h).  Every command opens the database, does its
// work, closes the database and shuts the engine down, so that the index
// file's blocks and header are on disk when the process ends; a failure is
// reported with the engine's error text and code and gives exit code 1, or
// 3 when the database is open in another program (the engine's lock,
// which `check` takes too while it reads the files).
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "beside.h"
#include "check.h"
#include "directory.h"
#include "engine/db_lock.h"
#include "engine/engine.h"
#include "platform/dosfs.h"
#include "tool.h"
#include "tool_database.h"

namespace {

// `add` writes the database out after every so many records, so that a
// run that is killed keeps what it had added up to its last write-out
// (the rollback journal undoes the rest; see engine.h), at the cost of a
// few forces to the device per write-out.
constexpr long add_write_out_every = 5000;

// The longest line `add` takes: a record holds at most 32767 bytes, its
// values each with a NUL, so a line (values and TABs) is never longer.
constexpr std::size_t max_line = 32767;

// Reads one line of at most `limit` bytes (without its LF, one CR before
// it allowed) without ever holding more: 1 a line, 0 end of input, -1 a
// line that is longer.
int read_line(std::istream& in, std::string& line, std::size_t limit) {
  line.clear();
  std::istream::int_type c;
  bool any = false;
  while ((c = in.get()) != std::istream::traits_type::eof()) {
    any = true;
    if (c == '\n') return 1;
    if (line.size() > limit) return -1;  // room for the CR
    line.push_back(static_cast<char>(c));
  }
  return any ? 1 : 0;
}

// A value as it may go to a terminal: control characters (C0, DEL and C1)
// and bytes that are not UTF-8 as \xHH, so a stored name holding an escape
// sequence cannot act on the terminal; a backslash is doubled so that the
// escapes can be told from the text.
std::string terminal_safe(std::string_view v) {
  std::string out;
  auto hex = [&](unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  };
  for (std::size_t i = 0; i < v.size();) {
    unsigned char c = static_cast<unsigned char>(v[i]);
    if (c < 0x20 || c == 0x7F) {
      hex(c);
      ++i;
      continue;
    }
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A UTF-8 sequence passes whole when it is well formed and not a C1
    // control (U+0080 to U+009F); anything else goes byte by byte.
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    bool good = n > 0 && i + n <= v.size();
    for (std::size_t k = 1; good && k < n; ++k) good = (static_cast<unsigned char>(v[i + k]) & 0xC0) == 0x80;
    if (good && n == 2 && c == 0xC2 && static_cast<unsigned char>(v[i + 1]) < 0xA0) good = false;
    if (good && n == 3 && c == 0xE0 && static_cast<unsigned char>(v[i + 1]) < 0xA0) good = false;
    if (good && n == 3 && c == 0xED && static_cast<unsigned char>(v[i + 1]) >= 0xA0) good = false;
    if (good && n == 4 && c == 0xF0 && static_cast<unsigned char>(v[i + 1]) < 0x90) good = false;
    if (good && n == 4 && c == 0xF4 && static_cast<unsigned char>(v[i + 1]) >= 0x90) good = false;
    if (!good) {
      hex(c);
      ++i;
      continue;
    }
    out.append(v.substr(i, n));
    i += n;
  }
  return out;
}

// The exit code of a command whose database could not be opened or made.
int refused() { return db_error == db_err_locked ? 3 : 1; }

// Opens the database of a command (tool_database::open_database), whose
// messages give the host's reason.  The exit code to give up with, or 0.
int open_command_db(tool_database& o, const std::string& command, const tool_target& t, bool allow_no_index) {
  o.host_reason = true;
  return o.open_database(command, t, tool_buffers, allow_no_index);
}

std::vector<const char*> c_strings(const std::vector<std::string>& v, std::size_t extra_nulls) {
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  p.resize(p.size() + extra_nulls, nullptr);
  return p;
}

// The key-field count of an index as the index file's directory gives it,
// or -1 when it cannot be told.
int key_field_count(const tool_target& t, const std::string& name) {
  std::string db_file, idx_file, error;
  if (!check_locate(t.host_path, db_file, idx_file, error)) return -1;
  std::vector<directory_entry> entries;
  if (!directory_read(idx_file, entries, error)) return -1;
  for (const directory_entry& e : entries) {
    // The Physical Index has no key fields to count: the engine refuses
    // searches on it with its own error.
    if (same_name_ignoring_case(e.name, name)) return e.number == 0 ? -1 : static_cast<int>(e.fields.size());
  }
  return -1;
}

bool has_nul(const std::vector<std::string>& v) {
  for (const std::string& s : v)
    if (s.find('\0') != std::string::npos) return true;
  return false;
}

}  // namespace

int command_create(const tool_target& t, const std::vector<std::string>& fields) {
  if (db_init(tool_buffers, 512) != 1) {
    tool_fail("create", "cannot start the engine: " + tool_engine_reason());
    return 1;
  }
  std::vector<const char*> names = c_strings(fields, 1);
  tool_database o;
  o.host_reason = true;
  o.command = "create";
  o.db = db_create(t.engine_path.c_str(), 0, names.data());
  if (!o.db) {
    tool_fail("create", tool_engine_reason());
    int code = refused();
    o.close();
    return code;
  }
  return o.finish(0);
}

int command_index_create(const tool_target& t, const std::string& name, const std::vector<std::string>& fields) {
  tool_database o;
  if (int code = open_command_db(o, "index-create", t, false)) return code;
  std::vector<const char*> names = c_strings(fields, 1);
  if (index_create(o.db, name.c_str(), names.data()) != 1) {
    tool_fail("index-create", tool_engine_reason());
    return o.finish(1);
  }
  return o.finish(0);
}

int command_index_drop(const tool_target& t, const std::string& name) {
  tool_database o;
  if (int code = open_command_db(o, "index-drop", t, false)) return code;
  if (index_drop(o.db, name.c_str()) != 1) {
    tool_fail("index-drop", tool_engine_reason());
    return o.finish(1);
  }
  return o.finish(0);
}

int command_add(const tool_target& t) {
  tool_database o;
  if (int code = open_command_db(o, "add", t, false)) return code;
  if (int code = o.refuse_unsound_definitions(t)) return code;
  int16_t f = db_field_count(o.db);
  std::string line;
  long number = 0;
  tool_progress progress;
  progress.begin(tool_progress::wanted() ? tool_input_lines() : 0, "records");
  for (;;) {
    int got = read_line(std::cin, line, max_line);
    if (got == 0) break;
    ++number;
    if (got < 0) {
      tool_fail("add", "line " + std::to_string(number) + ": longer than a record can be (" +
                           std::to_string(max_line) + " bytes)");
      return o.finish(1);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> values;
    std::size_t at = 0;
    for (;;) {
      std::size_t tab = line.find('\t', at);
      values.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    std::string where = "line " + std::to_string(number) + ": ";
    if (values.size() > static_cast<std::size_t>(f)) {
      tool_fail("add", where + std::to_string(values.size()) + " values, but the database has " +
                           std::to_string(f) + " fields");
      return o.finish(1);
    }
    if (has_nul(values)) {
      tool_fail("add", where + "a value holds a NUL byte");
      return o.finish(1);
    }
    values.resize(static_cast<std::size_t>(f));
    std::vector<const char*> p = c_strings(values, 1);
    if (rec_add(o.db, nullptr, p.data()) != 1) {
      tool_fail("add", where + tool_engine_reason());
      return o.finish(1);
    }
    if (number % add_write_out_every == 0 && db_flush(o.db) != 1) {
      tool_fail("add", "writing out after " + where + tool_engine_reason());
      return o.finish(1);
    }
    progress.update(number);
  }
  return o.finish(0);
}

int command_dump(const tool_target& t, const std::string& index, bool from, const std::vector<std::string>& values) {
  tool_database o;
  if (int code = open_command_db(o, "dump", t, true)) return code;
  index_handle* ix = index_find(o.db, index.c_str());
  if (!ix) {
    tool_fail("dump", "index \"" + index + "\": " + tool_engine_reason());
    return o.finish(1);
  }
  int16_t f = db_field_count(o.db);
  int16_t rc;
  if (from) {
    int k = key_field_count(t, index);
    if (k >= 0 && values.size() > static_cast<std::size_t>(k)) {
      tool_fail("dump", "index \"" + index + "\" has " + std::to_string(k) + " key fields, --from gives " +
                            std::to_string(values.size()) + " values");
      return o.finish(1);
    }
    // Unused key fields are null: the key is then built from the leading
    // fields only.
    std::vector<const char*> p = c_strings(values, 512);
    rc = cur_find(o.db, ix, p.data());
  } else {
    rc = cur_first(o.db, ix);
  }
  if (rc == -1) {
    tool_fail("dump", tool_engine_reason());
    return o.finish(1);
  }
  std::vector<char> buffer;
  std::vector<char*> fields(static_cast<std::size_t>(f) + 1);
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  for (;;) {
    int16_t length = 0;
    rc = rec_length(o.db, ix, &length);
    if (rc == -2 || rc == -3) break;
    if (rc == 1) {
      buffer.assign(static_cast<std::size_t>(length) + 1, 0);
      rc = rec_read(o.db, ix, fields.data(), buffer.data(), static_cast<int32_t>(buffer.size()));
    }
    if (rc != 1) {
      tool_fail("dump", tool_engine_reason());
      return o.finish(1);
    }
    std::string out;
    for (int16_t i = 0; i < f; ++i) {
      if (i > 0) out += '\t';
      const char* v = fields[static_cast<std::size_t>(i)];
      if (v) out += terminal ? terminal_safe(v) : std::string(v);
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    rc = cur_next(o.db, ix);
    if (rc == -3) break;
    if (rc != 1) {
      tool_fail("dump", tool_engine_reason());
      return o.finish(1);
    }
  }
  if (std::fflush(stdout) != 0) {
    tool_fail("dump", "cannot write the output");
    return o.finish(1);
  }
  return o.finish(0);
}

int command_delete(const tool_target& t, const std::string& index, const std::vector<std::string>& values) {
  tool_database o;
  if (int code = open_command_db(o, "delete", t, false)) return code;
  index_handle* ix = index_find(o.db, index.c_str());
  if (!ix) {
    tool_fail("delete", "index \"" + index + "\": " + tool_engine_reason());
    return o.finish(1);
  }
  int k = key_field_count(t, index);
  if (k >= 0 && values.size() != static_cast<std::size_t>(k)) {
    tool_fail("delete", "index \"" + index + "\" has " + std::to_string(k) + " key fields, " +
                            std::to_string(values.size()) + " values given");
    return o.finish(1);
  }
  std::vector<const char*> p = c_strings(values, 1);
  int16_t rc = cur_find(o.db, ix, p.data());
  if (rc == -1) {
    tool_fail("delete", tool_engine_reason());
    return o.finish(1);
  }
  if (rc != 2) {
    tool_fail("delete", "no record has that key in index \"" + index + "\"");
    return o.finish(1);
  }
  if (rec_delete(o.db, ix) != 1) {
    tool_fail("delete", tool_engine_reason());
    return o.finish(1);
  }
  return o.finish(0);
}

int command_indexes(const tool_target& t) {
  tool_database o;
  if (int code = open_command_db(o, "indexes", t, false)) return code;
  std::string db_file, idx_file, error;
  std::vector<directory_entry> entries;
  if (!check_locate(t.host_path, db_file, idx_file, error) || !directory_read(idx_file, entries, error)) {
    tool_fail("indexes", error);
    return o.finish(1);
  }
  // The engine's own list must agree with the directory read from the file.
  std::size_t engine_count = 0;
  if (const char* const* names = db_index_names(o.db))
    while (names[engine_count]) ++engine_count;
  std::string out;
  for (const directory_entry& e : entries) {
    out += std::to_string(e.number) + '\t' + e.name;
    for (const std::string& f : e.fields) out += '\t' + f;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (engine_count != entries.size()) {
    tool_fail("indexes", "the engine lists " + std::to_string(engine_count) + " indexes, the index file's directory " +
                             std::to_string(entries.size()) + "; run 'korvel-db check'");
    return o.finish(1);
  }
  return o.finish(0);
}

namespace {

// The progress line of reindex: every record once per index made.
struct reindex_progress {
  static inline tool_progress* line = nullptr;
  static inline int64_t base = 0, records = 0;
  static inline int32_t last = 0;
  tool_progress bar;

  reindex_progress(db_handle* db, const std::vector<directory_entry>& entries) {
    if (!tool_progress::wanted()) return;
    index_handle* physical = index_find(db, db_physical_index);
    records = base = 0;
    last = 0;
    for (int16_t rc = physical ? cur_first(db, physical) : -1; rc == 1; rc = cur_next(db, physical)) ++records;
    int64_t indexes = 0;
    for (const directory_entry& e : entries) indexes += e.number != 0;
    bar.begin(records * indexes, "records");
    line = &bar;
    set_progress(&step);
  }
  ~reindex_progress() {
    if (line == &bar) {
      set_progress(nullptr);
      line = nullptr;
    }
  }
  // The engine counts the records of each index from 1 again: a count
  // that does not grow is the next index.
  static void step(int32_t count) {
    if (count <= last) base += records;
    last = count;
    if (line) line->update(base + count);
  }
};

}  // namespace

int command_reindex(const tool_target& t) {
  // The database is opened (and so locked) first: its index file is read
  // only while no other program can be writing it.
  tool_database o;
  if (int code = open_command_db(o, "reindex", t, true)) return code;
  std::string db_file, idx_file, error;
  std::vector<directory_entry> entries;
  int16_t block_size = 0;
  if (check_locate(t.host_path, db_file, idx_file, error)) {
    std::error_code ec;
    if (std::filesystem::exists(idx_file, ec) && !std::filesystem::is_regular_file(idx_file, ec)) {
      tool_fail("reindex", idx_file + " is not a regular file, so nothing was changed");
      return o.finish(1);
    }
    // A missing or unreadable index file simply has no indexes to recreate.
    directory_read(idx_file, entries, error);
    block_size = directory_block_size(idx_file);
    // An index file that is there but whose directory gave no entry at all
    // (not even the Physical Index's) is left alone: replacing it would lose
    // every index without a word.  A directory with the Physical Index
    // alone is a database without stored indexes.
    if (entries.empty() && std::filesystem::exists(idx_file, ec) && std::filesystem::file_size(idx_file, ec) > 0) {
      tool_fail("reindex", "no index could be read from " + idx_file +
                               ", so nothing was changed; remove it to start with the Physical Index "
                               "alone, then make the indexes again with 'korvel-db index-create'");
      return o.finish(1);
    }
  }
  // The new file is built beside the old one and takes its place only when
  // every index is in it: a crash or a failure leaves the old file.
  std::vector<std::vector<const char*>> field_tables;
  std::vector<db_index_definition> definitions;
  for (const directory_entry& e : entries) {
    if (e.number == 0) continue;  // the Physical Index comes with the new file
    field_tables.push_back(c_strings(e.fields, 1));
  }
  std::size_t k = 0;
  for (const directory_entry& e : entries)
    if (e.number != 0) definitions.push_back({e.name.c_str(), field_tables[k++].data()});
  reindex_progress progress(o.db, entries);
  if (index_rebuild_file(o.db, block_size, definitions.data(), static_cast<int16_t>(definitions.size())) != 1) {
    tool_fail("reindex", "making the new index file: " + tool_engine_reason() + "; the old index file is left as it was");
    return o.finish(1);
  }
  return o.finish(0);
}

// The locks of a database's files, held while `check` reads them, so that
// a program that has it open is not read in the middle of its writes and
// cannot open it meanwhile.  The engine's order: the data file's first.
struct held_files {
  int handles[2] = {-1, -1};
  ~held_files() {
    for (int h : handles)
      if (h >= 0) dos_close(h);
  }
  // False when another program holds one of them.
  bool take(const std::string& db_file, const std::string& idx_file) {
    const std::string* files[2] = {&db_file, &idx_file};
    for (int i = 0; i < 2; ++i) {
      // The tool works in the database's directory, which is C:'s current
      // directory: the file's own name is its DOS path.
      std::string name = files[i]->substr(files[i]->rfind('/') + 1);
      handles[i] = dos_open(name.c_str(), 0);
      if (handles[i] >= 0 && dos_lock(handles[i]) != 0) return dos_error() != 33;
    }
    return true;
  }
};

// The host file beside a database's data file (its stem, "NAME.") with the
// extension given, in either letter case; empty when there is none.
static std::string beside(const std::string& stem, const std::string& extension) {
  std::string lower = extension;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& name : {stem + extension, stem + lower}) {
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) return name;
  }
  return "";
}

int check_database(const tool_target& t) {
  std::string db_file, idx_file, error;
  if (!check_locate(t.host_path, db_file, idx_file, error)) {
    tool_fail("check", error);
    return 1;
  }
  // What an interrupted run left beside the database is named first, as
  // found, before a roll-back removes a journal and its marker; the
  // catalogue's records may be in one of these files rather than in it.
  for (const std::string& line : files_beside(t.host_path))
    std::fprintf(stderr, "korvel-db: check: beside it: %s\n", line.c_str());
  // The database held against every other program from the roll-back to
  // the end of the reading (the files' own locks follow).
  db_lock_scope hold(t.engine_path.c_str(), db_lock_mode::write);
  if (!hold.held) {
    tool_fail("check", tool_engine_reason());
    return 3;
  }
  // What a program that died with the database open left of its changes
  // is rolled back first, as any open would, so that the files checked
  // are those of its last write-out: a check of the files in between
  // would report what the roll-back puts right.
  const std::string stem = db_file.substr(0, db_file.size() - 2);  // "NAME."
  const std::string marker = beside(stem, "OPN"), journal = beside(stem, "JNL");
  const int16_t rolled = db_recover(t.engine_path.c_str());
  if (rolled < 0) {
    const int code = db_error == db_err_locked ? 3 : 1;
    tool_fail("check", db_error == db_err_data_io
                           ? "the database was left in the middle of changes and its journal " +
                                 (journal.empty() ? "" : journal + " ") + "cannot be rolled back (" + tool_engine_reason() + "), so nothing was checked" +
                                 (marker.empty() ? "" : "; the marker " + marker + " says it was left open")
                           : tool_engine_reason());
    return code;
  }
  if (rolled == 1)
    std::fprintf(stderr,
                 "korvel-db: check: the database was left open by a program that ended without "
                 "closing it; the changes it had not written out were rolled back first\n");
  else if (!marker.empty())
    std::fprintf(stderr,
                 "korvel-db: check: the marker %s says the database was left open by a program that "
                 "ended without closing it\n",
                 marker.c_str());
  held_files held;
  if (!held.take(db_file, idx_file)) {
    db_error = db_err_locked;
    tool_fail("check", tool_engine_reason());
    return 3;
  }
  check_result result;
  // The progress line, in KiB of the two files.
  static tool_progress progress;
  if (tool_progress::wanted()) {
    std::error_code ec;
    const auto size = [&](const std::string& f) {
      auto n = std::filesystem::file_size(f, ec);
      return ec ? 0 : static_cast<int64_t>(n);
    };
    progress.begin((size(db_file) + size(idx_file)) / 1024, "KiB");
    check_progress = [](uint64_t bytes) { progress.update(static_cast<int64_t>(bytes / 1024)); };
  }
  bool sound = check_files(db_file, idx_file, result);
  check_progress = nullptr;
  progress.end();
  std::string out;
  for (const std::string& p : result.problems) out += p + '\n';
  if (result.problem_count > result.problems.size())
    out += "... " + std::to_string(result.problem_count - result.problems.size()) + " more problems not shown\n";
  out += check_summary(result) + '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return sound ? 0 : 1;
}
