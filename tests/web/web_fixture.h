// web_fixture.h: the catalogue the web catalogue's tests export, and small
// readers of what the export wrote.
//
// The catalogue (made with korvel-db, its values as the program stores
// them): tray 1 holds disks 2 and 10 (numbers that text order would turn
// round), tray 2 the summary disk 1, tray 10 disk 5 with 5,000 files whose
// comments are long enough to cut its page into parts; one file record has
// no disk record.  Page numbers (d/N.html): disk 2 of tray 1 is 1, disk 10
// is 2, disk 1 of tray 2 is 3, disk 5 of tray 10 is 4.
//
// Disk 2 (d/1.html): README.TXT, GAME.EXE, GAME1.EXE and "<b>bold</b>";
// its comment is a <script> element.  Disk 10 (d/2.html), "Café games"
// (é as code page 437 byte 0x82): NOTES.DOC with the comment "read me
// first", the directory DATA and the volume label.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/catalogue_tool.h"
#include "support/run_korvel.h"

inline catalogue_record disk_record(const std::string& no, const std::string& tray, const std::string& title,
                                    const std::string& kind, const std::string& category = "",
                                    const std::string& comment = "") {
  catalogue_record r(27);
  r[f_diskno] = no;
  r[f_disktray] = tray;
  r[f_disktitle] = title;
  r[f_disk_cat] = category;
  r[f_disk_sub] = "Sub " + no;
  r[f_datemo] = "03";
  r[f_dateda] = "14";
  r[f_dateyr] = "91";
  r[f_volumeid] = "VOL" + no;
  r[f_no_files] = "3";
  r[f_no_dir] = "1";
  r[f_used] = "12345";
  r[f_avail] = "67890";
  r[f_labeldate] = "01/02/93";
  r[f_comment1] = comment;
  r[f_header] = "H";
  r[f_rec_type] = kind;
  return r;
}

inline catalogue_record file_record(const std::string& no, const std::string& tray, const std::string& name,
                                    const std::string& comment = "", const std::string& type = "File") {
  catalogue_record r(27);
  r[f_diskno] = no;
  r[f_disktray] = tray;
  r[f_filename] = name;
  r[f_type] = type;
  r[f_date] = "03/07/91";
  r[f_time] = "01:05 pm";
  r[f_size] = "00000100";
  r[f_archive] = "*";
  r[f_comment2] = comment;
  r[f_rec_type] = "R";
  return r;
}

struct web_catalogue {
  temp_dir dir;

  void make() {
    ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
    std::vector<catalogue_record> records = {
        disk_record("2", "1", "Games", "D", "GAMES", "<script>document.title='pwned'</script>"),
        file_record("2", "1", "README.TXT"),
        file_record("2", "1", "GAME.EXE"),
        file_record("2", "1", "GAME1.EXE"),
        file_record("2", "1", "<b>bold</b>"),
        disk_record("10", "1", "Caf\x82 games", "D", "GAMES"),
        file_record("10", "1", "NOTES.DOC", "read me first"),
        file_record("10", "1", "DATA", "", "Directory"),
        file_record("10", "1", "VOL10", "", "Volume ID"),
        disk_record("1", "2", "Utilities", "S", "UTIL"),
        file_record("7", "1", "ORPHAN.TXT"),
        disk_record("5", "10", "Many", "D", "LOTS"),
    };
    const std::string long_comment(55, '&');  // five bytes each in a page
    for (int i = 0; i < 5000; ++i) records.push_back(file_record("5", "10", "MANY" + std::to_string(i) + ".TXT", long_comment));
    ASSERT_TRUE(catalogue_add(dir.path, records));
  }
  std::string site() const { return dir.file("site"); }
  catalogue_tool_result export_site(const std::string& options, const std::string& folder = "") const {
    return catalogue_tool(dir.path, "export @ --format html " + shell_quote(folder.empty() ? site() : folder) +
                                        (options.empty() ? "" : " " + options));
  }
};

// "WIDTHxHEIGHT" of a PNG file, from its header; "" when it is none.
inline std::string png_size(const std::string& path) {
  std::string b = read_file(path);
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return "";
  auto word = [&](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 3]));
  };
  return std::to_string(word(16)) + "x" + std::to_string(word(20));
}

// The pixels darker than mid-grey in rows [from, to) of a PNG picture; -1
// when it cannot be read.
inline int dark_pixels(const std::string& path, int from, int to) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return -1;
  }
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image), width = cairo_image_surface_get_width(image);
  int n = 0;
  for (int y = from; y < to && y < cairo_image_surface_get_height(image); ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p;
      std::memcpy(&p, data + y * stride + 4 * x, 4);
      if (((p >> 8) & 0xFF) < 128) ++n;
    }
  cairo_surface_destroy(image);
  return n;
}

// A UTF-8 text as a JavaScript string literal.
inline std::string js_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '<') {
      out += "\\u003c";
      continue;
    }
    out += c;
  }
  return out + "\"";
}
