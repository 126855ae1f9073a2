// collection_args.cpp: the arguments of `korvel-db find`, `duplicates`
// and `trays`, their open of the catalogue, and the output helpers they
// share (collection.h).
#include <cctype>

#include "catalogue/duplicates.h"
#include "collection.h"
#include "csv.h"
#include "exchange_text.h"
#include "file_pattern.h"
#include "engine/engine.h"
#include "platform/cp437.h"
#include "tool_database.h"

// Every name is looked up even after one is missing, so each `found` is written, null for a
// missing index, and the message lists all the names asked for, not just the missing ones. On 0
// the database stays open in `d` and the caller must finish it; after a failed lookup it is
// finished here.
int collection_open(tool_database& d, const std::string& command, const tool_target& t,
                    const std::vector<collection_index>& indexes) {
  d.host_reason = true;
  if (int code = d.open_database(command, t, tool_buffers, false)) return code;
  std::string names;
  bool all = true;
  for (const collection_index& i : indexes) {
    *i.found = index_find(d.db, i.name);
    all = all && *i.found;
    names += (names.empty() ? "" : " and ") + std::string(i.name);
  }
  if (all) return 0;
  tool_fail(command, "this database has no " + names + ": it is not a Korvel catalogue");
  return d.finish(1);
}

// `r` is filled as the arguments are read, so after a false return it may be half set. A repeated
// option overrides the earlier one, while patterns add up.
bool collection_parse(const std::string& command, const std::vector<std::string>& args,
                      collection_request& r, std::string& problem) {
  r.by = duplicate_key_named("name-size");
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // For `find` and `trays`, `--by` fails this test and ends as an unknown option below.
    if (a == "--format" || (a == "--by" && command == "duplicates")) {
      if (i + 1 >= args.size()) {
        problem = command + ": " + a + " needs a value";
        return false;
      }
      const std::string& v = args[++i];
      if (a == "--by") {
        // Content has no duplicate_key, so `by` goes null and the flag stands in for it; both
        // unset means an unknown name.
        r.by_content = v == "content";
        r.by = r.by_content ? nullptr : duplicate_key_named(v);
        if (!r.by && !r.by_content) {
          problem = "duplicates: unknown --by " + v + " (name, name-size or content)";
          return false;
        }
        continue;
      }
      if (v == "text")
        r.format = listing_format::text;
      else if (v == "csv")
        r.format = listing_format::csv;
      else if (v == "json")
        r.format = listing_format::json;
      else {
        problem = command + ": unknown format " + v + " (text, csv or json)";
        return false;
      }
    } else if (!a.empty() && a[0] == '-') {
      problem = command + ": unknown option " + a;
      return false;
    } else if (command == "find") {
      // Converted before the check, so the pattern is in the stored values' code page; the message
      // quotes the argument as typed.
      std::string pattern = cp437_from_utf8(a), why;
      if (!file_pattern_valid(pattern, why)) {
        problem = "find: '" + a + "' is not a file pattern: " + why;
        return false;
      }
      r.patterns.push_back(pattern);
    } else {
      problem = command + ": unexpected argument " + a;
      return false;
    }
  }
  if (command == "find" && r.patterns.empty()) {
    problem = "find: at least one PATTERN is needed";
    return false;
  }
  return true;
}

std::string listing_text(std::string_view value) { return csv_of_value(value); }

// The cut keeps `v` within `width`, so the pad length cannot wrap below zero. "ABC" at width 5
// gives "ABC  ", or "  ABC" with `right`. An escaped control byte still widens the cell, as
// escaping comes after padding.
std::string listing_cell(std::string_view value, std::size_t width, bool right) {
  std::string v(value.substr(0, width));
  std::string pad(width - v.size(), ' ');
  return listing_text(right ? pad + v : v + pad);
}

void listing_csv_row(output_sink& out, const std::vector<std::string>& values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    csv_append_field(line, csv_of_value(values[i]));
  }
  line += "\r\n";
  out.put(line);
}

void listing_json_member(std::string& line, const char* name, std::string_view value, bool first) {
  if (!first) line += ',';
  append_json_of_value(line, name);
  line += ':';
  append_json_of_value(line, value);
}

// Works on the digits as text, so no length can overflow: "0000" gives "0", and an empty value
// stays empty.
std::string listing_size(std::string_view stored) {
  bool digits = !stored.empty();
  // The cast matters: isdigit is undefined for a negative char, which a code page 437 letter can
  // be.
  for (char c : stored) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (!digits) return std::string(stored);
  std::size_t nz = stored.find_first_not_of('0');
  return nz == std::string_view::npos ? "0" : std::string(stored.substr(nz));
}
