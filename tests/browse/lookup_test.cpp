// Looking records up in each mode: exact and closest matches (letter case
// folded), the closest-match question and its answers, and the rule that
// keeps disk and file records apart; then stepping with N, P, M, Home and
// End across the ends of the index.  The catalogue is the sample one of
// the fixture, written with korvel-db; every run leaves the program by its
// menus and must exit normally with the catalogue untouched.
#include <gtest/gtest.h>

#include "browse/fixture.h"

namespace {

struct lookup_case {
  const char* name;
  const char* mode;                   // by_disk ...
  const char* keys;                   // typed in the mode, up to the snapshot "s"
  const char* tail;                   // after it, back to the criteria menu
  std::vector<std::string> shown;     // texts the screen must hold
  std::vector<std::string> not_shown;
};

class Lookup : public ::testing::TestWithParam<lookup_case> {};

TEST_P(Lookup, ShowsTheRecord) {
  const lookup_case& c = GetParam();
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::vector<catalogue_record> before = stored(dir);
  korvel_run r = run_browser(dir, std::string(c.mode) + c.keys + "<snap=s>" + c.tail + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  const std::string& screen = r.snap("s").text;
  ASSERT_FALSE(screen.empty());
  EXPECT_TRUE(contains(r.snap("s").row(0), "Current mode=THUMB")) << r.snap("s").row(0);
  EXPECT_TRUE(contains(r.snap("s").row(0), "0000009 records in database")) << r.snap("s").row(0);
  for (const std::string& text : c.shown) EXPECT_TRUE(contains(screen, text)) << text << "\n" << screen;
  for (const std::string& text : c.not_shown)
    EXPECT_FALSE(contains(screen, text)) << text << "\n" << screen;
  EXPECT_EQ(stored(dir), before);
}

const std::string command_bar =
    "│<E>dit │<D>elete │<N>ext│<M>atch│<P>revious│p<R>int│<Home>│<End>│<ESC> cancel";
const std::string closest_question = "Exact MATCH not found .... Display Closest MATCH? <Y/N> ..";

INSTANTIATE_TEST_SUITE_P(
    Modes, Lookup,
    ::testing::Values(
        // Disk 7 tray 2 at once, with every value of the disk view.
        lookup_case{"DiskAndTrayExact", by_disk, "7<Enter>2<Enter>", "<Esc>",
                    {"# 7", "Games disk", "Tray: 2", "Volume Label: VOL7", "Created on 03/14/15",
                     "Bytes used: 12345", "Free: 1400000", "Date: 01/02/24", "Files:. 2",
                     "Sub-directories: 1", "Category: GAMES", "Subject: Arcade",
                     "Arcade classics", command_bar},
                    {}},
        // Disk 6 is not there: the question, then the next disk record in
        // Idex1 order (the file records of disk 7 come first and are
        // skipped).
        lookup_case{"DiskClosestSkipsFileRecords", by_disk, "6<Enter>2<Enter>y", "<Esc>",
                    {"# 7", "Games disk", command_bar}, {}},
        lookup_case{"ClosestDeclinedAsksAgain", by_disk, "6<Enter>2<Enter>n", "<Esc>",
                    {"Enter 'DISK NUMBER'...  <ESC> cancel", "#[___]"}, {"Games disk"}},
        // Nothing after disk 99: the end message, then the prompt again.
        lookup_case{"ClosestBeyondTheEnd", by_disk, "99<Enter>9<Enter>y", "<Space><Esc>",
                    {"BOI, EOI, or ERROR encountered ... Press any key"}, {}},
        // Letter case folded: "games" (typed "Games") finds GAMES, the first
        // of the two.
        lookup_case{"CategoryFoldsCase", by_category, "games<Enter>", "<Esc>",
                    {"# 7", "Category: GAMES"}, {"More games"}},
        lookup_case{"CategoryClosest", by_category, "GAMESB<Enter>y", "<Esc>",
                    {"# 12", "Odd games", "Category: GAMESX"}, {}},
        // UTIL finds UTIL; UTILITIES only through the question.
        lookup_case{"CategoryExactIsNotAPrefix", by_category, "util<Enter>", "<Esc>",
                    {"# 9", "Category: UTIL "}, {"UTILITIES"}},
        lookup_case{"CategoryPrefixIsClosest", by_category, "UTILI<Enter><snap=q>y", "<Esc>",
                    {"# 10", "Category: UTILITIES"}, {}},
        lookup_case{"Subject", by_subject, "tools<Enter>", "<Esc>",
                    {"# 9", "Subject: Tools", "Utilities"}, {}},
        // The file view: disk, tray and type in the listing's border, the
        // listing line, the comment.
        lookup_case{"FilenameExact", by_filename, "readme.txt<Enter>", "<Esc>",
                    {"════╡ Disk# 7   ╞════════╡ Tray# 2   ╞═══════╡ Type File        ╞═",
                     "README.TXT    00000100  03/07/91   01:05 pm   NO     NO     NO     YES",
                     "Read me first", command_bar},
                    {"Disk Information"}},
        lookup_case{"FilenameClosest", by_filename, "README<Enter>y", "<Esc>",
                    {"Disk# 7", "README.TXT", "Read me first"}, {}},
        // A directory entry.
        lookup_case{"FilenameDirectory", by_filename, "tools<Enter>", "<Esc>",
                    {"Disk# 9", "Type Directory", "TOOLS            <DIR>  03/07/91"}, {}}),
    [](const ::testing::TestParamInfo<lookup_case>& i) { return std::string(i.param.name); });

TEST(Lookup, ClosestQuestionTakesOnlyYOrN) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  korvel_run r = run_browser(dir, std::string(by_category) + "GAMESB<Enter><snap=q>x<Esc>5<snap=w>Y" +
                                      "<snap=s><Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("q").row(status_row), closest_question)) << r.snap("q").text;
  EXPECT_EQ(r.snap("w").bells - r.snap("q").bells, 3);
  EXPECT_TRUE(contains(r.snap("w").row(status_row), closest_question));
  EXPECT_TRUE(contains(r.snap("s").text, "Odd games"));
}

TEST(Steps, NextAndPreviousAcrossTheEnds) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  // Idex1 order of the disk records: 10, 12, 7, 8, 9 (text order).
  korvel_run r = run_browser(
      dir, std::string(by_disk) + "8<Enter>2<Enter>" + "n<snap=n1>n<snap=n2>" +
               "x<F5><snap=ignored>" + "n<snap=end>x<Esc><snap=prompt>" +
               "10<Enter>1<Enter>p<snap=begin><Esc>" + "7<Enter>2<Enter>p<snap=p1>p<snap=p2><Esc>" +
               "<Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("n1").row(disk_row(1)), "# 9")) << r.snap("n1").text;
  // From 9 (the last), N reaches the end.
  EXPECT_TRUE(contains(r.snap("n2").row(status_row), "End of File ...  <ESC> to continue"))
      << r.snap("n2").text;
  EXPECT_TRUE(contains(r.snap("ignored").row(status_row), "End of File")) << r.snap("ignored").text;
  EXPECT_TRUE(contains(r.snap("prompt").row(status_row), "Enter 'DISK NUMBER'"))
      << r.snap("prompt").text;
  EXPECT_TRUE(contains(r.snap("begin").row(status_row), "Beginning of File ...  <ESC> to conitinue"))
      << r.snap("begin").text;
  // From 7, P goes to 12 then 10, over no file record.
  EXPECT_TRUE(contains(r.snap("p1").row(disk_row(1)), "# 12")) << r.snap("p1").text;
  EXPECT_TRUE(contains(r.snap("p2").row(disk_row(1)), "# 10")) << r.snap("p2").text;
}

TEST(Steps, UnknownKeysAreIgnoredQuietly) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  korvel_run r = run_browser(dir, std::string(by_disk) + "7<Enter>2<Enter><snap=a>xyz5<F5><PgDn><Tab><snap=b>" +
                                      "<Esc><Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_EQ(r.snap("b").bells, r.snap("a").bells);
  EXPECT_EQ(r.snap("b").text, r.snap("a").text);
}

TEST(Steps, MatchWalksEqualKeysOnly) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  korvel_run r = run_browser(dir, std::string(by_category) + "GAMES<Enter>m<snap=m1>m<snap=m2><Esc>" +
                                      "<Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("m1").row(disk_row(1)), "# 8")) << r.snap("m1").text;
  // GAMESX follows in the index, but is another key.
  EXPECT_TRUE(
      contains(r.snap("m2").row(status_row), "No more MATCHES -End of file ... <ESC> to continue"))
      << r.snap("m2").text;
}

// Home and End show the first and last record of the browse's own kind,
// whatever kind the index's first and last entries are.
TEST(Steps, HomeAndEndKeepToTheBrowsesKind) {
  struct end_case {
    const char* mode;
    const char* key;
    const char* home;
    const char* end;
  } cases[] = {
      {by_disk, "8<Enter>2<Enter>", "# 10", "# 9"},   // Idex1 begins with disk 10's record
      {by_category, "UTIL<Enter>", "# 7", "# 10"},    // Idex6 begins with the file records
      {by_subject, "Board<Enter>", "# 7", "# 10"},
      {by_filename, "TOOLS<Enter>", "CHESS.EXE", "TOOLS"},  // Idex4 begins with disk records
  };
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.mode);
    temp_dir dir;
    make_catalogue(dir, sample_records());
    korvel_run r = run_browser(dir, std::string(c.mode) + c.key + "<End><snap=end><Home><snap=home>" +
                                        "n<snap=next><Esc>" + return_quit);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_TRUE(contains(r.snap("home").text, c.home)) << r.snap("home").text;
    EXPECT_TRUE(contains(r.snap("end").text, c.end)) << r.snap("end").text;
    EXPECT_TRUE(contains(r.snap("next").row(status_row), "<E>dit")) << r.snap("next").text;
  }
}

TEST(KeyPrompts, TrayFieldF1OrUpAsksForTheDiskAgain) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  korvel_run r = run_browser(dir, std::string(by_disk) + "7<Enter><snap=tray><F1><snap=disk>" +
                                      "<Enter><Up><snap=up><Enter>2<Enter><snap=shown><Esc><Esc>" +
                                      return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("tray").row(status_row), "Enter 'TRAY NUMBER' ... <ESC> cancel"));
  EXPECT_TRUE(contains(r.snap("disk").row(status_row), "Enter 'DISK NUMBER'...  <ESC> cancel"));
  EXPECT_TRUE(contains(r.snap("up").row(status_row), "Enter 'DISK NUMBER'"));
  // The disk number typed stays in its field.
  EXPECT_TRUE(contains(r.snap("shown").row(disk_row(1)), "# 7")) << r.snap("shown").text;
}

}  // namespace

namespace {

// Labels and templates black on white, values blue on white; the file
// view's line red on white and its border blue on white; the comment
// black on white.
TEST(Views, Colours) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  korvel_run r = run_browser(dir, std::string(by_disk) + "7<Enter>2<Enter><snap=disk><Esc>" + "f" +
                                      "readme.txt<Enter><snap=file><Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  const uint8_t black_on_white = 0 + 16 * 15, blue_on_white = 1 + 16 * 15, red_on_white = 4 + 16 * 15;
  const korvel_screen& d = r.snap("disk");
  // The window stands at column 7 (its shadow on the left), row 4.
  int row = disk_row(5);
  const int label = 7 + 6;
  ASSERT_EQ(d.cells(label, row, 9), "Category:");
  EXPECT_EQ(d.attr(label, row), black_on_white);
  EXPECT_EQ(d.cells(7 + 16, row, 5), "GAMES");
  EXPECT_EQ(d.attr(7 + 16, row), blue_on_white);
  const korvel_screen& f = r.snap("file");
  // The file listing window at column 2, row 8: its line on row 11.
  EXPECT_EQ(f.cells(2 + 4, 11, 10), "README.TXT");
  EXPECT_EQ(f.attr(2 + 4, 11), red_on_white);
  EXPECT_EQ(f.cells(2 + 10, 8, 6), " Disk#");
  EXPECT_EQ(f.attr(2 + 10, 8), blue_on_white);
  // The comment window at column 7, row 16: the comment on row 17.
  EXPECT_EQ(f.cells(7 + 1, 17, 13), "Read me first");
  EXPECT_EQ(f.attr(7 + 1, 17), black_on_white);
}

}  // namespace
