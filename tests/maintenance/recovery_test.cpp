// The recovery at start-up: what an interrupted re-order or rebuild left in
// the data directory is recognised, the user is told, and the restore (or
// the finishing step) is offered.  The left-overs are laid out here with
// korvel-db as the interrupted operation leaves them; the crash tests of
// the operations themselves make them for real.
#include <gtest/gtest.h>

#include <filesystem>

#include "maintenance/fixture.h"
#include "support/lock_holder.h"

namespace fs = std::filesystem;

namespace {

std::vector<record> tray(const std::string& t, int disks) {
  std::vector<record> r;
  for (int d = 1; d <= disks; ++d) {
    std::string n = std::to_string(d);
    r.push_back(disk_record(n, t, "Title " + n + "/" + t));
    r.push_back(file_record(n, t, "A" + n + ".TXT"));
  }
  return r;
}

// A catalogue of trays 1 and 3 saved as OLD_DB.DB / OLD_IDX.IDX, then a
// re-order of tray 3 stopped in its first phase: tray 3's records moved to
// TMPDB, the catalogue left with tray 1 only.
struct interrupted_reorder {
  temp_dir dir;
  std::vector<std::string> before;
  interrupted_reorder(bool with_copies = true) {
    std::vector<record> all = tray("1", 2), three = tray("3", 3);
    all.insert(all.end(), three.begin(), three.end());
    make_catalogue(dir, all);
    before = content(dir);
    if (with_copies) {
      fs::copy_file(dir.file("KORVEL.DB"), dir.file("OLD_DB.DB"));
      fs::copy_file(dir.file("KORVEL.IDX"), dir.file("OLD_IDX.IDX"));
    }
    fs::remove(dir.file("KORVEL.DB"));
    fs::remove(dir.file("KORVEL.IDX"));
    // Made aside: no catalogue is made while the saved copies stand in for
    // a missing one.
    temp_dir aside;
    make_catalogue(aside, tray("1", 2));
    fs::copy_file(aside.file("KORVEL.DB"), dir.file("KORVEL.DB"));
    fs::copy_file(aside.file("KORVEL.IDX"), dir.file("KORVEL.IDX"));
    make_catalogue(dir, three, "TMPDB");
  }
};

}  // namespace

TEST(Recovery, SavedCopiesAloneAreNoSignOfTrouble) {
  temp_dir dir;
  make_catalogue(dir, tray("1", 2));
  fs::copy_file(dir.file("KORVEL.DB"), dir.file("OLD_DB.DB"));
  fs::copy_file(dir.file("KORVEL.IDX"), dir.file("OLD_IDX.IDX"));
  std::string bytes = catalogue_bytes(dir);
  korvel_run r = run_answering(dir, "y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.snap("recovery").empty());
  EXPECT_TRUE(r.snap("told").empty());
  EXPECT_EQ(catalogue_bytes(dir), bytes);
}

TEST(Recovery, InterruptedReorderIsRestoredFromTheSavedCopies) {
  interrupted_reorder left;
  korvel_run r = run_answering(left.dir, "y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string& window = r.snap("recovery").text;
  EXPECT_TRUE(contains(window, "A tray re-order was interrupted before it finished.")) << window;
  EXPECT_TRUE(contains(window, "The records of tray 3 are in TMPDB")) << window;
  EXPECT_TRUE(contains(window, "<Y> Restore the catalogue from the saved copies")) << window;
  EXPECT_TRUE(contains(r.snap("told").row(23), "restored from the saved copies"));
  EXPECT_TRUE(check(left.dir));
  EXPECT_TRUE(same_content(content(left.dir), left.before));
  // The saved copies stay, as after any re-order; TMPDB goes.
  EXPECT_EQ(files_in(left.dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI",
                                                          "OLD_DB.DB", "OLD_IDX.IDX"}));
  // Nothing is asked at the next start.
  korvel_run again = run_answering(left.dir, "y");
  EXPECT_TRUE(again.snap("recovery").empty());
}

TEST(Recovery, NoOrEscLeavesEverythingAndAsksAgainNextTime) {
  interrupted_reorder left;
  std::vector<std::string> files = files_in(left.dir);
  files.insert(files.begin() + 2, "KORVL.INI");
  std::string bytes = catalogue_bytes(left.dir);
  for (const char* answer : {"n", "<Esc>"}) {
    korvel_run r = run_answering(left.dir, answer);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.snap("recovery").empty());
    EXPECT_EQ(files_in(left.dir), files);
    EXPECT_EQ(catalogue_bytes(left.dir), bytes);
  }
  // A repair asked for meanwhile waits until the left-overs are dealt
  // with; it changes nothing.
  korvel_run r = run_program(left.dir, "n<snap=start>d", "c<snap=asked>n<snap=refused> rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("asked").text, "- RECOVERY -"));
  EXPECT_TRUE(contains(r.snap("refused").row(23), "must be dealt with first"));
  EXPECT_EQ(catalogue_bytes(left.dir), bytes);
}

TEST(Recovery, CtrlDDiscardsTheTemporaryDatabase) {
  interrupted_reorder left;
  std::vector<std::string> kept = content(left.dir);
  korvel_run r = run_answering(left.dir, "<Ctrl-D>");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(same_content(content(left.dir), kept));
  EXPECT_FALSE(fs::exists(left.dir.file("TMPDB.DB")));
  EXPECT_FALSE(fs::exists(left.dir.file("TMPDB.IDX")));
}

TEST(Recovery, WithoutSavedCopiesOnlyLeavingOrDiscardingIsOffered) {
  interrupted_reorder left(false);
  std::string bytes = catalogue_bytes(left.dir);
  korvel_run r = run_answering(left.dir, "y<snap=beeped>n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& window = r.snap("recovery");
  EXPECT_TRUE(contains(window.text, "are missing: it cannot be restored from them")) << window.text;
  EXPECT_FALSE(contains(window.text, "<Y>"));
  EXPECT_EQ(r.snap("beeped").bells, window.bells + 1);
  EXPECT_EQ(catalogue_bytes(left.dir), bytes);
  EXPECT_TRUE(fs::exists(left.dir.file("TMPDB.DB")));
}

TEST(Recovery, LeftOverTrayIndexIsDropped) {
  temp_dir dir;
  make_catalogue(dir, tray("1", 3));
  ASSERT_EQ(korvel_db(dir, "index-create @ index1 disktray").status, 0);
  std::vector<std::string> before = content(dir);
  korvel_run r = run_answering(dir, "y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("told").row(23), "tray index of an interrupted re-order"));
  EXPECT_TRUE(check(dir));
  EXPECT_EQ(index_names(dir).size(), 12u);
  EXPECT_TRUE(same_content(content(dir), before));
}

TEST(Recovery, RebuildStoppedAfterTheDataFileWentIsPutBack) {
  temp_dir dir;
  make_catalogue(dir, tray("2", 4), "KORVEL1");
  std::vector<std::string> before = content(dir, "KORVEL1");
  korvel_run r = run_answering(dir, "y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("recovery").text, "the whole catalogue is in KORVEL1")) << r.snap("recovery").text;
  EXPECT_TRUE(contains(r.snap("recovery").text, "KORVEL1 (8 records); KORVEL.DB is missing."));
  EXPECT_TRUE(check(dir));
  EXPECT_TRUE(same_content(content(dir), before));
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"}));
}

TEST(Recovery, UnusedRebuildCopyBesideTheCatalogueIsRemovedOnlyOnYes) {
  temp_dir dir;
  make_catalogue(dir, tray("2", 4));
  make_catalogue(dir, tray("2", 1), "KORVEL1");
  std::string bytes = catalogue_bytes(dir);
  korvel_run r = run_answering(dir, "n");
  EXPECT_TRUE(contains(r.snap("recovery").text, "KORVEL  (the catalogue)     (8 records)"))
      << r.snap("recovery").text;
  EXPECT_TRUE(contains(r.snap("recovery").text, "KORVEL1 (the rebuilt copy)  (2 records)"));
  EXPECT_TRUE(contains(r.snap("recovery").text, "<Y> Remove the copy KORVEL1 (2 records)"));
  EXPECT_TRUE(fs::exists(dir.file("KORVEL1.DB")));
  r = run_answering(dir, "y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"}));
  EXPECT_EQ(catalogue_bytes(dir), bytes);
}

// A new data directory is looked at as the start directory is.
TEST(Recovery, OfferedAfterTheDataPathChanges) {
  temp_dir dir;
  fs::create_directory(dir.file("SUB"));
  make_catalogue(dir, tray("5", 2));
  fs::rename(dir.file("KORVEL.DB"), dir.file("SUB/KORVEL1.DB"));
  fs::rename(dir.file("KORVEL.IDX"), dir.file("SUB/KORVEL1.IDX"));
  korvel_run r = run_program(dir, "d", "sc<Enter>SUB<Enter><snap=asked>y<snap=told> rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("asked").text, "the whole catalogue is in KORVEL1")) << r.snap("asked").text;
  EXPECT_TRUE(fs::exists(dir.file("SUB/KORVEL.DB")));
  EXPECT_FALSE(fs::exists(dir.file("SUB/KORVEL1.DB")));
}

// A catalogue left open in the middle of changes by a run that did not
// close it: records that reached the data file but not the index file.
// The offer builds a new index file from the data file, which holds them
// all; N leaves it and asks again at the next start.
TEST(Recovery, CatalogueLeftOpenGetsANewIndexFileOnYes) {
  temp_dir dir;
  make_catalogue(dir, tray("1", 2));
  std::string old_index = read_file(dir.file("KORVEL.IDX"));
  add_records(dir, tray("2", 2));
  std::vector<std::string> stored = content(dir);
  write_file(dir.file("KORVEL.IDX"), old_index);
  write_file(dir.file("KORVEL.OPN"), "edit\r\n");

  korvel_run r = run_answering(dir, "n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("recovery").text, "The catalogue was not closed by the last run"))
      << r.snap("recovery").text;
  EXPECT_TRUE(fs::exists(dir.file("KORVEL.OPN")));
  EXPECT_EQ(read_file(dir.file("KORVEL.IDX")), old_index);

  r = run_answering(dir, "y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("recovery").text, "<Y> Create New Index file now"));
  EXPECT_TRUE(check(dir));
  EXPECT_TRUE(same_content(content(dir), stored));
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"}));
  r = run_answering(dir, "y");
  EXPECT_TRUE(r.snap("recovery").empty());
}

// While another program has the catalogue open, what lies beside it may be
// that program's work in progress: nothing is offered or touched.
TEST(Recovery, CatalogueInUseElsewhereIsLeftAlone) {
  interrupted_reorder left;
  std::vector<std::string> files = files_in(left.dir);
  files.insert(files.begin() + 2, "KORVL.INI");
  std::string bytes = catalogue_bytes(left.dir);
  lock_holder holder(left.dir.file("KORVEL.DB"));
  ASSERT_TRUE(holder.held);
  korvel_run r = run_answering(left.dir, "y");
  holder.release();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.snap("recovery").empty());
  EXPECT_EQ(files_in(left.dir), files);
  EXPECT_EQ(catalogue_bytes(left.dir), bytes);
}
