// Directory dates across the whole range a FAT entry holds (1980 to 2107)
// through the file manager's listing, cataloguing, the stored records, the
// listing of the detail pass and the printed reports: every date is MM/DD/YY with the year modulo 100,
// so no printed line runs past 80 columns, even with the longest comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cataloguing/fixture.h"
#include "cataloguing/pieces.h"

namespace {

// Year bits 0 (1980), 20 (2000), 47 (2027), 119 (2099) and 127 (2107).
struct dated_entry {
  const char* path;   // on the image
  const char* name;   // as the catalogue stores it
  const char* when;   // UTC, as the entry holds it
  const char* text;   // the stored date
};
const dated_entry dated[] = {
    {"OLD1980.TXT", "OLD1980.TXT", "1980-01-01 00:00:00", "01/01/80"},
    {"LEAP2000.TXT", "LEAP2000.TXT", "2000-02-29 12:00:00", "02/29/00"},
    {"NOW2027.TXT", "NOW2027.TXT", "2027-01-03 09:15:00", "01/03/27"},
    {"DIR2099/", "DIR2099", "2099-12-31 18:00:00", "12/31/99"},
    {"END2107.TXT", "END2107.TXT", "2107-12-31 23:59:58", "12/31/07"},
};
constexpr const char* label_time = "2107-12-31 22:00:00";

// 55 characters, the comment field's width: the detail listing breaks it
// after 46, the file name listing after 35, so each first line is exactly
// 80 columns when the date is eight characters.  (Its first letter is a
// capital: the field editor makes it one.)
const std::string long_comment = "C" + std::string(54, 'c');

// The printer stream as lines of text: NULs and the two-byte control
// sequences (ESC and a letter, with a trailing 1 where there is one) left
// out, split at CR LF and form feeds.
std::vector<std::string> printed_lines(const std::string& stream) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    char c = stream[i];
    if (c == '\x1B') {
      i += (i + 2 < stream.size() && stream[i + 2] == '\x01') ? 2 : 1;
    } else if (c == '\r' || c == '\0') {
    } else if (c == '\n' || c == '\f') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

TEST(Dates, EveryYearOfADirectoryEntryIsTwoDigitsInRecordsListingsAndReports) {
  temp_dir dir;
  std::vector<image_entry> entries;
  for (const dated_entry& d : dated) entries.push_back({.path = d.path, .size = 100, .time = d.when});
  std::string image = dir.file("dates.img");
  ASSERT_EQ(make_floppy(image, entries, {.label = "YEARS", .label_time = label_time}), "");
  write_file(dir.file("korvl.ini"), "C: 0");

  // Detail pass with a comment of full width on every entry; the listing
  // line of the last entry is snapped before its comment is typed.
  std::string pass;
  for (std::size_t i = 0; i <= std::size(dated); ++i)
    pass += (i == std::size(dated) ? "<snap=last>" : "") + std::string("<Enter>") + long_comment + "<Enter>";
  korvel_options o;
  o.dir = dir.path;
  o.args = {"--drive", "A:=" + image, "--printer", dir.file("out.prn")};
  std::vector<std::string> pieces = {
      // First the file manager's listing of the diskette (four-digit years).
      std::string(enter_creating) + "<Ctrl-P><Del>A:\\*.*<Enter><Enter><snap=manager><Esc>" +
          form_keys("7", "3", "Dates", "Test", "Years", "Label comment") + read_keys() + "dy" + pass,
      "<Space><Esc>",
      // Reports: the detail listing of all disks, then the file name listing.
      "ID<Enter><Enter><Enter>", "F<Enter><Enter>", "RQ"};
  o.keys = pieces.front();
  o.in_child = later_pieces(pieces);
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The file manager's lines of 50 columns.
  const korvel_screen& manager = r.snap("manager");
  for (const char* line : {" YEARS          <VOLID>  31 Dec 2107   10:00  pm  ",
                           " OLD1980  TXT       100   1 Jan 1980   12:00  am  ",
                           " LEAP2000 TXT       100  29 Feb 2000   12:00  pm  ",
                           " DIR2099          <DIR>  31 Dec 2099    6:00  pm  ",
                           " END2107  TXT       100  31 Dec 2107   11:59  pm  "})
    EXPECT_TRUE(contains(manager.text, line)) << line << "\n" << manager.text;
  // The file listing window's line of the 2107 entry.
  EXPECT_TRUE(contains(r.snap("last").text, "END2107.TXT   00000100  12/31/07   11:59 pm"))
      << r.snap("last").text;

  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), std::size(dated) + 2);
  EXPECT_EQ(records[0][f_filename], "YEARS");
  EXPECT_EQ(records[0][f_date], "12/31/07");
  for (std::size_t i = 0; i < std::size(dated); ++i) {
    SCOPED_TRACE(dated[i].name);
    EXPECT_EQ(records[i + 1][f_filename], dated[i].name);
    EXPECT_EQ(records[i + 1][f_date], dated[i].text);
  }
  const record& disk = records.back();
  EXPECT_EQ(disk[f_datemo] + "/" + disk[f_dateda] + "/" + disk[f_dateyr], "12/31/07");

  std::string out = read_file(dir.file("out.prn"));
  std::vector<std::string> lines = printed_lines(out);
  ASSERT_GT(lines.size(), 20u);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << "[" << line << "]";
  auto printed = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(printed("Volume Label: YEARS                                  Created on: 12/31/07"));
  for (const dated_entry& d : dated) {
    SCOPED_TRACE(d.name);
    bool directory = d.path[std::strlen(d.path) - 1] == '/';
    // The detail listing: name, size, date and the comment's first 46
    // characters; the file name listing: tray, disk, name, size, date and
    // the first 35.
    char detail[96], by_name[96];
    std::snprintf(detail, sizeof detail, "%-12s  %-8s  %-8s  %s", d.name, directory ? "<DIR>" : "00000100",
                  d.text, long_comment.substr(0, 46).c_str());
    std::snprintf(by_name, sizeof by_name, "  3    7   %-12.12s  %-8s  %-8s  %s", d.name,
                  directory ? "<DIR>" : "00000100", d.text, long_comment.substr(0, 35).c_str());
    EXPECT_TRUE(printed(detail)) << detail;
    EXPECT_TRUE(printed(by_name)) << by_name;
  }
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

}  // namespace
