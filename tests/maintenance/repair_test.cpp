// The repairs of the Database Utilities menu, run through the whole
// program: "Create New Index file" for a catalogue whose index file is
// gone or damaged, "Rebuild Data file" for one full of deleted records,
// "Create NEW database" and "Destroy EXISTING database" with their
// confirmations.  Every catalogue afterwards is read back with korvel-db
// dump and check.
#include <gtest/gtest.h>

#include <filesystem>

#include "maintenance/fixture.h"

namespace {

// Three trays of detail and summary disks, 60 records in all, with every
// third file record of tray 2 deleted afterwards, so the data file holds
// free blocks.
std::vector<record> sample() {
  std::vector<record> r;
  for (int tray = 1; tray <= 3; ++tray) {
    for (int disk = 1; disk <= 4; ++disk) {
      std::string d = std::to_string(disk), t = std::to_string(tray);
      bool detail = disk % 2 == 1;
      r.push_back(disk_record(d, t, "Disk " + d + " of tray " + t, detail ? 'D' : 'S'));
      if (detail)
        for (int f = 1; f <= 8; ++f)
          r.push_back(file_record(d, t, "FILE" + std::to_string(f) + ".TXT"));
    }
  }
  return r;
}

void make_sample_with_holes(const temp_dir& dir) {
  make_catalogue(dir, sample());
  // Deleting by Idex1 takes the first (lowest address) of equal keys.
  for (int i = 0; i < 5; ++i) delete_record(dir, "1", "2", "");
  delete_record(dir, "2", "3", "H");
}

const char* const utilities = "d";
const char* const new_index = "c<snap=done> <snap=menu>rq";
const char* const rebuild = "b<snap=warning>y<snap=done> <snap=menu>rq";

}  // namespace

// A lost or damaged index file: the new one holds every index, every
// record and the free-space list of the data file.
TEST(NewIndexFile, RebuiltFromTheDataFileAlone) {
  struct index_case {
    const char* name;
    void (*damage)(const temp_dir&);
  };
  const index_case cases[] = {
      {"deleted", [](const temp_dir& d) { std::filesystem::remove(d.file("KORVEL.IDX")); }},
      {"garbage", [](const temp_dir& d) { write_file(d.file("KORVEL.IDX"), std::string(3000, 'x')); }},
      {"empty", [](const temp_dir& d) { write_file(d.file("KORVEL.IDX"), ""); }},
      {"intact", [](const temp_dir&) {}},
  };
  for (const index_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    make_sample_with_holes(dir);
    std::string before_summary;
    ASSERT_TRUE(check(dir, &before_summary));
    std::vector<std::string> before = content(dir);
    std::vector<record> by_title = dump(dir, "Idex3");
    c.damage(dir);

    korvel_run r = run_program(dir, utilities, new_index);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const korvel_screen& done = r.snap("done");
    EXPECT_TRUE(contains(done.text, "ALL DONE!")) << done.text;
    EXPECT_TRUE(contains(done.text, "Press any key")) << done.text;
    EXPECT_TRUE(contains(done.text, "Do NOT Interrupt!")) << done.text;
    EXPECT_FALSE(contains(r.snap("menu").text, "Do NOT Interrupt!"));
    EXPECT_TRUE(contains(r.snap("menu").text, "Database Utilities Zib"));

    std::string summary;
    EXPECT_TRUE(check(dir, &summary));
    // The same records, free blocks, indexes and entries as the sound
    // catalogue (the file's block count may differ).
    EXPECT_EQ(summary.substr(0, summary.find(", height")),
              before_summary.substr(0, before_summary.find(", height")));
    EXPECT_TRUE(same_content(content(dir), before));
    EXPECT_EQ(dump(dir, "Idex3"), by_title);
    EXPECT_EQ(index_names(dir).size(), 12u);
    // Nothing of the build is left beside the catalogue.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"}));
  }
}

// The free blocks listed in the new index file are used again: a record
// added afterwards goes into a hole, not at the end of the data file.
TEST(NewIndexFile, FreeSpaceOfTheDataFileIsUsedAgain) {
  temp_dir dir;
  make_sample_with_holes(dir);
  std::filesystem::remove(dir.file("KORVEL.IDX"));
  ASSERT_EQ(run_program(dir, utilities, new_index).exit_code, 0);
  auto size = std::filesystem::file_size(dir.file("KORVEL.DB"));
  add_records(dir, {file_record("9", "9", "HOLE.TXT")});
  EXPECT_EQ(std::filesystem::file_size(dir.file("KORVEL.DB")), size);
  EXPECT_TRUE(check(dir));
}

TEST(NewIndexFile, MissingCatalogueOffersToCreateAndNLeavesNothing) {
  temp_dir dir;
  korvel_run r = run_program(dir, utilities, "c<snap=error> <snap=offer>n<snap=after>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("error").text, "File not found .."));
  EXPECT_TRUE(contains(r.snap("offer").text, "Do you wish to create? <Y/N>"));
  EXPECT_FALSE(contains(r.snap("after").text, "Do NOT Interrupt!"));
  EXPECT_FALSE(contains(r.snap("after").text, "Processing Record"));
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"KORVL.INI"});
}

TEST(RebuildDataFile, DropsTheFreeSpaceAndKeepsEveryRecordAndIndex) {
  temp_dir dir;
  make_sample_with_holes(dir);
  std::vector<std::string> before = content(dir);
  std::vector<record> by_disk = dump(dir, "Idex1");
  auto size = std::filesystem::file_size(dir.file("KORVEL.DB"));

  korvel_run r = run_program(dir, utilities, rebuild);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("warning").text, "Knowing this, do you STILL want to REBUILD?"));
  EXPECT_TRUE(contains(r.snap("done").text, "ALL DONE!")) << r.snap("done").text;
  EXPECT_FALSE(contains(r.snap("menu").text, "Do NOT Interrupt!"));

  std::string summary;
  EXPECT_TRUE(check(dir, &summary));
  EXPECT_TRUE(contains(summary, " 0 free blocks")) << summary;
  EXPECT_LT(std::filesystem::file_size(dir.file("KORVEL.DB")), size);
  EXPECT_TRUE(same_content(content(dir), before));
  EXPECT_EQ(dump(dir, "Idex1"), by_disk);
  EXPECT_EQ(index_names(dir).size(), 12u);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"}));
}

TEST(RebuildDataFile, NoLeavesEverythingAndOtherKeysAreIgnoredSilently) {
  temp_dir dir;
  make_sample_with_holes(dir);
  std::string bytes = catalogue_bytes(dir);
  korvel_run r = run_program(dir, utilities, "b<snap=warning>x7<Enter><snap=still>n<snap=after>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.snap("still").bells, r.snap("warning").bells);
  EXPECT_TRUE(contains(r.snap("still").text, "<Y>es/<N>o"));
  EXPECT_FALSE(contains(r.snap("after").text, "<Y>es/<N>o"));
  EXPECT_EQ(catalogue_bytes(dir), bytes);
}

TEST(RebuildDataFile, MissingCatalogueAborts) {
  temp_dir dir;
  korvel_run r = run_program(dir, utilities, "by<snap=error> <snap=done> rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("error").text, "File not found .."));
  EXPECT_TRUE(contains(r.snap("done").text, "ABORTING!"));
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"KORVL.INI"});
}

// Create NEW and Destroy EXISTING: only Ctrl-D confirms (Y beeps), Esc
// keeps everything.
TEST(CreateAndDestroy, OnlyCtrlDConfirms) {
  temp_dir dir;
  make_sample_with_holes(dir);
  std::string bytes = catalogue_bytes(dir);
  korvel_run r = run_program(dir, utilities,
                             "n<snap=create>y<snap=beeped><Esc><snap=kept>d<snap=destroy>y<Esc>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("create").text, "This selection will DESTROY the"));
  EXPECT_TRUE(contains(r.snap("create").text, "Otherwise press <CTRL-D> to continue"));
  EXPECT_EQ(r.snap("beeped").bells, r.snap("create").bells + 1);
  EXPECT_TRUE(contains(r.snap("beeped").text, "This selection will DESTROY the"));
  EXPECT_FALSE(contains(r.snap("kept").text, "This selection will DESTROY the"));
  EXPECT_EQ(catalogue_bytes(dir), bytes);

  r = run_program(dir, utilities, "n<Ctrl-D><snap=created>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(check(dir));
  EXPECT_TRUE(dump(dir).empty());
  EXPECT_EQ(index_names(dir).size(), 12u);

  r = run_program(dir, utilities, "d<Ctrl-D><snap=destroyed>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.snap("destroyed").text, "This selection will DESTROY the"));
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"KORVL.INI"});

  // Nothing left to destroy: the engine's message, a key, the box goes.
  r = run_program(dir, utilities, "d<Ctrl-D><snap=error> <snap=after>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("error").text, "File not found .."));
  EXPECT_FALSE(contains(r.snap("after").text, "This selection will DESTROY the"));
}
