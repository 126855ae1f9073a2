// export.cpp: `korvel-db export PATH --format csv|json [--index NAME]`:
// every record of the database on standard output, in the order of the
// index (the Physical Index, storage order, unless told), as CSV with a
// header row of the field names or as JSON lines.  The database is only
// read (and locked while it is, so no program changes it meanwhile).  A
// failed write (a full disk) ends the walk with a message and exit code 1;
// a reader that has gone away (`korvel-db export ... | head`) ends it
// quietly with 0, as it has all it wanted.  The database is untouched
// either way.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "csv.h"
#include "engine/engine.h"
#include "exchange.h"
#include "exchange_io.h"
#include "exchange_text.h"
#include "tool_database.h"

namespace {

// The records of the index, for the progress line's total; -1 on failure.
int64_t count_records(db_handle* db, index_handle* ix) {
  int64_t n = 0;
  for (int16_t rc = cur_first(db, ix); rc == 1; rc = cur_next(db, ix)) ++n;
  return db_error == 0 ? n : -1;
}

void append_csv_line(std::string& line, const std::vector<std::string_view>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    csv_append_field(line, csv_of_value(values[i]));
  }
  line += "\r\n";
}

void append_json_line(std::string& line, const std::vector<std::string>& names,
                      const std::vector<std::string_view>& values) {
  line += '{';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    append_json_of_value(line, names[i]);
    line += ':';
    append_json_of_value(line, values[i]);
  }
  line += "}\n";
}

}  // namespace

int command_export(const tool_target& t, const exchange_request& r) {
  if (r.format == exchange_format::sqlite) return command_export_sqlite(t, r);
  if (r.format == exchange_format::html) return command_export_html(t, r);
  tool_database d;
  if (int code = d.open("export", t, tool_buffers)) return code;
  index_handle* ix = index_find(d.db, r.index.c_str());
  if (!ix) {
    tool_fail("export", "index \"" + r.index + "\": " + tool_engine_message());
    d.close();
    return 1;
  }
  // A reader that goes away is a write failing with EPIPE rather than a
  // signal, so that the database is closed as on every other way out.
  signal(SIGPIPE, SIG_IGN);
  output_sink out;
  std::string line;
  if (r.format == exchange_format::csv) {
    std::vector<std::string_view> names(d.field_names.begin(), d.field_names.end());
    append_csv_line(line, names);
    out.put(line);
  }
  tool_progress progress;
  if (!tool_quiet && isatty(2) == 1) progress.begin(count_records(d.db, ix), "records");
  std::vector<char> buffer;
  std::vector<std::string_view> values;
  int64_t done = 0;
  int16_t rc = cur_first(d.db, ix);
  while (rc == 1 && !out.failed()) {
    rc = tool_read_record(d.db, ix, d.field_names.size(), buffer, values);
    if (rc != 1) break;
    line.clear();
    if (r.format == exchange_format::csv)
      append_csv_line(line, values);
    else
      append_json_line(line, d.field_names, values);
    out.put(line);
    progress.update(++done);
    rc = cur_next(d.db, ix);
  }
  progress.end();
  if (rc == -1) {
    tool_fail("export", "reading the records: " + tool_engine_message());
    d.close();
    return 1;
  }
  if (!out.flush() && out.error == EPIPE) {
    progress.end();
    return d.close() ? 0 : 1;
  }
  if (out.error) {
    tool_fail("export", std::string("cannot write the output: ") + std::strerror(out.error) + "; " +
                            "the export stopped after " + std::to_string(done) + " records");
    d.close();
    return 1;
  }
  return d.close() ? 0 : 1;
}
