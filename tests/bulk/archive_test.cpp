// Images inside archives and the paths the changer is given: member names
// that climb out of the directory, a compressed bomb, a member too large
// for any diskette, files that are no archive, archives and folders without
// images, list files, repeats, natural order, and the image changer's own
// rules (an image taken only once the prompt is answered, Retry after
// "Drive not ready" moving on).
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "bulk/collection.h"
#include "platform/changer.h"
#include "platform/headless.h"

namespace {

struct member {
  std::string name;
  std::string data;
  unsigned type = AE_IFREG;  // AE_IFLNK, AE_IFIFO ...
  std::string link;          // a symbolic link's target, or a hard link's
};

// Writes an archive with libarchive: format "zip", "7zip", "pax" (with
// gzip when gzipped) or "raw" (one stream, gzipped).
void write_archive(const std::string& path, const std::string& format, bool gzipped,
                   const std::vector<member>& members) {
  archive* a = archive_write_new();
  ASSERT_NE(a, nullptr);
  if (format == "zip") archive_write_set_format_zip(a);
  if (format == "7zip") archive_write_set_format_7zip(a);
  if (format == "pax") archive_write_set_format_pax_restricted(a);
  if (format == "raw") archive_write_set_format_raw(a);
  if (gzipped) archive_write_add_filter_gzip(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
  for (const member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
    archive_entry_set_filetype(e, m.type);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
    else if (!m.link.empty()) archive_entry_set_hardlink(e, m.link.c_str());
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 668000000, 0);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    ASSERT_EQ(archive_write_data(a, m.data.data(), m.data.size()),
              static_cast<la_ssize_t>(m.data.size()));
    archive_entry_free(e);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
}

// Returns the bytes of a fresh image and deletes the file, so the directory later holds the image
// only inside an archive. The check is an EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::string disk_bytes(const temp_dir& dir, const std::string& label,
                       const std::vector<std::string>& files) {
  std::string image = dir.file("made-" + label + ".img");
  EXPECT_TRUE(make_disk(image, label, files, 720));
  std::string bytes = read_file(image);
  std::filesystem::remove(image);
  return bytes;
}

// The paths are full ones, so two listings of the same root can be subtracted from each other by
// plain string.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    out.insert(e.path().string());
  return out;
}

// Keeps the order of the expansion, so comparing the result checks the sorting as well as the
// choice of images.
std::vector<std::string> names(const changer_expansion& e) {
  std::vector<std::string> out;
  for (const changer_image& i : e.images) out.push_back(i.short_name);
  return out;
}

TEST(Archives, ImagesAreReadInMemoryAndBadArchivesAreNamed) {
  temp_dir dir;
  const std::string climb = disk_bytes(dir, "CLIMB", {"UP.TXT"});
  const std::string inner = disk_bytes(dir, "INNER", {"IN.TXT"});
  write_archive(dir.file("climb.zip"), "zip", false,
                {{"../../x.img", climb}, {"README.TXT", "not an image"}, {"sub/in.img", inner}});
  write_archive(dir.file("pair.7z"), "7zip", false,
                {{"Seven 10.ima", disk_bytes(dir, "S10", {"A.TXT"})},
                 {"Seven 9.ima", disk_bytes(dir, "S9", {"B.TXT"})}});
  // A bomb: a boot sector's first bytes and 40 MB of zeros, which squeeze
  // into a few kilobytes, in a stream that says nothing of its size; and a
  // tar member that says it is 5 MB.
  write_archive(dir.file("bomb.img.gz"), "raw", true,
                {{"bomb.img", "\xEB\x3C\x90" + std::string(40 << 20, '\0')}});
  write_archive(dir.file("big.tar.gz"), "pax", true,
                {{"fine.img", inner}, {"big.img", std::string(5 << 20, '\0')}, {"after.img", inner}});
  write_archive(dir.file("docs.zip"), "zip", false, {{"README.TXT", "just text"}});
  write_file(dir.file("fake.zip"), std::string(4096, '\x7f'));
  std::set<std::string> before = tree(dir.path);

  bulk_result r = run_bulk(dir, {"--tray", "1", "--first", "1", "--summary", "--title-from-name",
                            "climb.zip", "pair.7z", "bomb.img.gz", "big.tar.gz", "docs.zip",
                            "fake.zip"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "disk 1 tray 1: climb.zip:../../x.img (1 record)\n"
            "disk 2 tray 1: climb.zip:sub/in.img (1 record)\n"
            "disk 3 tray 1: pair.7z:Seven 9.ima (1 record)\n"
            "disk 4 tray 1: pair.7z:Seven 10.ima (1 record)\n"
            "disk 5 tray 1: big.tar.gz:fine.img (1 record)\n");
  EXPECT_TRUE(contains(r.err, "bomb.img.gz:bomb.img: larger than the largest diskette image (2949120 bytes)"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "big.tar.gz: big.img: 5242880 bytes, larger than the largest diskette "
                              "image; it and what follows it in the archive are left out"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "docs.zip: no diskette images in this archive")) << r.err;
  EXPECT_TRUE(contains(r.err, "fake.zip: not an archive Korvel can read")) << r.err;
  EXPECT_TRUE(contains(r.err, "5 images catalogued, 0 skipped, 4 failed")) << r.err;

  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0][f_volumeid], "CLIMB");
  EXPECT_EQ(records[0][f_disktitle], "x");
  EXPECT_EQ(records[3][f_volumeid], "S10");

  // Nothing was written but the catalogue and its image catalogue
  // (KORVELIM): no file where "../../x.img" would lead, nothing new beside
  // the archives.
  EXPECT_FALSE(std::filesystem::exists(dir.file("../../x.img")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("../x.img")));
  std::set<std::string> after = tree(dir.path);
  for (const std::string& p : before) after.erase(p);
  for (const std::string& p : after)
    EXPECT_TRUE(contains(p, "/KORVEL.") || contains(p, "/korvel.") || contains(p, "/KORVELIM.") ||
                contains(p, "bulk.err"))
        << p;
}

TEST(Archives, PathsExpandInNaturalOrderWithListsAndRepeats) {
  temp_dir dir;
  // The hidden file, the text file and the directory named sub.img must all be passed over, which
  // leaves four images. They are empty files, so the expansion has only their names to go by.
  ASSERT_EQ(shell("cd " + shell_quote(dir.path) + " && mkdir set empty && touch set/DISK10.IMG "
                  "set/disk2.img set/DISK1.IMG set/.hidden.img set/notes.txt set/Disk02.vfd && "
                  "mkdir set/sub.img"),
            0);
  write_file(dir.file("list.lst"), "# a list\nset/DISK1.IMG\n\n  set/DISK10.IMG  \nmissing.img\n");

  changer_expansion e = changer_expand({dir.file("set")});
  // disk2.img and Disk02.vfd have equal numbers, so ".img" against ".vfd" decides; the leading
  // zero does not matter here.
  EXPECT_EQ(names(e), (std::vector<std::string>{"DISK1.IMG", "disk2.img", "Disk02.vfd",
                                                "DISK10.IMG"}));
  EXPECT_TRUE(e.problems.empty());

  e = changer_expand({dir.file("list.lst"), dir.file("set/DISK10.IMG"), dir.file("empty"),
                      dir.file("nowhere")});
  // DISK10.IMG keeps the place of its first mention, in the list. The repeat yields a note and not
  // a problem.
  EXPECT_EQ(names(e), (std::vector<std::string>{"DISK1.IMG", "DISK10.IMG"}));
  ASSERT_EQ(e.problems.size(), 3u);
  EXPECT_TRUE(contains(e.problems[0], "list.lst line 5: " + dir.file("missing.img") +
                                          ": no such file or folder"))
      << e.problems[0];
  EXPECT_TRUE(contains(e.problems[1], "empty: no diskette images in this folder")) << e.problems[1];
  EXPECT_TRUE(contains(e.problems[2], "nowhere: no such file or folder")) << e.problems[2];
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_TRUE(contains(e.notes[0], "DISK10.IMG: named twice; read once")) << e.notes[0];

  // Digit runs compare by value and letters without case: "a9b" precedes "a10a" because 9 < 10.
  // Zeros and case break a tie only when all else is equal, so "x01" precedes "x1", yet "x1"
  // precedes the longer "x01a".
  const std::vector<std::pair<std::string, std::string>> ordered = {
      {"DISK2", "DISK10"}, {"disk1", "DISK2"}, {"a9b", "a10a"}, {"A", "a"},
      {"x01", "x1"},       {"x1", "x01a"},     {"abc", "abcd"}, {"set 2.img", "set 10.img"}};
  for (const auto& [a, b] : ordered) {
    EXPECT_TRUE(changer_natural_less(a, b)) << a << " < " << b;
    // The reverse must be false for each pair: sorting needs a strict order, and "A" and "a" may
    // not count as equal.
    EXPECT_FALSE(changer_natural_less(b, a)) << b << " < " << a;
  }
}

TEST(Archives, DamagedArchivesMembersThatAreNoFilesAndListsThatNameThemselves) {
  temp_dir dir;
  const std::string inner = disk_bytes(dir, "INNER", {"IN.TXT"});
  // A 7z cut short: its signature is there, the header at its end is not.
  write_archive(dir.file("whole.7z"), "7zip", false, {{"a.img", inner}, {"b.img", inner}});
  const std::string whole = read_file(dir.file("whole.7z"));
  write_file(dir.file("cut.7z"), whole.substr(0, whole.size() / 2));
  // Links, a FIFO and devices beside one image, each named in a note.
  write_archive(dir.file("odd.tar"), "pax", false,
                {{"real.img", inner},
                 {"soft.img", "", AE_IFLNK, "real.img"},
                 {"hard.img", "", AE_IFREG, "real.img"},
                 {"pipe", "", AE_IFIFO},
                 {"tty.img", "", AE_IFCHR},
                 {"disk", "", AE_IFBLK}});
  write_file(dir.file("self.lst"), "# names itself\nself.lst\n");
  write_file(dir.file("a.lst"), "odd.tar\nb.lst\n");
  write_file(dir.file("b.lst"), "a.lst\n");

  changer_expansion e = changer_expand({dir.file("cut.7z"), dir.file("self.lst"), dir.file("a.lst")});
  EXPECT_EQ(names(e), (std::vector<std::string>{"real.img"}));
  ASSERT_EQ(e.problems.size(), 3u);
  EXPECT_TRUE(contains(e.problems[0], "cut.7z: damaged archive (")) << e.problems[0];
  EXPECT_EQ(e.problems[1], dir.file("self.lst") + " line 2: " + dir.file("self.lst") + ": the list names itself");
  EXPECT_EQ(e.problems[2], dir.file("b.lst") + " line 1: " + dir.file("a.lst") +
                               ": the list names itself through " + dir.file("b.lst"));
  const std::string odd = dir.file("odd.tar") + ": ";
  EXPECT_EQ(e.notes, (std::vector<std::string>{
                         odd + "soft.img: a symbolic link to real.img, not a diskette image; left out",
                         odd + "hard.img: a hard link to real.img, not a diskette image; left out",
                         odd + "pipe: a FIFO, not a diskette image; left out",
                         odd + "tty.img: a character device, not a diskette image; left out",
                         odd + "disk: a block device, not a diskette image; left out"}));

  // A list that gives nothing but itself is a failure, not "0 images".
  bulk_result r = run_bulk(dir, {"--tray", "1", "--summary", "self.lst"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "self.lst: the list names itself")) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(Changer, BadPathsStopTheStart) {
  temp_dir dir;
  ASSERT_EQ(shell("mkdir " + shell_quote(dir.file("empty"))), 0);
  write_file(dir.file("fake.zip"), "PK but nothing more");
  write_file(dir.file("self.txt"), "self.txt\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--changer", "A:=" + dir.file("empty")}, "empty: no diskette images in this folder"},
      {{"--changer", "A:=" + dir.file("fake.zip")}, "fake.zip: not an archive Korvel can read"},
      {{"--changer", "A:=" + dir.file("gone.img")}, "gone.img: no such file or folder"},
      {{"--changer", "A:=" + dir.file("self.txt")}, "self.txt: the list names itself"},
      {{"--changer", "C:=" + dir.file("empty")}, "--changer wants A:=PATH... or B:=PATH..."},
      {{"--drive", "A:=" + dir.file("x.img"), "--changer", "A:=" + dir.file("empty")},
       "A: has both --drive and --changer"},
  };
  for (const auto& [args, message] : cases) {
    korvel_options o;
    o.dir = dir.path;
    o.args = args;
    korvel_run r = run_korvel(o);
    EXPECT_EQ(r.exit_code, 2) << message;
    EXPECT_TRUE(contains(r.err, message)) << r.err;
  }
}

TEST(Changer, ImageIsTakenAtEnterAndRetryMovesOnPastAVanishedOne) {
  temp_dir dir;
  ASSERT_TRUE(make_disk(dir.file("one.img"), "ONE", {"A.TXT"}));
  ASSERT_TRUE(make_disk(dir.file("two.img"), "TWO", {"B.TXT"}));
  ASSERT_TRUE(make_disk(dir.file("three.img"), "THREE", {"C.TXT"}));
  // The list fixes the order; natural order would put three.img before two.img.
  write_file(dir.file("disks.txt"), "one.img\ntwo.img\nthree.img\n");

  korvel_options o;
  o.dir = dir.path;
  o.args = {"--changer", "A:=" + dir.file("disks.txt")};
  // Esc at the first prompt leaves ADD mode with ONE still in the drive;
  // back in ADD mode the prompt offers it again.  Once ONE is stored, TWO
  // vanishes from the host: its prompt names it, reading it finds the drive
  // not ready, and Retry puts THREE in, which is read as disk 2.
  const std::string form = "<Del>1<Enter><Del>1<Enter><F1>";
  o.keys = "<Enter><Space>y" + form + "<Enter><snap=p1><Esc>" + "<Enter>" + form +
           "<Enter><snap=p1again><Enter>ynys<Space><F1><Enter><snap=p2>";
  o.in_child = [&dir]() {
    // The counter is shared because the idle function outlives the lambda that installs it. The
    // first idle call finds the scripted keys used up and the p2 prompt already on screen, so
    // two.img disappears after it was named and before Enter reads it. The second call returns
    // false, as no keys are left to give.
    auto step = std::make_shared<int>(0);
    headless_set_idle([&dir, step]() {
      if (++*step > 1) return false;
      std::filesystem::remove(dir.file("two.img"));
      headless_push_keys("<Enter><snap=notready>r<snap=retried>ynys<Space><Esc>q");
      return true;
    });
  };
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("p1").row(24), "A: one.img (1 of 3)")) << r.snap("p1").row(24);
  EXPECT_TRUE(contains(r.snap("p1again").row(24), "A: one.img (1 of 3)"))
      << r.snap("p1again").row(24);
  EXPECT_TRUE(contains(r.snap("p2").row(24), "A: two.img (2 of 3)")) << r.snap("p2").row(24);
  EXPECT_TRUE(contains(r.snap("notready").row(23), "Drive not ready")) << r.snap("notready").row(23);
  EXPECT_TRUE(contains(r.snap("retried").text, "THREE")) << r.snap("retried").text;

  std::vector<record> records = dump(dir);
  // The failed read of two.img stores nothing and uses up no disk number, so THREE follows ONE
  // directly.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][f_volumeid], "ONE");
  EXPECT_EQ(records[1][f_diskno], "2");
  EXPECT_EQ(records[1][f_volumeid], "THREE");
}

}  // namespace
