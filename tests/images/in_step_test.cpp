// The image catalogue kept in step with the catalogue's own changes, each
// through the whole program: a delete in Thumb thru, Reorder Tray (which
// renumbers diskettes), Create New Index file and Rebuild Data file (which
// drop the entries whose diskette is gone), Create NEW and Destroy
// EXISTING database (which remove it).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "images/fixture.h"

namespace fs = std::filesystem;

namespace {

korvel_run run_keys(const temp_dir& dir, const std::string& keys) {
  korvel_options o;
  o.dir = dir.path;
  o.keys = keys;
  return run_korvel(o);
}

// disk -> the image's file name, for tray 1.
std::map<std::string, std::string> images_of_tray_one(const temp_dir& dir) {
  std::map<std::string, std::string> out;
  for (const auto& l : image_lines(dir))
    if (l[l_tray] == "1") out[l[l_disk]] = fs::path(l[l_path]).filename().string();
  return out;
}

// disk -> the names of its files in the image catalogue, for tray 1.
std::map<std::string, std::string> files_of_tray_one(const temp_dir& dir) {
  std::map<std::string, std::string> out;
  for (const auto& r : image_records(dir))
    if (r[i_tray] == "1" && r[i_kind] == "F") out[r[i_diskno]] += r[i_filename] + " ";
  return out;
}

// ZED, ALPHA and MID in tray 1 as disks 1, 2, 3 (titled by their names),
// and OTHER as disk 1 of tray 2.
void four_diskettes(const temp_dir& dir) {
  make_image(dir, "ZED.IMG", "ZED", {{"Z.TXT", "zed"}});
  make_image(dir, "ALPHA.IMG", "ALPHA", {{"A.TXT", "alpha"}, {"A2.TXT", "alpha 2"}});
  make_image(dir, "MID.IMG", "MID", {{"M.TXT", "mid"}});
  make_image(dir, "OTHER.IMG", "OTHER", {{"O.TXT", "other"}});
  bulk_result r = run_bulk(dir, {"--tray", "1", "--first", "1", "--title-from-name", "ZED.IMG", "ALPHA.IMG", "MID.IMG"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_bulk(dir, {"--tray", "2", "--first", "1", "OTHER.IMG"});
  ASSERT_EQ(r.status, 0) << r.err;
}

::testing::AssertionResult both_sound(const temp_dir& dir) {
  std::string out;
  int status = check_both(dir, &out);
  if (status == 0 && contains(out, "image catalogue KORVELIM:") && !contains(out, "image entry"))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "korvel-db check (" << status << "): " << out;
}

}  // namespace

TEST(ImagesInStep, DeleteInThumbThruForgetsTheDiskettesImage) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  four_diskettes(dir);
  korvel_run r = run_keys(dir, "td2<Enter>1<Enter>dy<Esc>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_EQ(images_of_tray_one(dir), (std::map<std::string, std::string>{{"1", "ZED.IMG"}, {"3", "MID.IMG"}}));
  EXPECT_EQ(files_of_tray_one(dir), (std::map<std::string, std::string>{{"1", "Z.TXT "}, {"3", "M.TXT "}}));
  EXPECT_TRUE(both_sound(dir));
}

TEST(ImagesInStep, ReorderCarriesEachImageToItsDiskettesNewNumber) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  four_diskettes(dir);
  korvel_run r = run_keys(dir, "do1<Enter><snap=warning><Enter><snap=done> <snap=menu>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  ASSERT_TRUE(contains(r.snap("done").text, "Re-ordering completed")) << r.snap("done").text;
  EXPECT_EQ(images_of_tray_one(dir),
            (std::map<std::string, std::string>{{"1", "ALPHA.IMG"}, {"2", "MID.IMG"}, {"3", "ZED.IMG"}}));
  EXPECT_EQ(files_of_tray_one(dir),
            (std::map<std::string, std::string>{{"1", "A.TXT A2.TXT "}, {"2", "M.TXT "}, {"3", "Z.TXT "}}));
  // Tray 2 is left alone, and every entry is its diskette's.
  std::vector<std::vector<std::string>> lines = image_lines(dir);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(fs::path(lines[3][l_path]).filename(), "OTHER.IMG");
  EXPECT_TRUE(both_sound(dir));
}

TEST(ImagesInStep, NewIndexFileAndRebuildDropEntriesWhoseDisketteIsGone) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  four_diskettes(dir);
  // Disk 3 of tray 1 taken out of the catalogue behind the program's back
  // (as a crash between the catalogue's write-out and the image
  // catalogue's would leave it): check reports its entry.
  catalogue_tool_result deleted = catalogue_tool(dir.path, "delete @ --index Idex1 3 1 H");
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  std::string out;
  EXPECT_EQ(check_both(dir, &out), 0) << out;
  EXPECT_TRUE(contains(out, "image entry tray 1 disk 3: its diskette is no longer in the catalogue\n")) << out;

  korvel_run r = run_keys(dir, "dc<snap=done> <snap=menu>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("done").text, "ALL DONE!")) << r.snap("done").text;
  EXPECT_EQ(images_of_tray_one(dir), (std::map<std::string, std::string>{{"1", "ZED.IMG"}, {"2", "ALPHA.IMG"}}));
  EXPECT_EQ(files_of_tray_one(dir), (std::map<std::string, std::string>{{"1", "Z.TXT "}, {"2", "A.TXT A2.TXT "}}));
  EXPECT_TRUE(both_sound(dir));

  // Disk 2 taken out the same way: Rebuild Data file alone drops its entry.
  deleted = catalogue_tool(dir.path, "delete @ --index Idex1 2 1 H");
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  r = run_keys(dir, "db<snap=warning>y<snap=done> <snap=menu>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("done").text, "ALL DONE!")) << r.snap("done").text;
  EXPECT_EQ(images_of_tray_one(dir), (std::map<std::string, std::string>{{"1", "ZED.IMG"}}));
  out.clear();
  EXPECT_EQ(check_both(dir, &out), 0) << out;
  EXPECT_FALSE(contains(out, "no longer in the catalogue")) << out;
  EXPECT_TRUE(both_sound(dir));
}

TEST(ImagesInStep, CreateNewAndDestroyRemoveTheImageCatalogue) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  for (const char* item : {"n<Ctrl-D>", "d<Ctrl-D>"}) {
    SCOPED_TRACE(item);
    temp_dir dir;
    four_diskettes(dir);
    korvel_run r = run_keys(dir, std::string("d") + item + "rq");
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_FALSE(fs::exists(dir.file("KORVELIM.DB")));
    EXPECT_FALSE(fs::exists(dir.file("KORVELIM.IDX")));
  }
}

TEST(ImagesInStep, EntriesLeftUnderOldNumbersGoBackToTheirDiskettesByTheirMarks) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  four_diskettes(dir);
  // The image catalogue as it was before the re-order: what a kill after
  // the catalogue's re-order and before the image catalogue's renumbering
  // leaves.
  const std::string db = read_file(dir.file("KORVELIM.DB")), idx = read_file(dir.file("KORVELIM.IDX"));
  korvel_run r = run_keys(dir, "do1<Enter><Enter> rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  write_file(dir.file("KORVELIM.DB"), db);
  write_file(dir.file("KORVELIM.IDX"), idx);

  // Not trusted, and said so: ZED's entry sits under disk 1, now ALPHA.
  std::string out;
  EXPECT_EQ(check_both(dir, &out), 0) << out;
  EXPECT_TRUE(contains(out, "image entry tray 1 disk 1: the diskette there now is not the one read from " +
                                dir.file("ZED.IMG")))
      << out;
  korvel_options o;
  o.dir = dir.path;
  o.keys = "td1<Enter>1<Enter><snap=one><Esc>rq";
  r = run_korvel(o);
  EXPECT_FALSE(contains(r.snap("one").row(24), "Image")) << r.snap("one").text;

  // Create New Index file puts each entry back on the diskette that
  // carries its mark.
  r = run_keys(dir, "dc<snap=done> <snap=menu>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_EQ(images_of_tray_one(dir),
            (std::map<std::string, std::string>{{"1", "ALPHA.IMG"}, {"2", "MID.IMG"}, {"3", "ZED.IMG"}}));
  EXPECT_EQ(files_of_tray_one(dir),
            (std::map<std::string, std::string>{{"1", "A.TXT A2.TXT "}, {"2", "M.TXT "}, {"3", "Z.TXT "}}));
  EXPECT_TRUE(both_sound(dir));
}
