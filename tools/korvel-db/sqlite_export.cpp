// sqlite_export.cpp: `korvel-db export PATH --format sqlite OUT.db`: a new
// SQLite database holding the records and the indexes of the database, for
// users who want SQL.
//
// OUT.db holds one table, "records", with one TEXT column per field in
// field order, declared COLLATE NOCASE because the engine's keys compare
// without regard to letter case; its rows come in storage order.  Each
// index of the database (the Physical Index aside) becomes an SQLite index
// of the same name over the same columns in key order.  Values are UTF-8:
// code page 437 converted, control bytes kept as the control characters.
//
// The file is written under a temporary name beside OUT.db and linked to
// OUT.db only when complete and forced to the device, so a failure (a full
// disk) leaves no half-made OUT.db, and an OUT.db that exists is never
// overwritten.  The database is only read.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "exchange.h"
#include "exchange_text.h"
#include "tool_database.h"

namespace {

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The SQLite file being made; removed unless kept.
struct temporary_file {
  std::string path;
  bool kept = false;
  ~temporary_file() {
    if (!path.empty() && !kept) unlink(path.c_str());
  }
};

struct sqlite_db {
  sqlite3* db = nullptr;
  ~sqlite_db() {
    if (db) sqlite3_close(db);
  }
  bool exec(const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
  }
};

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_path(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

int command_export_sqlite(const tool_target& t, const exchange_request& r) {
  const std::string command = "export";
  if (access(r.output.c_str(), F_OK) == 0) {
    tool_fail(command, r.output + " exists; export writes a new SQLite file and overwrites none");
    return 1;
  }
  tool_database d;
  if (int code = d.open(command, t, tool_buffers)) return code;
  index_handle* physical = index_find(d.db, db_physical_index);
  if (!physical) {
    tool_fail(command, tool_engine_message());
    return 1;
  }

  temporary_file tmp;
  {
    std::string name = r.output + ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) {
      tool_fail(command, "cannot create a file beside " + r.output + ": " + std::strerror(errno));
      return 1;
    }
    // The permissions a new file gets (mkstemp gives 0600).
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    ::close(fd);
    tmp.path = name;
  }
  sqlite_db out;
  std::string error;
  auto failed = [&](const std::string& what) {
    tool_fail(command, r.output + ": " + what + ": " + error);
    return 1;
  };
  if (sqlite3_open_v2(tmp.path.c_str(), &out.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = out.db ? sqlite3_errmsg(out.db) : "out of memory";
    return failed("cannot open");
  }
  // The file is a new one that nobody else sees until it is complete, so
  // it needs no journal; it is forced to the device once, at the end.
  if (!out.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", error)) return failed("cannot set it up");
  std::string create = "CREATE TABLE records (";
  std::string insert = "INSERT INTO records VALUES (";
  for (std::size_t i = 0; i < d.field_names.size(); ++i) {
    create += (i ? ", " : "") + quoted(d.field_names[i]) + " TEXT COLLATE NOCASE";
    insert += i ? ", ?" : "?";
  }
  create += ")";
  insert += ")";
  if (!out.exec(create, error)) return failed("cannot create the table");
  if (!out.exec("BEGIN", error)) return failed("cannot begin");
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(out.db, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(out.db);
    return failed("cannot prepare the rows");
  }

  tool_progress progress;
  progress.begin(0, "records");
  std::vector<char> buffer;
  std::vector<std::string_view> values;
  std::vector<std::string> texts(d.field_names.size());
  int64_t done = 0;
  int16_t rc = cur_first(d.db, physical);
  bool ok = true;
  while (rc == 1) {
    rc = tool_read_record(d.db, physical, d.field_names.size(), buffer, values);
    if (rc != 1) break;
    for (std::size_t i = 0; i < values.size(); ++i) {
      texts[i] = sqlite_text_of_value(values[i]);
      sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].data(), static_cast<int>(texts[i].size()),
                        SQLITE_STATIC);
    }
    if (sqlite3_step(statement) != SQLITE_DONE) {
      error = sqlite3_errmsg(out.db);
      ok = false;
      break;
    }
    sqlite3_reset(statement);
    progress.update(++done);
    rc = cur_next(d.db, physical);
  }
  sqlite3_finalize(statement);
  progress.end();
  if (!ok) return failed("cannot write the rows");
  if (rc == -1) {
    tool_fail(command, "reading the records: " + tool_engine_message());
    return 1;
  }
  for (const directory_entry& e : d.indexes) {
    if (e.number == 0) continue;  // the Physical Index is the table's own order
    std::string sql = "CREATE INDEX " + quoted(e.name) + " ON records (";
    for (std::size_t i = 0; i < e.fields.size(); ++i) sql += (i ? ", " : "") + quoted(e.fields[i]);
    sql += ")";
    if (!out.exec(sql, error)) return failed("cannot create the index " + e.name);
  }
  if (!out.exec("COMMIT", error)) return failed("cannot finish");
  if (sqlite3_close(out.db) != SQLITE_OK) {
    error = sqlite3_errmsg(out.db);
    return failed("cannot close");
  }
  out.db = nullptr;
  if (!sync_path(tmp.path, O_RDONLY)) {
    error = std::strerror(errno);
    return failed("cannot force it to the device");
  }
  // link() refuses an OUT.db made meanwhile; the name then stays the other
  // program's.
  if (link(tmp.path.c_str(), r.output.c_str()) != 0) {
    error = std::strerror(errno);
    if (errno == EEXIST) return failed("it was made by another program meanwhile");
    if (errno != EPERM && errno != EOPNOTSUPP) return failed("cannot give the file its name");
    // A file system without hard links: a rename, after a last look.
    if (access(r.output.c_str(), F_OK) == 0 || rename(tmp.path.c_str(), r.output.c_str()) != 0) {
      error = std::strerror(errno ? errno : EEXIST);
      return failed("cannot give the file its name");
    }
    tmp.kept = true;
  }
  sync_path(directory_of(r.output), O_RDONLY | O_DIRECTORY);
  return d.close() ? 0 : 1;
}
