// find.cpp: `korvel-db find PATH PATTERN... [--format text|csv|json]`:
// the file records whose name matches one of the DOS patterns, with the
// diskette each is on.
//
// Each pattern is looked up through the file-name index Idex4 (file name,
// then record kind): from its fixed part (file_pattern.h) to the first
// name that no longer begins with it, so a pattern such as GAME* reads
// only the names beginning with GAME; a pattern that begins with a
// wildcard reads the whole index.  The engine orders names with ASCII
// letters folded, so the names beginning with a fixed part are together.
// A record found by two patterns is listed once, under the first.
// Volume labels are not files: only records of files and directories
// count.  Exit 1 when nothing matches.
#include <signal.h>

#include <cstring>
#include <set>

#include "catalogue/file_records.h"
#include "collection.h"
#include "engine/engine.h"
#include "file_pattern.h"
#include "tool_database.h"

namespace {

bool begins_with_folded(std::string_view name, const std::string& fixed) {
  if (name.size() < fixed.size()) return false;
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != fixed[i]) return false;
  }
  return true;
}

// A file record found, kept until its batch is written.
struct found {
  std::string diskno, disktray, filename, size, date, comment;
};

// Hits are written in batches: when a batch wants many diskettes' titles,
// they are all read at once (disk_titles::load_all) rather than searched
// for one by one.
constexpr std::size_t batch_size = 4096;
constexpr std::size_t load_all_from = 1024;  // diskettes a batch wants

struct hit_writer {
  listing_format format;
  output_sink out;
  long hits = 0;

  void header() {
    if (format == listing_format::csv)
      listing_csv_row(out, {"disk", "tray", "title", "filename", "size", "date", "comment"});
  }
  void hit(const found& r, const std::string& title) {
    const std::string size = listing_size(r.size);
    ++hits;
    if (format == listing_format::csv) {
      listing_csv_row(out, {r.diskno, r.disktray, title, r.filename, size, r.date, r.comment});
      return;
    }
    std::string line;
    if (format == listing_format::json) {
      line += '{';
      listing_json_member(line, "disk", r.diskno, true);
      listing_json_member(line, "tray", r.disktray);
      listing_json_member(line, "title", title);
      listing_json_member(line, "filename", r.filename);
      listing_json_member(line, "size", size);
      listing_json_member(line, "date", r.date);
      listing_json_member(line, "comment", r.comment);
      line += "}\n";
    } else {
      line = listing_cell(r.diskno, 3, true) + ' ' + listing_cell(r.disktray, 3, true) + "  " +
             listing_cell(title, 30) + "  " + listing_cell(r.filename, 12) + "  " + listing_cell(size, 10, true) +
             "  " + listing_cell(r.date, 8) + "  " + listing_text(r.comment);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      line += '\n';
    }
    out.put(line);
  }
  // Writes the batch with the titles of its diskettes.  False with
  // db_error set when a title cannot be read.
  bool flush(std::vector<found>& batch, disk_titles& titles) {
    if (!titles.complete) {
      std::set<std::pair<std::string, std::string>> wanted;
      for (const found& h : batch)
        if (!titles.known.count({h.diskno, h.disktray})) wanted.emplace(h.diskno, h.disktray);
      if (wanted.size() >= load_all_from && !titles.load_all()) return false;
    }
    std::string title;
    for (const found& h : batch) {
      if (!titles.title(h.diskno, h.disktray, title)) return false;
      hit(h, title);
    }
    batch.clear();
    return true;
  }
};

}  // namespace

int command_find(const tool_target& t, const collection_request& request) {
  tool_database d;
  index_handle* idex4 = nullptr;
  disk_titles titles;
  if (int code = collection_open(d, "find", t, {{"Idex4", &idex4}, {"Idex1", &titles.idex1}})) return code;
  titles.db = d.db;
  titles.idex8 = index_find(d.db, "Idex8");
  signal(SIGPIPE, SIG_IGN);
  hit_writer w{request.format, {}, 0};
  w.header();
  const file_record_fields& f = file_fields();
  record_reader r;
  std::vector<found> batch;
  for (std::size_t p = 0; p < request.patterns.size() && !w.out.failed(); ++p) {
    const std::string& pattern = request.patterns[p];
    const std::string fixed = file_pattern_fixed_part(pattern);
    int16_t rc;
    if (fixed.empty()) {
      rc = cur_first(d.db, idex4);
    } else {
      const char* from[] = {fixed.c_str(), nullptr};
      rc = cur_find(d.db, idex4, from);
      if (rc == 2 || rc == 3) rc = 1;  // on the first key not less than it (or at the end: -3 below)
    }
    while (rc == 1 && !w.out.failed()) {
      rc = r.read(d.db, idex4);
      if (rc != 1) break;
      std::string_view name = r[f.filename];
      if (!fixed.empty() && !begins_with_folded(name, fixed)) break;
      if (is_file_record(r) && (r[f.type].empty() || r[f.type][0] != 'V') &&
          file_pattern_match(pattern, std::string(name))) {
        // A name an earlier pattern matches was listed with it.
        bool earlier = false;
        for (std::size_t q = 0; q < p && !earlier; ++q) earlier = file_pattern_match(request.patterns[q], std::string(name));
        if (!earlier) {
          batch.push_back({std::string(r[f.diskno]), std::string(r[f.disktray]), std::string(name),
                           std::string(r[f.size]), std::string(r[f.date]), std::string(r[f.comment2])});
          if (batch.size() == batch_size && !w.flush(batch, titles)) {
            rc = -1;
            break;
          }
        }
      }
      rc = cur_next(d.db, idex4);
    }
    if (rc == -1) {
      tool_fail("find", "reading the catalogue: " + d.engine_message());
      return d.finish(1);
    }
  }
  if (!w.flush(batch, titles)) {
    tool_fail("find", "reading the catalogue: " + d.engine_message());
    return d.finish(1);
  }
  if (!w.out.flush()) {
    tool_fail("find", std::string("cannot write the output: ") + std::strerror(w.out.error));
    return d.finish(1);
  }
  if (w.hits == 0) {
    tool_fail("find", "no file record matches");
    return d.finish(1);
  }
  return d.finish(0);
}
