// The browser on a catalogue that the program made itself, by cataloguing
// three floppy images in detail: a file name on all three diskettes is
// found on each in turn with M, and deleting a detail diskette removes its
// file records (the volume label, files and sub-directory) with it.
#include <gtest/gtest.h>

#include <memory>

#include "browse/fixture.h"
#include "platform/headless.h"
#include "support/floppy.h"

namespace {

const char* const fixed_time = "1991-03-07 13:00:00";

// Catalogues the image in drive A: in detail, without comments, as disk
// `diskno` in tray 1; creates the catalogue on the first run.
void catalogue_image(const temp_dir& dir, const std::string& image, const std::string& diskno,
                     bool create) {
  std::string keys = std::string("c") + (create ? "<Space>y" : "") + "<Del>" + diskno +
                     "<Enter><Del>1<Enter><Del>Disk " + diskno + "<Enter><Del>CAT<Enter><Del>SUB" +
                     "<Enter><Del>From an image<F1>" + "<Enter><Enter>y" + "n" + "y" + "d" + "n";
  korvel_options o;
  o.dir = dir.path;
  o.keys = keys;
  o.args = {"--drive", "A:=" + image};
  // The pass throws keys typed ahead away: the rest comes when it waits.
  o.in_child = []() {
    auto done = std::make_shared<bool>(false);
    headless_set_idle([done]() {
      if (*done) return false;
      *done = true;
      headless_push_keys("<Space><Esc>q");
      return true;
    });
  };
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
}

TEST(CataloguedImages, MatchOverThreeDiskettesAndDetailDelete) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  std::vector<std::vector<floppy_entry>> disks = {
      {{.path = "README.TXT", .time = fixed_time, .content = "one"},
       {.path = "GAME1.EXE", .time = fixed_time, .content = std::string(300, 'g')}},
      {{.path = "README.TXT", .time = fixed_time, .content = "two"},
       {.path = "NOTES.TXT", .time = fixed_time, .content = "notes"},
       {.path = "SUB/", .time = fixed_time}},
      {{.path = "README.TXT", .time = fixed_time, .content = "three"}}};
  for (std::size_t i = 0; i < disks.size(); ++i) {
    std::string image = dir.file("disk" + std::to_string(i + 1) + ".img");
    ASSERT_EQ(make_floppy(image, disks[i], {.label = "DISK" + std::to_string(i + 1)}), "");
    catalogue_image(dir, image, std::to_string(i + 1), i == 0);
  }
  // 1 + label + 2, 1 + label + 3, 1 + label + 1.
  ASSERT_EQ(stored(dir).size(), 12u);

  korvel_run r = run_browser(
      dir, std::string(by_filename) + "readme.txt<Enter><snap=m0>m<snap=m1>m<snap=m2>m<snap=m3>" +
               "<Esc><Esc>" + "d2<Enter>1<Enter><snap=disk2>dy<snap=deleted><Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  for (int i = 0; i < 3; ++i) {
    const korvel_screen& s = r.snap("m" + std::to_string(i));
    EXPECT_TRUE(contains(s.text, "Disk# " + std::to_string(i + 1))) << s.text;
    std::string size = i == 2 ? "00000005" : "00000003";
    EXPECT_TRUE(contains(s.text, "README.TXT    " + size + "  03/07/91   01:00 pm   NO     NO     NO     YES"))
        << s.text;
  }
  EXPECT_TRUE(contains(r.snap("m3").row(status_row),
                       "No more MATCHES -End of file ... <ESC> to continue"))
      << r.snap("m3").text;
  const korvel_screen& disk2 = r.snap("disk2");
  EXPECT_TRUE(contains(disk2.text, "Disk 2")) << disk2.text;
  EXPECT_TRUE(contains(disk2.text, "Volume Label: DISK2")) << disk2.text;
  EXPECT_TRUE(contains(disk2.text, "Sub-directories: 1")) << disk2.text;
  EXPECT_TRUE(contains(disk2.text, "Category: CAT")) << disk2.text;
  // Five records went: the disk record and its four file records.
  EXPECT_TRUE(contains(r.snap("deleted").row(0), "0000007 records in database"))
      << r.snap("deleted").row(0);

  std::vector<catalogue_record> after = stored(dir);
  ASSERT_EQ(after.size(), 7u);
  for (const catalogue_record& rec : after) EXPECT_NE(rec[f_diskno], "2");
  EXPECT_TRUE(catalogue_sound(dir));

  // The form kept each diskette's image in the image catalogue beside the
  // catalogue (tray, disk, path first); the delete took disk 2's away.
  catalogue_tool_result images = catalogue_tool(dir.path, "images @");
  EXPECT_EQ(images.status, 0) << images.err;
  EXPECT_TRUE(contains(images.out, "1\t1\t" + dir.file("disk1.img") + "\t1474560\t")) << images.out;
  EXPECT_FALSE(contains(images.out, "disk2.img")) << images.out;
  EXPECT_TRUE(contains(images.out, "1\t3\t" + dir.file("disk3.img") + "\t1474560\t")) << images.out;
}

}  // namespace
