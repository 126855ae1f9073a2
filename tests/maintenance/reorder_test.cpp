// "Reorder Tray" through the whole program: the tray's disks get the
// numbers 1, 2, 3 ... in title order with their file records, the other
// trays are left alone, the saved copies are taken first, and every
// question, refusal and message of the item.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "maintenance/fixture.h"
#include "support/floppy.h"

namespace fs = std::filesystem;

namespace {

// Tray 3: Utilities (disk 1, detail, two files), Games (disk 2, summary),
// Backup (disk 7, detail, one file).  Trays 1 and 10 hold disks with the
// same numbers, and their own files.
std::vector<record> three_trays() {
  return {disk_record("1", "3", "Utilities"),      file_record("1", "3", "UTIL.EXE"),
          file_record("1", "3", "UTIL.DOC"),       disk_record("2", "3", "Games", 'S'),
          disk_record("7", "3", "Backup"),         file_record("7", "3", "BACKUP.DAT"),
          disk_record("1", "1", "Zebra in tray 1"), file_record("1", "1", "ONE.TXT"),
          disk_record("2", "10", "Alpha in tray 10"), file_record("2", "10", "TEN.TXT"),
          disk_record("1", "10", "Beta in tray 10", 'S')};
}

const char* const utilities = "d";
// From the utilities menu: the item, the tray, Enter at the warning, a key
// at the result, back to the main menu and quit.
std::string reorder(const std::string& tray) {
  return "o" + tray + "<Enter><snap=warning><Enter><snap=done> <snap=menu>rq";
}

// The records of one tray, keyed by (diskno, kind, name) -> the record.
std::multimap<std::string, record> tray_records(const temp_dir& dir, const std::string& tray) {
  std::multimap<std::string, record> out;
  for (const record& r : dump(dir))
    if (r[f_disktray] == tray)
      out.emplace(r[f_diskno] + "|" + r[f_rec_type] + "|" + r[f_disktitle] + r[f_filename], r);
  return out;
}

std::vector<std::string> keys_of(const std::multimap<std::string, record>& m) {
  std::vector<std::string> k;
  for (const auto& [key, r] : m) k.push_back(key);
  return k;
}

}  // namespace

TEST(ReorderTray, NumbersTheTrayByTitleAndCarriesTheFileRecords) {
  temp_dir dir;
  make_catalogue(dir, three_trays());
  std::string original = catalogue_bytes(dir);
  std::vector<std::string> others;
  for (const std::string& line : content(dir))
    if (line.find("\t3\t") == std::string::npos) others.push_back(line);

  korvel_run r = run_program(dir, utilities, reorder("3"));
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  const std::string& warning = r.snap("warning").text;
  EXPECT_TRUE(contains(warning, "- WARNING -"));
  EXPECT_TRUE(contains(warning, "Re-Ordering your disks will OBSOLETE any"));
  EXPECT_TRUE(contains(warning, "tray.  BE SURE YOU HAVE BACKED UP YOUR DATA"));
  EXPECT_TRUE(contains(warning, "<ESC> to cancel..."));
  const korvel_screen& done = r.snap("done");
  EXPECT_TRUE(contains(done.text, "Re-ordering completed")) << done.text;
  EXPECT_TRUE(contains(done.text, "Press any key ..."));
  EXPECT_TRUE(contains(done.text, "Do NOT Interrupt!"));
  EXPECT_FALSE(contains(r.snap("menu").text, "Re-ordering completed"));
  EXPECT_FALSE(contains(r.snap("menu").text, "Do NOT Interrupt!"));

  EXPECT_TRUE(check(dir));
  EXPECT_EQ(keys_of(tray_records(dir, "3")),
            (std::vector<std::string>{"1|D|Backup", "1|R|BACKUP.DAT", "2|S|Games", "3|D|Utilities",
                                      "3|R|UTIL.DOC", "3|R|UTIL.EXE"}));
  // Everything but the number is kept.
  std::multimap<std::string, record> tray = tray_records(dir, "3");
  record backup = tray.find("1|D|Backup")->second;
  record expected = disk_record("1", "3", "Backup");
  EXPECT_EQ(backup, expected);
  EXPECT_EQ(tray.find("3|R|UTIL.DOC")->second, file_record("3", "3", "UTIL.DOC"));
  // Trays 1 and 10 are as they were.
  std::vector<std::string> others_after;
  for (const std::string& line : content(dir))
    if (line.find("\t3\t") == std::string::npos) others_after.push_back(line);
  EXPECT_EQ(others_after, others);
  // The tray index is gone again, the saved copies are the catalogue as it
  // was, and the temporary database is removed.
  EXPECT_EQ(index_names(dir).size(), 12u);
  EXPECT_EQ(read_dos_file(dir, "OLD_DB.DB") + "|" + read_dos_file(dir, "OLD_IDX.IDX"), original);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI",
                                                    "OLD_DB.DB", "OLD_IDX.IDX"}));
}

// Twelve disks get 1 to 12 as plain text; titles compare without regard
// to letter case; equal titles keep their order in the catalogue.
TEST(ReorderTray, TwelveDisksInTitleOrderLetterCaseIgnored) {
  temp_dir dir;
  const char* titles[] = {"kiwi", "Apple", "cherry", "Banana", "lime", "Date",
                          "grape", "Fig",  "elder",  "Honey",  "iris", "Jam"};
  std::vector<record> disks;
  for (int i = 0; i < 12; ++i) disks.push_back(disk_record(std::to_string(20 + i), "5", titles[i], 'S'));
  disks.push_back(disk_record("40", "5", "apple", 'S'));  // equal to "Apple", after it
  make_catalogue(dir, disks);
  ASSERT_EQ(run_program(dir, utilities, reorder("5")).exit_code, 0);
  EXPECT_TRUE(check(dir));
  std::map<int, std::string> by_number;
  for (const record& r : dump(dir)) by_number[std::stoi(r[f_diskno])] = r[f_disktitle];
  std::vector<std::string> order;
  for (const auto& [n, title] : by_number) order.push_back(std::to_string(n) + " " + title);
  EXPECT_EQ(order, (std::vector<std::string>{"1 Apple", "2 apple", "3 Banana", "4 cherry", "5 Date",
                                            "6 elder", "7 Fig", "8 grape", "9 Honey", "10 iris",
                                            "11 Jam", "12 kiwi", "13 lime"}));
}

// Trays compare as text: re-ordering tray 1 leaves trays 10 and "01" alone.
TEST(ReorderTray, OtherTraysAreLeftAlone) {
  temp_dir dir;
  std::vector<record> recs = three_trays();
  recs.push_back(disk_record("9", "01", "Tray zero-one"));
  recs.push_back(file_record("9", "01", "ZERO.ONE"));
  make_catalogue(dir, recs);
  std::vector<std::string> before = content(dir);
  ASSERT_EQ(run_program(dir, utilities, reorder("1")).exit_code, 0);
  EXPECT_TRUE(check(dir));
  // Tray 1's only disk was number 1 already: nothing differs.
  EXPECT_TRUE(same_content(content(dir), before));
  EXPECT_EQ(keys_of(tray_records(dir, "01")), (std::vector<std::string>{"9|D|Tray zero-one", "9|R|ZERO.ONE"}));
}

TEST(ReorderTray, TrayWithoutDisksChangesNothing) {
  temp_dir dir;
  make_catalogue(dir, three_trays());
  std::vector<std::string> before = content(dir);
  korvel_run r = run_program(dir, utilities, reorder("42"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("done").text, "No records found")) << r.snap("done").text;
  EXPECT_TRUE(check(dir));
  EXPECT_TRUE(same_content(content(dir), before));
  EXPECT_EQ(index_names(dir).size(), 12u);
}

// The prompt: an empty tray is refused with its message and asked again;
// letters are refused by the field; Esc at the prompt or at the warning
// changes nothing.
TEST(ReorderTray, PromptAndWarningAnswers) {
  temp_dir dir;
  make_catalogue(dir, three_trays());
  std::string bytes = catalogue_bytes(dir);
  korvel_run r = run_program(dir, utilities,
                             "o<snap=prompt><Enter><snap=empty> <snap=again>ab<snap=letters><Esc>"
                             "o3<Enter><snap=warning>x<snap=beeped><Esc><snap=menu>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("prompt").row(23), "Enter the tray number for RE-ordering..."));
  EXPECT_TRUE(contains(r.snap("prompt").text, "Report Selection Criteria"));
  EXPECT_TRUE(contains(r.snap("empty").row(23), "You must enter a TRAY # ... Press any key"));
  EXPECT_GT(r.snap("empty").bells, r.snap("prompt").bells);
  EXPECT_TRUE(contains(r.snap("again").row(23), "Enter the tray number for RE-ordering..."));
  EXPECT_EQ(r.snap("letters").bells, r.snap("again").bells + 2);
  EXPECT_EQ(r.snap("beeped").bells, r.snap("warning").bells + 1);
  EXPECT_TRUE(contains(r.snap("beeped").text, "- WARNING -"));
  EXPECT_FALSE(contains(r.snap("menu").text, "- WARNING -"));
  EXPECT_EQ(catalogue_bytes(dir), bytes);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"}));
}

// A second re-order finds the saved copies of the first: the overwrite
// question for the data file, then for the index file; N at either ends
// the run with the catalogue unchanged.
TEST(ReorderTray, SavedCopiesOfAnEarlierRunAreOverwrittenOnlyOnYes) {
  temp_dir dir;
  make_catalogue(dir, three_trays());
  ASSERT_EQ(run_program(dir, utilities, reorder("3")).exit_code, 0);
  std::string bytes = catalogue_bytes(dir);
    for (const char* answers : {"n", "yn"}) {
    SCOPED_TRACE(answers);
    korvel_run r = run_program(dir, utilities,
                               std::string("o3<Enter><Enter><snap=asked>") + answers + "<snap=after>rq");
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_TRUE(contains(r.snap("asked").row(23), "Target exists .... OVERWRITE? <Y/N> .."));
    EXPECT_EQ(catalogue_bytes(dir), bytes);
    EXPECT_EQ(read_dos_file(dir, "TMPDB.DB"), "");
  }
  korvel_run r = run_program(dir, utilities, "o3<Enter><Enter>yy<snap=done> rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("done").text, "Re-ordering completed"));
  EXPECT_EQ(read_dos_file(dir, "OLD_DB.DB") + "|" + read_dos_file(dir, "OLD_IDX.IDX"), bytes);
  EXPECT_TRUE(check(dir));
}

// A disk number that is not a number, two detail disks under one number,
// and a file record whose number no disk of the tray has: every record is
// kept exactly once.
TEST(ReorderTray, OddDiskNumbersKeepEveryRecord) {
  temp_dir dir;
  make_catalogue(dir, {disk_record("AB", "4", "Lettered"), file_record("AB", "4", "LETTER.TXT"),
                       disk_record("5", "4", "Second of five"), file_record("5", "4", "FIVE1.TXT"),
                       disk_record("5", "4", "First of five"), file_record("5", "4", "FIVE2.TXT"),
                       file_record("8", "4", "ORPHAN.TXT")});
  std::size_t count = dump(dir).size();
  ASSERT_EQ(run_program(dir, utilities, reorder("4")).exit_code, 0);
  EXPECT_TRUE(check(dir));
  EXPECT_EQ(dump(dir).size(), count);
  // First of five (1) takes both files of number 5; Lettered is 2, Second
  // of five 3; the orphan keeps its number.
  EXPECT_EQ(keys_of(tray_records(dir, "4")),
            (std::vector<std::string>{"1|D|First of five", "1|R|FIVE1.TXT", "1|R|FIVE2.TXT",
                                      "2|D|Lettered", "2|R|LETTER.TXT", "3|D|Second of five",
                                      "8|R|ORPHAN.TXT"}));
}

TEST(ReorderTray, MoreThan999DisksAreRefusedBeforeAnythingChanges) {
  temp_dir dir;
  std::vector<record> disks;
  for (int i = 0; i < 1000; ++i) disks.push_back(disk_record(std::to_string(i), "2", "T" + std::to_string(i), 'S'));
  make_catalogue(dir, disks);
  std::string bytes = catalogue_bytes(dir);
  korvel_run r = run_program(dir, utilities, "o2<Enter><Enter><snap=refused> rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("refused").row(23), "More than 999 disks in this tray")) << r.snap("refused").row(23);
  EXPECT_EQ(catalogue_bytes(dir), bytes);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"}));
}

// A missing catalogue: the create offer comes first; N returns to the menu
// without asking for a tray.
TEST(ReorderTray, MissingCatalogueIsOfferedForCreationFirst) {
  temp_dir dir;
  korvel_run r = run_program(dir, utilities, "o<snap=error> <snap=offer>n<snap=after>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("error").text, "File not found .."));
  EXPECT_TRUE(contains(r.snap("offer").text, "Do you wish to create? <Y/N>"));
  EXPECT_FALSE(contains(r.snap("after").row(23), "RE-ordering"));
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"KORVL.INI"});
}

namespace {

// One diskette through the cataloguing form: the six values, F1, the
// filter and diskette prompts, accept, no label, add, then summary ("s")
// or detail without comments ("dn").
std::string catalogue_keys(const std::string& diskno, const std::string& title, const char* kind) {
  return "<Del>" + diskno + "<Enter><Del>3<Enter><Del>" + title + "<Enter><Del>Cat<Enter><Del>Sub" +
         "<Enter><Del>Comment<F1><Enter><Enter>yny" + kind;
}

}  // namespace

// A catalogue made by the program itself from a FAT image made with
// mkfs.fat and mtools: three diskettes of tray 3 catalogued (two in
// detail), then re-ordered.
TEST(ReorderTray, CataloguedDiskettesAreRenumberedWithTheirFiles) {
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  temp_dir dir;
  const char* const when = "1991-03-15 01:20:00";
  std::vector<floppy_entry> files = {{.path = "README.TXT", .time = when, .content = "hello"},
                                     {.path = "TOOLS/", .time = when},
                                     {.path = "TOOLS/RUN.EXE", .size = 3000, .time = when}};
  ASSERT_EQ(make_floppy(dir.file("disk.img"), files, {.label = "TRAYDISK"}), "");
  // A pass without comments drops keys typed ahead: what follows it comes
  // when the program asks for more.
  std::vector<std::string> pieces = {
      "<Enter><Space>y" + catalogue_keys("1", "Utilities", "dn"),
      " " + catalogue_keys("2", "Games", "s"),
      " " + catalogue_keys("7", "Backup", "dn"),
      " <Esc>do3<Enter><Enter>",
      "<snap=done> rq"};
  korvel_options o;
  o.dir = dir.path;
  o.args = {"--drive", "A:=" + dir.file("disk.img")};
  o.keys = pieces[0];
  o.in_child = later_pieces(pieces);
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("done").text, "Re-ordering completed")) << r.snap("done").text;
  EXPECT_TRUE(check(dir));
  // Each detail disk: its disk record, the label, README.TXT, TOOLS (and
  // the directory's own file is not on the root listing).
  std::multimap<std::string, record> tray = tray_records(dir, "3");
  std::map<std::string, int> per_number;
  for (const auto& [key, rec] : tray) per_number[rec[f_diskno] + " " + rec[f_rec_type]]++;
  EXPECT_EQ(per_number["1 D"], 1);
  EXPECT_EQ(per_number["2 S"], 1);
  EXPECT_EQ(per_number["3 D"], 1);
  EXPECT_EQ(per_number["1 R"], per_number["3 R"]);
  EXPECT_GE(per_number["1 R"], 3);
  EXPECT_EQ(per_number["7 R"] + per_number["7 D"], 0);
  EXPECT_NE(tray.find("1|D|Backup"), tray.end());
  EXPECT_NE(tray.find("3|D|Utilities"), tray.end());
}
