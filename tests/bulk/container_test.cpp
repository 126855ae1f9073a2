// Container images (ImageDisk, TeleDisk, CopyQM, CFI) in the real program:
// `korvel --dir` lists each container byte for byte as its raw image, and
// `korvel catalogue --detail FOLDER` stores the same records from a folder
// of each, in the five diskette sizes; a folder mixing raw and container
// images (one of them no container at all) is catalogued in natural name
// order, the bad one named with its reason.
//
// Fixtures: make_floppy's raw images converted with dsktrans in the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bulk/collection.h"
#include "filemgr/fm_fixture.h"
#include "support/floppy.h"

namespace {

const int sizes[] = {160, 360, 720, 1200, 1440};

struct container_type {
  const char* type;       // dsktrans -otype
  const char* extension;  // the folder's images are named D160.EXT ...
};
const container_type containers[] = {
    {"imd", ".IMD"}, {"tele", ".TD0"}, {"copyqm", ".CQM"}, {"cfi", ".CFI"}};

// A diskette with a label, a sub-directory and a file over many tracks.
void make_sample(const std::string& image, int kilobytes) {
  const floppy_entry files[] = {
      {.path = "READ.ME", .content = "a sample diskette\r\n"},
      {.path = "TOOLS/", .time = "1993-11-02 08:15:00"},
      {.path = "TOOLS/ZAP.COM", .size = 700, .time = "1993-11-02 08:16:00"},
      {.path = "DATA.DAT", .size = 90 * 1024, .time = "1994-01-31 23:59:58"},
  };
  ASSERT_EQ(make_floppy(image, {std::begin(files), std::end(files)},
                        {.kilobytes = kilobytes, .label = "SAMPLE" + std::to_string(kilobytes)}),
            "");
}

std::string korvel_dir(const std::string& image, const std::string& pattern) {
  return command_output(shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel") + " --drive " +
                        shell_quote("A:=" + image) + " --dir " + shell_quote(pattern));
}

#define NEED_DSKTRANS() \
  if (!dsktrans_available()) GTEST_SKIP() << "dsktrans missing (bash tools/install-deps.sh)"

TEST(Containers, EveryContainerListsAndCataloguesAsItsRawImage) {
  NEED_DSKTRANS();
  temp_dir dir;
  ASSERT_EQ(mkdir(dir.file("raw").c_str(), 0755), 0);
  for (int kilobytes : sizes) make_sample(dir.file("raw/D" + std::to_string(kilobytes) + ".IMG"), kilobytes);
  for (const container_type& c : containers) {
    ASSERT_EQ(mkdir(dir.file(c.type).c_str(), 0755), 0);
    for (int kilobytes : sizes) {
      std::string name = "D" + std::to_string(kilobytes);
      ASSERT_EQ(convert_floppy(dir.file("raw/" + name + ".IMG"), dir.file(std::string(c.type) + "/" + name + c.extension), c.type), "");
    }
  }

  for (int kilobytes : sizes) {
    std::string name = "D" + std::to_string(kilobytes);
    std::string raw = dir.file("raw/" + name + ".IMG");
    const std::string root = korvel_dir(raw, "A:\\*.*"), tools = korvel_dir(raw, "A:\\TOOLS\\*.*");
    ASSERT_TRUE(contains(root, "SAMPLE" + std::to_string(kilobytes))) << root;
    ASSERT_TRUE(contains(tools, "ZAP.COM")) << tools;
    for (const container_type& c : containers) {
      SCOPED_TRACE(name + c.extension);
      std::string image = dir.file(std::string(c.type) + "/" + name + c.extension);
      EXPECT_EQ(korvel_dir(image, "A:\\*.*"), root);
      EXPECT_EQ(korvel_dir(image, "A:\\TOOLS\\*.*"), tools);
    }
  }

  // Each folder into a catalogue of its own: the same records, in the same
  // order, whatever the container.
  auto catalogue = [&](const std::string& folder) {
    temp_dir work;
    bulk_result r = run_bulk(work, {"--tray", "1", "--detail", dir.file(folder)});
    EXPECT_EQ(r.status, 0) << folder << ": " << r.err;
    EXPECT_EQ(check(work), 0);
    return dump(work);
  };
  const std::vector<record> expected = catalogue("raw");
  ASSERT_GT(expected.size(), 5u * 4u);
  for (const container_type& c : containers) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(catalogue(c.type), expected);
  }
}

TEST(Containers, AMixedFolderIsCataloguedInNaturalOrderAndABadImageIsNamed) {
  NEED_DSKTRANS();
  temp_dir dir;
  ASSERT_EQ(mkdir(dir.file("set").c_str(), 0755), 0);
  make_sample(dir.file("set/D1.IMG"), 720);
  ASSERT_EQ(convert_floppy(dir.file("set/D1.IMG"), dir.file("set/D2.IMD"), "imd"), "");
  ASSERT_EQ(convert_floppy(dir.file("set/D1.IMG"), dir.file("set/D10.TD0"), "tele"), "");
  write_file(dir.file("set/D3.IMD"), "IMD 1.18: 01/01/1990 00:00:00\x1a" + std::string(2000, 'x'));

  bulk_result r = run_bulk(dir, {"--tray", "1", "--detail", "set"});
  EXPECT_EQ(r.status, 1) << r.err;  // one image failed
  EXPECT_EQ(r.out,
            "disk 1 tray 1: set/D1.IMG (5 records)\n"
            "disk 2 tray 1: set/D2.IMD (5 records)\n"
            "disk 3 tray 1: set/D10.TD0 (5 records)\n")
      << r.err;
  EXPECT_TRUE(contains(r.err, "D3.IMD: cannot be read as ImageDisk")) << r.err;
  // Named by the run as it fails and again in the list at the end, never
  // by a second note of the drive layer.
  std::size_t named = 0;
  for (std::size_t at = r.err.find("D3.IMD: cannot be read"); at != std::string::npos;
       at = r.err.find("D3.IMD: cannot be read", at + 1))
    ++named;
  EXPECT_EQ(named, 2u) << r.err;
  EXPECT_EQ(check(dir), 0);
}

}  // namespace

namespace {

// The interactive program on a changer of container images: the prompt
// names the image in the drive as for a raw one, and the file manager
// lists the drive and refuses every change with the write protect error.
TEST(Containers, TheFormAndTheFileManagerOnAChangerOfContainerImages) {
  NEED_DSKTRANS();
  temp_dir dir;
  ASSERT_EQ(mkdir(dir.file("set").c_str(), 0755), 0);
  make_sample(dir.file("raw.img"), 720);
  ASSERT_EQ(convert_floppy(dir.file("raw.img"), dir.file("set/D1.IMD"), "imd"), "");
  ASSERT_EQ(convert_floppy(dir.file("raw.img"), dir.file("set/D2.TD0"), "tele"), "");
  const std::string before = read_file(dir.file("set/D1.IMD"));

  std::string keys = fm::into_manager("A:\\*.*") + fm::sort_by(0) + "<snap=list>";
  keys += "<Down><F1>y<snap=delete>i<snap=delete_failed> " + fm::sort_by(0) + fm::leave_all;
  korvel_run r = fm::run(dir.path, keys, {"--changer", "A:=" + dir.file("set")});
  EXPECT_EQ(fm::shown_names(r.snap("list")),
            (std::vector<std::string>{"DATA.DAT", "READ.ME", "SAMPLE72", "TOOLS"}))
      << r.snap("list").text;
  EXPECT_TRUE(contains(r.snap("delete").row(fm::status_row),
                       "Write protect error... Please correct, │<A>bort│<R>etry│<I>gnore│"))
      << r.snap("delete").text;
  EXPECT_EQ(read_file(dir.file("set/D1.IMD")), before);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;

  // The form's diskette prompt, with the image's name under it.
  korvel_run p = fm::run(dir.path,
                         "<Enter><Space>y<Del>1<Enter><Del>1<Enter><Enter><Del>Coll<Enter><Del>Bulk<Enter>"
                         "<F1><Enter><snap=prompt><Esc>q",
                         {"--changer", "A:=" + dir.file("set")});
  EXPECT_TRUE(contains(p.snap("prompt").row(24), "╡ A: D1.IMD (1 of 2) ╞")) << p.snap("prompt").text;
  EXPECT_EQ(p.exit_code, 0) << p.err << p.final_screen.text;
}

}  // namespace
