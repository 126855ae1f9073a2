// trays.cpp: `korvel-db trays PATH [--format text|csv|json]`: per tray,
// the number of diskettes, the lowest and highest disk number, the
// numbers missing between them, the numbers used by more than one disk
// record of the tray, and the disk numbers that are not numbers.
//
// The disk records (header "H") are read through Idex2 (tray, then
// header), so the trays come in the index's order; a tray's file records
// (header "") come first in it and are jumped over, not read.  A disk number is a
// number when, leading and trailing blanks aside, it is all digits ("007"
// is 7).  Lists are written as ranges ("4 7-9"); in CSV as one text per
// list, in JSON as arrays of numbers (missing ones as [from, to] pairs).
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "catalogue/file_records.h"
#include "collection.h"
#include "engine/engine.h"
#include "exchange_text.h"
#include "tool_database.h"

namespace {

struct tray_audit {
  std::string tray;
  long diskettes = 0;
  std::map<long, int> numbers;  // number -> disk records using it
  std::vector<std::string> not_numbers;
};

bool disk_number(std::string_view text, long& n) {
  std::size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  if (a == std::string_view::npos) return false;
  text = text.substr(a, b - a + 1);
  if (text.size() > 9) return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

// The gaps between the lowest and the highest number, as [from, to].
std::vector<std::pair<long, long>> missing(const tray_audit& t) {
  std::vector<std::pair<long, long>> gaps;
  long previous = -1;
  for (const auto& [n, uses] : t.numbers) {
    if (previous >= 0 && n > previous + 1) gaps.emplace_back(previous + 1, n - 1);
    previous = n;
  }
  return gaps;
}

std::string ranges_text(const std::vector<std::pair<long, long>>& ranges) {
  std::string s;
  for (const auto& [a, b] : ranges) {
    if (!s.empty()) s += ' ';
    s += std::to_string(a);
    if (b != a) s += '-' + std::to_string(b);
  }
  return s;
}

std::vector<long> twice(const tray_audit& t) {
  std::vector<long> v;
  for (const auto& [n, uses] : t.numbers)
    if (uses > 1) v.push_back(n);
  return v;
}

void write_tray(output_sink& out, listing_format format, const tray_audit& t) {
  const bool any = !t.numbers.empty();
  const std::string low = any ? std::to_string(t.numbers.begin()->first) : "";
  const std::string high = any ? std::to_string(t.numbers.rbegin()->first) : "";
  const auto gaps = missing(t);
  const auto doubles = twice(t);
  std::string twice_text;
  for (long n : doubles) twice_text += (twice_text.empty() ? "" : " ") + std::to_string(n);
  std::string odd_text;
  for (const std::string& s : t.not_numbers) odd_text += (odd_text.empty() ? "" : " ") + s;
  if (format == listing_format::csv) {
    listing_csv_row(out, {t.tray, std::to_string(t.diskettes), low, high, ranges_text(gaps), twice_text, odd_text});
    return;
  }
  std::string line;
  if (format == listing_format::json) {
    line = "{";
    listing_json_member(line, "tray", t.tray, true);
    line += ",\"diskettes\":" + std::to_string(t.diskettes);
    line += ",\"lowest\":" + (any ? low : std::string("null"));
    line += ",\"highest\":" + (any ? high : std::string("null"));
    line += ",\"missing\":[";
    for (std::size_t i = 0; i < gaps.size(); ++i)
      line += (i ? ",[" : "[") + std::to_string(gaps[i].first) + ',' + std::to_string(gaps[i].second) + ']';
    line += "],\"twice\":[";
    for (std::size_t i = 0; i < doubles.size(); ++i) line += (i ? "," : "") + std::to_string(doubles[i]);
    line += "],\"not_numbers\":[";
    for (std::size_t i = 0; i < t.not_numbers.size(); ++i) {
      if (i) line += ',';
      append_json_of_value(line, t.not_numbers[i]);
    }
    line += "]}\n";
  } else {
    line = "tray " + listing_text(t.tray) + ": " + std::to_string(t.diskettes) +
           (t.diskettes == 1 ? " diskette" : " diskettes");
    if (any) line += ", disks " + low + (high != low ? " to " + high : "");
    line += "; missing: " + (gaps.empty() ? std::string("none") : ranges_text(gaps));
    line += "; used twice: " + (doubles.empty() ? std::string("none") : twice_text);
    if (!t.not_numbers.empty()) line += "; not numbers: " + listing_text(odd_text);
    line += '\n';
  }
  out.put(line);
}

}  // namespace

int command_trays(const tool_target& target, const collection_request& request) {
  tool_database d;
  index_handle* idex2 = nullptr;
  if (int code = collection_open(d, "trays", target, {{"Idex2", &idex2}})) return code;
  signal(SIGPIPE, SIG_IGN);
  output_sink out;
  if (request.format == listing_format::csv)
    listing_csv_row(out, {"tray", "diskettes", "lowest", "highest", "missing", "twice", "not_numbers"});
  const file_record_fields& f = file_fields();
  record_reader r;
  tray_audit t;
  bool have = false;
  int16_t rc = cur_first(d.db, idex2);
  while (rc == 1 && !out.failed()) {
    rc = r.read(d.db, idex2);
    if (rc != 1) break;
    if (r[f.header].empty()) {
      // A file record: its tray's disk records come after all of them
      // (header "" sorts before "H"), so the walk jumps there -- always
      // forward, as nothing sorts between "" and a later key of the tray.
      const std::string tray(r[f.disktray]);
      const char* key[] = {tray.c_str(), "H", nullptr};
      rc = cur_find(d.db, idex2, key);
      if (rc == 2 || rc == 3) rc = 1;
      continue;
    }
    if (r[f.header] == "H") {
      if (!have || r[f.disktray] != t.tray) {
        if (have) write_tray(out, request.format, t);
        t = tray_audit{};
        t.tray.assign(r[f.disktray]);
        have = true;
      }
      ++t.diskettes;
      long n = 0;
      if (disk_number(r[f.diskno], n))
        ++t.numbers[n];
      else
        t.not_numbers.emplace_back(r[f.diskno]);
    }
    rc = cur_next(d.db, idex2);
  }
  if (rc == -1) {
    tool_fail("trays", "reading the catalogue: " + d.engine_message());
    return d.finish(1);
  }
  if (have) write_tray(out, request.format, t);
  if (!out.flush()) {
    tool_fail("trays", std::string("cannot write the output: ") + std::strerror(out.error));
    return d.finish(1);
  }
  return d.finish(0);
}
