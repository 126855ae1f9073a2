// Changing the catalogue from the browser: edits stored with rec_update
// (every index follows a changed key at once), and each kind of delete
// (a detail disk with its file records, a summary disk, a file record).
// Every result is read back with korvel-db dump and the files checked with
// korvel-db check.
#include <gtest/gtest.h>

#include <algorithm>

#include "browse/fixture.h"

namespace {

// The records in one order whatever their places in the data file.
std::vector<catalogue_record> sorted(std::vector<catalogue_record> records) {
  std::sort(records.begin(), records.end());
  return records;
}

// records without the ones for which drop holds.
template <typename F>
std::vector<catalogue_record> without(std::vector<catalogue_record> records, F drop) {
  records.erase(std::remove_if(records.begin(), records.end(), drop), records.end());
  return records;
}

TEST(Edit, ChangedCategoryIsFoundUnderItsNewValueAtOnce) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::vector<catalogue_record> before = stored(dir);
  // Disk 7 (the first GAMES): a new title and category; the subject and
  // the comment are passed with Enter, which wraps round to the title.
  korvel_run r = run_browser(
      dir, std::string(by_category) + "GAMES<Enter>e<snap=editing>" +
               "<Del>Arcade disk<Enter><Del>ZEBRA<Enter><Enter><Enter><snap=wrapped><Esc>" +
               "<snap=question>m<snap=stored>" +
               // ZEBRA is the last category: N reaches the end at once.
               "n<snap=next><Esc>" + "GAMES<Enter><snap=games><Esc>" +
               "czebra<Enter><snap=zebra><Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("editing").row(status_row), "Enter NEW field data ... <ESC> when done"));
  // Back on the title after the comment; it starts empty-templated.
  EXPECT_TRUE(contains(r.snap("wrapped").row(disk_row(1)), "[Arcade disk___")) << r.snap("wrapped").text;
  EXPECT_TRUE(contains(r.snap("question").row(status_row), "<M>odify this record ... ESC> to cnacel"));
  EXPECT_TRUE(contains(r.snap("stored").row(disk_row(1)), "Arcade disk")) << r.snap("stored").text;
  EXPECT_TRUE(contains(r.snap("stored").row(disk_row(5)), "Category: ZEBRA"));
  EXPECT_TRUE(contains(r.snap("stored").row(status_row), "<E>dit")) << r.snap("stored").text;
  EXPECT_TRUE(contains(r.snap("next").row(status_row), "End of File")) << r.snap("next").text;
  EXPECT_TRUE(contains(r.snap("games").row(disk_row(1)), "# 8")) << r.snap("games").text;
  EXPECT_TRUE(contains(r.snap("zebra").row(disk_row(1)), "# 7")) << r.snap("zebra").text;

  // The record grew, so it moved to the end of the data file.
  std::vector<catalogue_record> expected = before;
  expected[0][f_disktitle] = "Arcade disk";
  expected[0][f_disk_cat] = "ZEBRA";
  EXPECT_EQ(sorted(stored(dir)), sorted(expected));
  // By category, disk 7 is now last.
  std::vector<catalogue_record> by_cat = catalogue_records(dir.path, "Idex6");
  ASSERT_FALSE(by_cat.empty());
  EXPECT_EQ(by_cat.back()[f_diskno], "7");
  EXPECT_TRUE(catalogue_sound(dir));
}

TEST(Edit, EscAtTheModifyQuestionLeavesEverythingAsItWas) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::vector<catalogue_record> before = stored(dir);
  korvel_run r = run_browser(dir, std::string(by_disk) + "8<Enter>2<Enter>e<Del>Changed<Tab>" +
                                      "<Esc>x<Esc><snap=left>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  // Thumb thru is left: the criteria menu is back, the mode line blank.
  EXPECT_TRUE(contains(r.snap("left").text, "Item Selection Criteria")) << r.snap("left").text;
  EXPECT_FALSE(contains(r.snap("left").row(0), "THUMB"));
  EXPECT_FALSE(contains(r.snap("left").text, "Disk Information"));
  EXPECT_EQ(stored(dir), before);
  EXPECT_TRUE(catalogue_sound(dir));
}

// A comment that makes the record grow moves it in the data file; the
// browse goes on from the record's own place in the index.
TEST(Edit, GrownRecordStaysCurrent) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::string comment(55, 'c');
  comment[0] = 'C';
  korvel_run r = run_browser(dir, std::string(by_category) + "GAMES<Enter>n<snap=eight>e" +
                                      "<Enter><Enter><Enter><Del>" + comment +
                                      "<Esc>m<snap=stored>n<snap=next><Esc><Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("eight").row(disk_row(1)), "# 8"));
  EXPECT_TRUE(contains(r.snap("stored").row(disk_row(6)), comment)) << r.snap("stored").text;
  // After GAMES (disk 8) comes GAMESX (disk 12).
  EXPECT_TRUE(contains(r.snap("next").row(disk_row(1)), "# 12")) << r.snap("next").text;
  std::vector<catalogue_record> after = stored(dir);
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(after.back()[f_diskno], "8");  // moved to the end of the file
  EXPECT_EQ(after.back()[f_comment1], comment);
  EXPECT_TRUE(catalogue_sound(dir));
}

TEST(Edit, FileRecordCommentAndF1EndsTheForm) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::vector<catalogue_record> before = stored(dir);
  // Enter, Tab and Down stay in the comment; F1 ends the editing.
  korvel_run r = run_browser(dir, std::string(by_filename) + "README.TXT<Enter>m<snap=second>e" +
                                      "<Del>New<Enter> note<Tab><Down>!<F1><snap=question>m" +
                                      "<snap=stored><Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("second").text, "Disk# 9")) << r.snap("second").text;
  EXPECT_TRUE(contains(r.snap("question").row(status_row), "<M>odify this record"));
  EXPECT_TRUE(contains(r.snap("stored").text, "New note!")) << r.snap("stored").text;
  std::vector<catalogue_record> expected = before;
  expected[5][f_comment2] = "New note!";  // disk 9's README.TXT, not disk 7's
  EXPECT_EQ(sorted(stored(dir)), sorted(expected));
  EXPECT_TRUE(catalogue_sound(dir));
}

struct delete_case {
  const char* name;
  const char* mode;
  const char* keys;      // up to the record to delete
  const char* removed;   // disk numbers, or "file" for the one file record
  int count_after;
};

class Delete : public ::testing::TestWithParam<delete_case> {};

TEST_P(Delete, RemovesTheRecordsAndLowersTheCount) {
  const delete_case& c = GetParam();
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::vector<catalogue_record> before = stored(dir);
  korvel_run r = run_browser(dir, std::string(c.mode) + c.keys + "d<snap=confirm>Y<snap=after>" +
                                      "<Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("confirm").row(status_row), "Confirm DELETE this record ... <Y/N>"));
  char count[48];
  std::snprintf(count, sizeof count, "%07d records in database", c.count_after);
  EXPECT_TRUE(contains(r.snap("after").row(0), count)) << r.snap("after").row(0);
  // The browser asks for a new key.
  EXPECT_TRUE(contains(r.snap("after").row(status_row), "Enter '")) << r.snap("after").text;

  std::vector<catalogue_record> expected;
  if (std::string(c.removed) == "file")
    expected = without(before, [](const catalogue_record& x) { return x[f_filename] == "CHESS.EXE"; });
  else
    expected = without(before, [&](const catalogue_record& x) { return x[f_diskno] == c.removed; });
  EXPECT_EQ(stored(dir), expected);
  EXPECT_EQ(static_cast<int>(expected.size()), c.count_after);
  EXPECT_TRUE(catalogue_sound(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Delete,
    ::testing::Values(
        // A detail disk and its two file records.
        delete_case{"DetailDisk", by_disk, "7<Enter>2<Enter>", "7", 6},
        delete_case{"DetailDiskFoundByCategory", by_category, "util<Enter>", "9", 6},
        delete_case{"SummaryDisk", by_disk, "8<Enter>2<Enter>", "8", 8},
        delete_case{"FileRecord", by_filename, "chess.exe<Enter>", "file", 8},
        // Two disks of the category GAMES: N to the second, D deletes it.
        delete_case{"SecondOfEqualKeys", by_category, "GAMES<Enter>n", "8", 8}),
    [](const ::testing::TestParamInfo<delete_case>& i) { return std::string(i.param.name); });

TEST(Delete, NoKeepsTheRecord) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::vector<catalogue_record> before = stored(dir);
  korvel_run r = run_browser(dir, std::string(by_disk) + "7<Enter>2<Enter>dx<snap=asking>n<snap=after>" +
                                      "<Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("asking").row(status_row), "Confirm DELETE"));
  EXPECT_TRUE(contains(r.snap("after").row(status_row), "Enter 'DISK NUMBER'"));
  EXPECT_TRUE(contains(r.snap("after").row(0), "0000009 records"));
  EXPECT_EQ(stored(dir), before);
}

// Two disk records with the same disk and tray (and so the same key in
// every disk index but the title's): the one on display goes.
TEST(Delete, OfTwoEqualKeysTheOneOnDisplay) {
  temp_dir dir;
  make_catalogue(dir, {disk_record("5", "1", "First copy", "SAME", "Same", "S"),
                       disk_record("5", "1", "Second copy", "SAME", "Same", "S"),
                       disk_record("6", "1", "Other", "SAME", "Same", "S")});
  korvel_run r = run_browser(dir, std::string(by_disk) + "5<Enter>1<Enter>m<snap=second>dy" +
                                      "<Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("second").text, "Second copy")) << r.snap("second").text;
  std::vector<catalogue_record> after = stored(dir);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0][f_disktitle], "First copy");
  EXPECT_EQ(after[1][f_disktitle], "Other");
  EXPECT_TRUE(catalogue_sound(dir));
}

TEST(Delete, LastRecordLeavesAnEmptyCatalogue) {
  temp_dir dir;
  make_catalogue(dir, {disk_record("1", "1", "Only", "ONE", "One", "D"), file_record("1", "1", "A.TXT"),
                       file_record("1", "1", "B.TXT")});
  korvel_run r = run_browser(dir, std::string(by_subject) + "one<Enter>dy<snap=empty>x<Esc><snap=menu>" +
                                      return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("empty").row(status_row),
                       "Database is EMPTY ... Cannot perform this service. <ESC> to continue"));
  EXPECT_TRUE(contains(r.snap("empty").row(0), "0000000 records"));
  EXPECT_TRUE(contains(r.snap("menu").text, "Item Selection Criteria"));
  EXPECT_TRUE(stored(dir).empty());
  EXPECT_TRUE(catalogue_sound(dir));
}

}  // namespace
