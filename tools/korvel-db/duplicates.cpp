// duplicates.cpp: `korvel-db duplicates PATH [--by name|name-size|content]
// [--format text|csv|json]`: the groups of file records on two or more
// diskettes that share the key (catalogue/duplicates.h), largest wasted
// size first, each with its copies and their diskettes.
//
// text: a line per group ("GAME.EXE  12345 bytes  3 copies on 3 diskettes,
//       24690 bytes wasted"), then a line per copy (disk, tray, title,
//       name, size, date), then an empty line;
// csv:  a row per copy: group number, key name, key size, wasted, disk,
//       tray, title, filename, size, date;
// json: an object per group (size null when its copies differ in size,
//       largest the largest) with its copies as an array.
// --by content groups by the SHA-256 the image catalogue beside the
// catalogue keeps for files read in detail from an image
// (images/content_key.h); files whose content is not known are in no
// group.
#include <signal.h>

#include <cstring>

#include "catalogue/duplicates.h"
#include "collection.h"
#include "images/content_key.h"
#include "images/images.h"
#include "engine/engine.h"
#include "tool_database.h"

namespace {

tool_progress* progress_line = nullptr;
void progress_step(int64_t records) {
  if (progress_line && records % 1024 == 0) progress_line->update(records);
}

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

int command_duplicates(const tool_target& t, const collection_request& request) {
  tool_database d;
  index_handle* idex4 = nullptr;
  disk_titles titles;
  if (int code = collection_open(d, "duplicates", t, {{"Idex4", &idex4}, {"Idex1", &titles.idex1}})) return code;
  titles.db = d.db;
  const duplicate_key* by = request.by_content ? images_content_key(t.engine_path, d.db, titles.idex1) : request.by;
  if (std::string note = images_take_note(); !note.empty())
    std::fprintf(stderr, "korvel-db: duplicates: %s\n", note.c_str());
  if (!by) {
    tool_fail("duplicates", images_problem());
    return d.finish(1);
  }
  const duplicate_key& key = *by;
  signal(SIGPIPE, SIG_IGN);
  std::deque<duplicate_group> groups;
  {
    tool_progress progress;
    progress.begin(0, "records");
    progress_line = &progress;
    int16_t rc = duplicate_groups(d.db, idex4, key, groups, progress_step);
    progress_line = nullptr;
    if (rc != 1) {
      tool_fail("duplicates", "reading the catalogue: " + d.engine_message());
      return d.finish(1);
    }
  }
  output_sink out;
  if (request.format == listing_format::csv)
    listing_csv_row(out, {"group", "name", "size", "wasted", "disk", "tray", "title", "filename", "filesize", "date"});
  std::vector<duplicate_copy> copies;
  std::string title, line;
  long number = 0;
  for (const duplicate_group& g : groups) {
    if (out.failed()) break;
    ++number;
    if (duplicate_copies(d.db, idex4, key, g, copies) != 1) {
      tool_fail("duplicates", "reading the catalogue: " + d.engine_message());
      return d.finish(1);
    }
    const std::string size = g.one_size ? std::to_string(g.size) : "";
    line.clear();
    if (request.format == listing_format::text) {
      line = listing_text(g.name) + "  " +
             (g.one_size ? plural(g.size, "byte", "bytes") : "up to " + plural(g.size, "byte", "bytes")) + "  " +
             plural(g.copies, "copy", "copies") + " on " + plural(g.diskettes, "diskette", "diskettes") + ", " +
             plural(g.wasted, "byte", "bytes") + " wasted\n";
    } else if (request.format == listing_format::json) {
      line = "{";
      listing_json_member(line, "name", g.name, true);
      line += ",\"size\":" + (g.one_size ? size : std::string("null")) + ",\"largest\":" + std::to_string(g.size) +
              ",\"wasted\":" + std::to_string(g.wasted) + ",\"copies\":" + std::to_string(g.copies) +
              ",\"diskettes\":" + std::to_string(g.diskettes) + ",\"files\":[";
    }
    bool first = true;
    for (const duplicate_copy& c : copies) {
      if (!titles.title(c.diskno, c.disktray, title)) {
        tool_fail("duplicates", "reading the catalogue: " + d.engine_message());
        return d.finish(1);
      }
      const std::string file_size = listing_size(c.size);
      if (request.format == listing_format::csv) {
        listing_csv_row(out, {std::to_string(number), g.name, size, std::to_string(g.wasted), c.diskno, c.disktray,
                              title, c.filename, file_size, c.date});
      } else if (request.format == listing_format::json) {
        line += first ? "{" : ",{";
        listing_json_member(line, "disk", c.diskno, true);
        listing_json_member(line, "tray", c.disktray);
        listing_json_member(line, "title", title);
        listing_json_member(line, "filename", c.filename);
        listing_json_member(line, "size", file_size);
        listing_json_member(line, "date", c.date);
        line += '}';
      } else {
        std::string l = "  " + listing_cell(c.diskno, 3, true) + ' ' + listing_cell(c.disktray, 3, true) + "  " +
                        listing_cell(title, 30) + "  " + listing_cell(c.filename, 12) + "  " +
                        listing_cell(file_size, 10, true) + "  " + listing_text(c.date);
        while (!l.empty() && l.back() == ' ') l.pop_back();
        line += l + '\n';
      }
      first = false;
    }
    if (request.format == listing_format::json) line += "]}\n";
    if (request.format == listing_format::text) line += '\n';
    out.put(line);
  }
  if (!out.flush()) {
    tool_fail("duplicates", std::string("cannot write the output: ") + std::strerror(out.error));
    return d.finish(1);
  }
  return d.finish(0);
}
