// Fixtures of the browser's tests (see fixture.h).
#include "browse/fixture.h"

#include <gtest/gtest.h>

// Builds catalogue records field by field, stores them with the database tool in a temporary
// directory, runs the program headless there and reads the records back. A test makes records with
// disk_record and file_record or takes sample_records, hands them to make_catalogue, drives the
// program with run_browser, then looks at stored and catalogue_sound. The catalogue on disk in the
// temp_dir is the only state these steps share, so make_catalogue has to run before a browse of
// prepared records.
catalogue_record disk_record(const std::string& diskno, const std::string& tray,
                             const std::string& title, const std::string& category,
                             const std::string& subject, const std::string& rec_type,
                             const std::string& comment1) {
  catalogue_record r(27);
  r[f_diskno] = diskno;
  r[f_disktray] = tray;
  r[f_disktitle] = title;
  r[f_disk_cat] = category;
  r[f_disk_sub] = subject;
  // The disk view joins these three parts, so every disk record reads "Created on 03/14/15" there.
  r[f_datemo] = "03";
  r[f_dateda] = "14";
  r[f_dateyr] = "15";
  r[f_volumeid] = "VOL" + diskno;
  r[f_no_files] = "2";
  r[f_no_dir] = "1";
  r[f_used] = "12345";
  r[f_avail] = "1400000";
  r[f_labeldate] = "01/02/24";
  r[f_comment1] = comment1;
  r[f_header] = "H";
  r[f_rec_type] = rec_type;
  return r;
}

catalogue_record file_record(const std::string& diskno, const std::string& tray,
                             const std::string& name, const std::string& comment2,
                             const std::string& type) {
  catalogue_record r(27);
  r[f_diskno] = diskno;
  r[f_disktray] = tray;
  r[f_filename] = name;
  r[f_type] = type;
  r[f_date] = "03/07/91";
  r[f_time] = "01:05 pm";
  // A directory has "<DIR>" in place of the eight digits and no archive mark: TOOLS on disk 9 gets
  // "<DIR>" and "", CHESS.EXE gets "00000100" and "*".
  r[f_size] = type == "Directory" ? "<DIR>" : "00000100";
  r[f_archive] = type == "Directory" ? "" : "*";
  r[f_comment2] = comment2;
  r[f_rec_type] = "R";
  return r;
}

std::vector<catalogue_record> sample_records() {
  // The values are chosen to collide: GAMES and README.TXT occur twice, GAMESX and UTILITIES begin
  // with another record's category, and disks 10 and 12 sort before 7 as text. Changing one shifts
  // the matches that the lookup tests expect.
  return {disk_record("7", "2", "Games disk", "GAMES", "Arcade", "D", "Arcade classics"),
          file_record("7", "2", "CHESS.EXE"),
          file_record("7", "2", "README.TXT", "Read me first"),
          disk_record("8", "2", "More games", "GAMES", "Board", "S"),
          disk_record("9", "1", "Utilities", "UTIL", "Tools", "D"),
          file_record("9", "1", "README.TXT"),
          file_record("9", "1", "TOOLS", "", "Directory"),
          disk_record("10", "1", "Util 2", "UTILITIES", "Tools", "S"),
          disk_record("12", "3", "Odd games", "GAMESX", "Puzzle", "S")};
}

void make_catalogue(const temp_dir& dir, const std::vector<catalogue_record>& records) {
  catalogue_tool_result created = catalogue_tool(dir.path, "create-catalogue @");
  // ASSERT needs a function returning void and leaves only this helper, so a failed creation skips
  // the add but the calling test still runs on.
  ASSERT_EQ(created.status, 0) << created.out << created.err;
  std::string out;
  ASSERT_TRUE(catalogue_add(dir.path, records, &out)) << out;
}

korvel_run run_browser(const temp_dir& dir, const std::string& keys,
                       std::vector<std::string> args) {
  korvel_options o;
  o.dir = dir.path;
  o.keys = keys;
  o.args = std::move(args);
  return run_korvel(o);
}

std::vector<catalogue_record> stored(const temp_dir& dir) {
  std::vector<catalogue_record> records = catalogue_records(dir.path, "Physical Index");
  // Every catalogue the tests browse has records until a test removes them
  // all; an empty dump of a catalogue that should hold some would make
  // every comparison pass.
  EXPECT_TRUE(!records.empty() || catalogue_tool(dir.path, "check @").status == 0);
  return records;
}

::testing::AssertionResult catalogue_sound(const temp_dir& dir) {
  catalogue_tool_result r = catalogue_tool(dir.path, "check @");
  if (r.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "korvel-db check: " << r.out << r.err;
}

const char* const by_disk = "td";
const char* const by_category = "tc";
const char* const by_subject = "ts";
const char* const by_filename = "tf";
const char* const return_quit = "rq";
