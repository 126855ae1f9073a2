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

struct hit_writer {
  listing_format format;
  output_sink out;
  long hits = 0;

  void header() {
    if (format == listing_format::csv)
      listing_csv_row(out, {"disk", "tray", "title", "filename", "size", "date", "comment"});
  }
  void hit(const record_reader& r, const std::string& title) {
    const file_record_fields& f = file_fields();
    const std::string size = listing_size(r[f.size]);
    ++hits;
    if (format == listing_format::csv) {
      listing_csv_row(out, {std::string(r[f.diskno]), std::string(r[f.disktray]), title,
                            std::string(r[f.filename]), size, std::string(r[f.date]),
                            std::string(r[f.comment2])});
      return;
    }
    std::string line;
    if (format == listing_format::json) {
      line += '{';
      listing_json_member(line, "disk", r[f.diskno], true);
      listing_json_member(line, "tray", r[f.disktray]);
      listing_json_member(line, "title", title);
      listing_json_member(line, "filename", r[f.filename]);
      listing_json_member(line, "size", size);
      listing_json_member(line, "date", r[f.date]);
      listing_json_member(line, "comment", r[f.comment2]);
      line += "}\n";
    } else {
      line = listing_cell(r[f.diskno], 3, true) + ' ' + listing_cell(r[f.disktray], 3, true) + "  " +
             listing_cell(title, 30) + "  " + listing_cell(r[f.filename], 12) + "  " + listing_cell(size, 10, true) +
             "  " + listing_cell(r[f.date], 8) + "  " + listing_text(r[f.comment2]);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      line += '\n';
    }
    out.put(line);
  }
};

}  // namespace

int command_find(const tool_target& t, const collection_request& request) {
  tool_database d;
  if (int code = d.open("find", t, tool_buffers)) return code;
  index_handle* idex4 = index_find(d.db, "Idex4");
  disk_titles titles;
  titles.db = d.db;
  titles.idex1 = index_find(d.db, "Idex1");
  if (!idex4 || !titles.idex1) {
    tool_fail("find", "this database has no Idex4 and Idex1: it is not a Korvel catalogue");
    return d.finish(1);
  }
  signal(SIGPIPE, SIG_IGN);
  hit_writer w{request.format, {}, 0};
  w.header();
  const file_record_fields& f = file_fields();
  record_reader r;
  std::string title;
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
          if (!titles.title(std::string(r[f.diskno]), std::string(r[f.disktray]), title)) {
            rc = -1;
            break;
          }
          w.hit(r, title);
        }
      }
      rc = cur_next(d.db, idex4);
    }
    if (rc == -1) {
      tool_fail("find", "reading the catalogue: " + d.engine_message());
      return d.finish(1);
    }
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
