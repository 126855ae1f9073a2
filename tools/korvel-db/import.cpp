// import.cpp: `korvel-db import PATH --format csv|json`: adds the records
// of standard input to the database through the engine, so every index
// gets their keys.
//
// Nothing is added until the whole input has been read and checked: the
// syntax of the format, the field names (a CSV header or the JSON members
// may name any of the database's fields, in any order, each at most once;
// the others are left empty), the conversion of every value to code page
// 437, and the sizes (a record of at most 32767 bytes; in a Korvel
// catalogue a value of at most 69 characters, what the program's field
// buffers hold).  Into a Korvel catalogue, each record of JSON lines must
// also be one of its two kinds (header and rec_type), and a JSON number is
// taken only in the fields that hold plain decimal numbers (the disk and
// tray numbers, the counts and byte counts), and only as digits.  The first problem ends
// the command with its line number and the database unchanged.  The records are held in memory meanwhile,
// joined as the engine's NUL-separated value tables.
//
// Before adding, the free room of the database's file system is compared
// with an estimate of what the records and their keys need, and a shortage
// is refused.  If adding still fails (the disk filled meanwhile, a device
// error), the records added so far are taken out again -- a walk of the
// Physical Index deleting one record with each added record's values, which
// gives back the records there were, whichever of two equal copies goes --
// and the command fails.  The whole import is one change of the database
// (nothing is written out before the end), so a run that is killed adds
// nothing: the next command rolls the journal back.
#include <sys/statvfs.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "catalogue/fields.h"
#include "csv.h"
#include "directory.h"
#include "engine/engine.h"
#include "exchange.h"
#include "exchange_io.h"
#include "exchange_text.h"
#include "json_lines.h"
#include "tool_database.h"

namespace {

constexpr std::size_t max_record_bytes = 32767;

struct parsed_records {
  std::size_t fields = 0;
  std::vector<std::string> records;  // each: the values, each followed by NUL
  std::vector<long> lines;           // the input line each came from
};

// The field number of a name, or -1.
int field_of(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (same_name_ignoring_case(names[i], name)) return static_cast<int>(i);
  return -1;
}

std::string field_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The catalogue's fields that hold counts and numbers as plain decimal
// ("%d", "%ld"), where another tool's JSON may write a number.  Every
// other field is text with a form of its own (size "00001234", the dates
// two digits each, the kinds "H", "S" ...), where a number is refused.
bool catalogue_number_field(const std::string& name) {
  for (const char* f : {"diskno", "disktray", "no_files", "no_dir", "used", "avail"})
    if (name == f) return true;
  return false;
}

constexpr std::size_t header_field = 25, rec_type_field = 26;  // in field_names

// Whether header and rec_type make one of the catalogue's two kinds of
// record: a disk record ("H" with "S" or "D") or a file record ("" with
// "R"), by which every service of the program tells them apart.
bool catalogue_kind(const std::string& header, const std::string& rec_type) {
  if (header == "H") return rec_type == "S" || rec_type == "D";
  return header.empty() && rec_type == "R";
}

// Checks one record's values (code page 437 already) and keeps it.
struct record_checker {
  const std::vector<std::string>& names;
  bool catalogue;  // the database is a Korvel catalogue (its 27 fields)
  parsed_records& out;

  bool add(const std::vector<std::string>& values, long line, std::string& error) {
    // A catalogue's values must fit the program's field buffers.
    const std::size_t value_limit = catalogue ? field_capacity - 1 : 0;
    std::size_t bytes = 2;
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (value_limit && values[i].size() > value_limit) {
        error = "line " + std::to_string(line) + ", field " + names[i] + ": " + std::to_string(values[i].size()) +
                " characters, more than the " + std::to_string(value_limit) + " a Korvel catalogue value holds";
        return false;
      }
      bytes += values[i].size() + 1;
      joined += values[i];
      joined += '\0';
    }
    if (bytes > max_record_bytes) {
      error = "line " + std::to_string(line) + ": the record would take " + std::to_string(bytes) +
              " bytes, more than the " + std::to_string(max_record_bytes) + " a record can hold";
      return false;
    }
    out.records.push_back(std::move(joined));
    out.lines.push_back(line);
    return true;
  }
};

bool read_csv(input_source& in, const std::vector<std::string>& names, record_checker& checker,
              std::string& error) {
  csv_reader reader(in);
  std::vector<std::string> row;
  long line = 0;
  int rc = reader.next(row, line, error);
  if (rc < 0) return false;
  if (rc == 0) {
    error = "the input is empty: CSV begins with a header row of field names (" + field_list(names) + ")";
    return false;
  }
  // A spreadsheet may begin the file with a byte order mark.
  if (row[0].compare(0, 3, "\xEF\xBB\xBF") == 0) row[0].erase(0, 3);
  std::vector<int> column_field;
  for (const std::string& name : row) {
    const int f = field_of(names, name);
    if (f < 0) {
      error = "line " + std::to_string(line) + ": \"" + name + "\" is not a field of the database (its fields: " +
              field_list(names) + ")";
      return false;
    }
    if (std::find(column_field.begin(), column_field.end(), f) != column_field.end()) {
      error = "line " + std::to_string(line) + ": the header names the field " + names[f] + " twice";
      return false;
    }
    column_field.push_back(f);
  }
  std::vector<std::string> values(names.size());
  while ((rc = reader.next(row, line, error)) == 1) {
    if (row.size() != column_field.size()) {
      error = "line " + std::to_string(line) + ": " + std::to_string(row.size()) + " values, but the header names " +
              std::to_string(column_field.size()) + " fields";
      return false;
    }
    for (std::string& v : values) v.clear();
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string why;
      if (!value_from_csv(row[c], values[static_cast<std::size_t>(column_field[c])], why)) {
        error = "line " + std::to_string(line) + ", field " + names[column_field[c]] + ": " + why;
        return false;
      }
    }
    if (!checker.add(values, line, error)) return false;
  }
  return rc == 0;
}

bool read_json(input_source& in, const std::vector<std::string>& names, record_checker& checker,
               std::string& error) {
  json_lines_reader reader(in);
  std::vector<json_member> members;
  std::vector<std::string> values(names.size());
  std::vector<bool> given(names.size());
  int rc;
  while ((rc = reader.next(members, error)) == 1) {
    for (std::string& v : values) v.clear();
    std::fill(given.begin(), given.end(), false);
    for (json_member& m : members) {
      const int f = field_of(names, m.first);
      if (f < 0) {
        error = "line " + std::to_string(reader.line) + ": \"" + m.first +
                "\" is not a field of the database (its fields: " + field_list(names) + ")";
        return false;
      }
      if (given[static_cast<std::size_t>(f)]) {
        error = "line " + std::to_string(reader.line) + ": the field " + names[f] + " is given twice";
        return false;
      }
      given[static_cast<std::size_t>(f)] = true;
      if (m.number && checker.catalogue) {
        const std::string where = "line " + std::to_string(reader.line) + ", field " + names[f] + ": ";
        if (!catalogue_number_field(names[f])) {
          error = where + "the number " + m.second + " where text is expected (write it as a JSON string)";
          return false;
        }
        if (m.second.find_first_not_of("0123456789") != std::string::npos) {
          error = where + "the number " + m.second + " is not a whole number of digits";
          return false;
        }
      }
      values[static_cast<std::size_t>(f)] = std::move(m.second);
    }
    // A record of JSON lines names its kind, as the export writes it.
    if (checker.catalogue && !catalogue_kind(values[header_field], values[rec_type_field])) {
      error = "line " + std::to_string(reader.line) + ": header \"" + values[header_field] + "\" and rec_type \"" +
              values[rec_type_field] +
              "\" make neither a disk record (header H, rec_type S or D) nor a file record (header empty, "
              "rec_type R)";
      return false;
    }
    if (!checker.add(values, reader.line, error)) return false;
  }
  return rc == 0;
}

// What adding the records will take on the disk, roughly and generously:
// each record's slot, and for each index its key in a leaf that a split
// may leave half full.
uint64_t room_needed(const parsed_records& p, const std::vector<directory_entry>& indexes,
                     const std::vector<std::string>& names) {
  uint64_t total = 64 * 1024;
  std::vector<std::size_t> starts(names.size());
  for (const std::string& rec : p.records) {
    total += rec.size() + 2;
    std::size_t at = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      starts[i] = at;
      at = rec.find('\0', at) + 1;
    }
    for (const directory_entry& e : indexes) {
      uint64_t key = 12;
      for (const std::string& f : e.fields) {
        const int n = field_of(names, f);
        if (n < 0) continue;
        key += rec.find('\0', starts[static_cast<std::size_t>(n)]) - starts[static_cast<std::size_t>(n)] + 1;
      }
      total += 2 * key;
    }
  }
  return total;
}

// Takes records [from, from + count) out again (see the top of the file).
// The number that could not be found or deleted.
std::size_t take_back(db_handle* db, const parsed_records& p, std::size_t from, std::size_t count) {
  std::unordered_map<std::string, std::size_t> wanted;
  for (std::size_t i = from; i < from + count; ++i) ++wanted[p.records[i]];
  std::size_t left = count;
  index_handle* physical = index_find(db, db_physical_index);
  if (!physical) return left;
  std::vector<char> buffer;
  std::vector<std::string_view> values;
  std::string key;
  int16_t rc = cur_first(db, physical);
  while (rc == 1 && left > 0) {
    rc = tool_read_record(db, physical, p.fields, buffer, values);
    if (rc != 1) break;
    key.clear();
    for (std::string_view v : values) {
      key.append(v);
      key += '\0';
    }
    auto it = wanted.find(key);
    if (it != wanted.end() && it->second > 0) {
      // The handle moves on to the next record by itself.
      if (rec_delete(db, physical) != 1) break;
      --it->second;
      --left;
      continue;
    }
    rc = cur_next(db, physical);
  }
  return left;
}

}  // namespace

int command_import(const tool_target& t, const exchange_request& r) {
  const std::string command = "import";
  tool_database d;
  // A larger pool than the other commands': adding many records touches
  // every index's path for each one.  256 blocks was the fastest measured
  // (22: twice the time; beyond 512 the pool's own search costs more).
  if (int code = d.open(command, t, tool_buffers)) return code;
  if (int code = d.refuse_unsound_definitions(t)) return code;

  parsed_records p;
  p.fields = d.field_names.size();
  bool catalogue = d.field_names.size() == static_cast<std::size_t>(field_count);
  for (std::size_t i = 0; catalogue && i < d.field_names.size(); ++i) catalogue = d.field_names[i] == field_names[i];
  record_checker checker{d.field_names, catalogue, p};
  auto in = std::make_unique<input_source>();
  std::string error;
  const bool read = r.format == exchange_format::csv ? read_csv(*in, d.field_names, checker, error)
                                                     : read_json(*in, d.field_names, checker, error);
  if (!read) {
    tool_fail(command, error + "; nothing was added");
    d.close();
    return 1;
  }

  struct statvfs fs {};
  if (statvfs(".", &fs) == 0) {
    const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    const uint64_t needed = room_needed(p, d.indexes, d.field_names);
    if (needed > free_bytes) {
      tool_fail(command, "not enough room: the records and their keys need about " + std::to_string(needed) +
                             " bytes, the disk has " + std::to_string(free_bytes) + " free; nothing was added");
      d.close();
      return 1;
    }
  }

  tool_progress progress;
  progress.begin(static_cast<int64_t>(p.records.size()), "records");
  std::vector<const char*> table(p.fields + 1, nullptr);
  for (std::size_t i = 0; i < p.records.size(); ++i) {
    const std::string& rec = p.records[i];
    std::size_t at = 0;
    for (std::size_t f = 0; f < p.fields; ++f) {
      table[f] = rec.data() + at;
      at = rec.find('\0', at) + 1;
    }
    if (rec_add(d.db, nullptr, table.data()) != 1) {
      progress.end();
      const std::string why = tool_engine_message();
      const std::size_t left = take_back(d.db, p, 0, i);
      // The failed record may have got in part way: it goes too if found.
      take_back(d.db, p, i, 1);
      const std::string outcome =
          left == 0 ? "the " + std::to_string(i) + " records added before it were taken out again"
                    : std::to_string(left) + " of the " + std::to_string(i) +
                          " records added before it could not be taken out again; "
                          "'korvel-db check' tells whether the files are sound";
      tool_fail(command, "line " + std::to_string(p.lines[i]) + ": " + why + "; " + outcome);
      if (!d.close())
        tool_fail(command, "the database could not be written out: make room, then run "
                           "'korvel-db reindex' and 'korvel-db check'");
      return 1;
    }
    progress.update(static_cast<int64_t>(i + 1));
  }
  progress.end();
  return d.close() ? 0 : 1;
}
