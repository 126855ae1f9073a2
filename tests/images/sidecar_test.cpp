// The image catalogue beside the catalogue (KORVELIM): what `korvel
// catalogue` keeps of each image, `korvel-db images` and its --missing,
// `check` of both, Thumb thru's image line and I, and the catalogue's
// changes that keep it in step: delete, re-order, new index file, rebuild
// and destroy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "images/fixture.h"
#include "images/images.h"

namespace fs = std::filesystem;

namespace {

std::string absolute(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

// Three diskettes in tray 1: disks 1 and 2 plain images, 3 inside a zip.
void three_diskettes(const temp_dir& dir) {
  make_image(dir, "one.img", "ONE", {{"A.TXT", "alpha"}, {"B.TXT", "bravo"}});
  ASSERT_EQ(shell("mkdir -p " + shell_quote(dir.file("sub"))), 0);
  make_image(dir, "sub/two.img", "TWO", {{"C.TXT", "charlie"}});
  make_image(dir, "three.img", "THREE", {{"D.TXT", "delta"}});
  ASSERT_EQ(shell("cd " + shell_quote(dir.path) + " && zip -q -X set.zip three.img && rm three.img"), 0);
  bulk_result r = run_bulk(dir, {"--tray", "1", "--first", "1", "one.img", "sub/two.img", "set.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
}

// The disk numbers of the lines, each with its path.
std::map<std::string, std::string> paths_by_disk(const std::vector<std::vector<std::string>>& lines) {
  std::map<std::string, std::string> out;
  for (const auto& l : lines) out[l[l_disk]] = l[l_path];
  return out;
}

}  // namespace

TEST(ImageCatalogue, KeepsEachImagesPathSizeHashesAndItsFiles) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  three_diskettes(dir);
  EXPECT_TRUE(fs::exists(dir.file("KORVELIM.DB")) && fs::exists(dir.file("KORVELIM.IDX")));

  std::vector<std::vector<std::string>> lines = image_lines(dir);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(lines[0].size(), 7u);
  EXPECT_EQ(lines[0][l_tray], "1");
  EXPECT_EQ(lines[0][l_disk], "1");
  EXPECT_EQ(lines[0][l_path], absolute(dir.file("one.img")));
  EXPECT_EQ(lines[0][l_size], "1474560");
  EXPECT_EQ(lines[0][l_sha256], sha256_of_file(dir.file("one.img")));
  EXPECT_EQ(lines[0][l_crc32], crc32_of_file(dir.file("one.img")));
  EXPECT_EQ(lines[1][l_path], absolute(dir.file("sub/two.img")));
  EXPECT_EQ(lines[1][l_sha256], sha256_of_file(dir.file("sub/two.img")));
  // An image inside an archive: the archive's path and the member, the
  // member's own bytes.
  EXPECT_EQ(lines[2][l_path], absolute(dir.file("set.zip")) + ":three.img");
  ASSERT_EQ(shell("cd " + shell_quote(dir.path) + " && unzip -q set.zip three.img"), 0);
  EXPECT_EQ(lines[2][l_sha256], sha256_of_file(dir.file("three.img")));
  EXPECT_EQ(lines[2][l_crc32], crc32_of_file(dir.file("three.img")));
  EXPECT_EQ(lines[2][l_time].size(), 19u);  // YYYY-MM-DD HH:MM:SS

  // Each file read in detail, with its bytes' SHA-256; a volume label has
  // no bytes and no record.
  std::map<std::string, std::string> files;
  for (const auto& r : image_records(dir))
    if (r[i_kind] == "F") files[r[i_diskno] + " " + r[i_filename]] = r[i_sha256];
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"1 A.TXT", sha256_of(dir, "alpha")},
                                                         {"1 B.TXT", sha256_of(dir, "bravo")},
                                                         {"2 C.TXT", sha256_of(dir, "charlie")},
                                                         {"3 D.TXT", sha256_of(dir, "delta")}}));
  std::string out;
  EXPECT_EQ(check_both(dir, &out), 0) << out;
  EXPECT_TRUE(contains(out, "image catalogue KORVELIM:\n0 problems; 11 fields, 7 records")) << out;
  EXPECT_FALSE(contains(out, "image entry")) << out;

  // The same diskette catalogued again (--replace) replaces its entry.
  make_image(dir, "sub/two.img", "TWO", {{"C.TXT", "charlie"}, {"E.TXT", "echo"}});
  bulk_result again = run_bulk(dir, {"--tray", "1", "--first", "2", "--replace", "sub/two.img"});
  ASSERT_EQ(again.status, 0) << again.err;
  lines = image_lines(dir);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1][l_sha256], sha256_of_file(dir.file("sub/two.img")));
  int files_of_two = 0;
  for (const auto& r : image_records(dir)) files_of_two += r[i_diskno] == "2" && r[i_kind] == "F";
  EXPECT_EQ(files_of_two, 2);
}

TEST(ImageCatalogue, MissingTellsWhatBecameOfEachImage) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  const char* const names[] = {"kept.img", "gone.img", "other.img", "cut.img", "fifo.img"};
  std::vector<std::string> args = {"--tray", "2", "--first", "1"};
  for (const char* name : names) {
    make_image(dir, name, "DISK", {{"F.TXT", name}});
    args.push_back(name);
  }
  ASSERT_EQ(run_bulk(dir, args).status, 0);
  std::vector<std::vector<std::string>> before = image_records(dir);

  // Gone; the same size with other bytes; cut short; a FIFO in its place
  // (never opened: the listing would wait for a writer).
  ASSERT_EQ(shell("cd " + shell_quote(dir.path) +
                  " && rm gone.img && printf X | dd of=other.img bs=1 seek=40000 conv=notrunc status=none"
                  " && truncate -s 737280 cut.img && rm fifo.img && mkfifo fifo.img"),
            0);
  int status = -1;
  std::vector<std::vector<std::string>> missing = image_lines(dir, true, &status);
  EXPECT_EQ(status, 0);
  std::map<std::string, std::string> why;
  for (const auto& l : missing) why[fs::path(l[l_path]).filename().string()] = l.size() > l_why ? l[l_why] : "";
  EXPECT_EQ(why, (std::map<std::string, std::string>{{"gone.img", "does not exist"},
                                                       {"other.img", "changed: its SHA-256 differs"},
                                                       {"cut.img", "changed: 737280 bytes, was 1474560"},
                                                       {"fifo.img", "is a FIFO, not an image file"}}));

  // Cataloguing the FIFO is refused with a clear message and changes
  // nothing.
  bulk_result fifo = run_bulk(dir, {"--tray", "2", "--first", "9", "fifo.img"});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_TRUE(contains(fifo.err, "fifo.img: not a file, a folder or a block device")) << fifo.err;
  EXPECT_EQ(image_records(dir), before);
}

TEST(ImageCatalogue, ThumbThruShowsTheImageAndOpensItAsDriveA) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  three_diskettes(dir);
  ASSERT_EQ(shell("rm " + shell_quote(dir.file("sub/two.img"))), 0);
  make_image(dir, "elsewhere.img", "ELSE", {{"Z.TXT", "zulu"}});
  korvel_options o;
  o.dir = dir.path;
  o.args = {"--drive", "A:=" + dir.file("elsewhere.img")};
  // I, the Sort Selection (Enter: by name), the listing, Esc back.
  o.keys = "td1<Enter>1<Enter><snap=one>i<Enter><snap=manager><Esc><snap=back>n<snap=two>i<snap=gone> "
           "n<snap=three>i<Enter><snap=zip><Esc><Esc>rq";
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  const int notice_row = 24;
  EXPECT_TRUE(contains(r.snap("one").row(notice_row), "Image: " + absolute(dir.file("one.img"))))
      << r.snap("one").text;
  const std::string& manager = r.snap("manager").text;
  EXPECT_TRUE(contains(manager, "┤ A:\\*.* ├")) << manager;
  EXPECT_TRUE(contains(manager, " A        TXT         5   1 Jun 1993")) << manager;
  EXPECT_TRUE(contains(manager, " B        TXT         5   1 Jun 1993")) << manager;
  EXPECT_TRUE(contains(r.snap("back").text, "Volume Label: ONE")) << r.snap("back").text;
  EXPECT_TRUE(contains(r.snap("two").row(notice_row), "Image no longer there: ")) << r.snap("two").text;
  EXPECT_TRUE(contains(r.snap("gone").text, "two.img does not exist ... Press any key")) << r.snap("gone").text;
  EXPECT_TRUE(contains(r.snap("zip").text, " D        TXT         5")) << r.snap("zip").text;
}

TEST(ImageCatalogue, DuplicatesByContentGroupsFilesWithTheSameBytes) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  temp_dir dir;
  // A.TXT and B.TXT hold the same bytes under two names; the two U.TXT
  // share name and size but not their bytes.
  make_image(dir, "d1.img", "D1", {{"A.TXT", "same bytes"}, {"U.TXT", "u1"}});
  make_image(dir, "d2.img", "D2", {{"B.TXT", "same bytes"}, {"U.TXT", "u2"}});
  ASSERT_EQ(run_bulk(dir, {"--tray", "5", "--first", "1", "d1.img", "d2.img"}).status, 0);
  auto groups = [&](const std::string& by) {
    catalogue_tool_result r = catalogue_tool(dir.path, "duplicates @ --by " + by + " --format csv");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < r.out.size()) {
      std::size_t end = r.out.find("\r\n", start);
      if (end == std::string::npos) end = r.out.size();
      rows.push_back(r.out.substr(start, end - start));
      start = end + 2;
    }
    return rows;
  };
  const std::string header = "group,name,size,wasted,disk,tray,title,filename,filesize,date";
  EXPECT_EQ(groups("content"), (std::vector<std::string>{header, "1,A.TXT,10,10,1,5,,A.TXT,10,06/01/93",
                                                         "1,A.TXT,10,10,2,5,,B.TXT,10,06/01/93"}));
  EXPECT_EQ(groups("name-size"), (std::vector<std::string>{header, "1,U.TXT,2,2,1,5,,U.TXT,2,06/01/93",
                                                           "1,U.TXT,2,2,2,5,,U.TXT,2,06/01/93"}));
  // An entry whose diskette is no longer the one read is not trusted: its
  // files have no content.
  ASSERT_EQ(catalogue_tool(dir.path, "delete @ --index Idex1 2 5 H").status, 0);
  EXPECT_EQ(groups("content"), std::vector<std::string>{header});
}

TEST(ImageCatalogue, NameBesideTheCatalogue) {
  const struct {
    const char* catalogue;
    const char* images;
  } cases[] = {
      {"C:\\DATA\\korvel", "C:\\DATA\\korvelIM"},  // the engine upper-cases: KORVELIM.DB
      {"KORVEL.DB", "KORVELIM"},
      {"CAT", "CATIM"},
      {"CATALOG1", "CATALOIM"},                    // cut to 6, so still 8
      {"C:KORVELIM", ""},                          // an image catalogue has none of its own
  };
  for (const auto& c : cases) EXPECT_EQ(images_name(c.catalogue), c.images) << c.catalogue;
}
