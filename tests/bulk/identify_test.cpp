// Known dumps: korvel identify against DAT files written in the test, and
// korvel catalogue --title-from-dat.  The CRC32 and SHA-1 the DAT holds
// come from gzip's trailer and sha1sum, not from the program, so a match
// shows that its figures are the standard ones.  Bad input: a DAT that is
// no XML, one of 2 GB, an entity bomb, an external DTD that would add
// entries, FIFOs and devices -- each a clear message, nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bulk/collection.h"
#include "support/catalogue_tool.h"
#include "support/floppy.h"

namespace {

// Command output ends in a newline, which would break the exact string comparisons. The empty test
// comes first because back() on an empty string is undefined.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The CRC32 (from gzip's trailer) and SHA-1 (sha1sum) of a file, in hex.
std::string crc32_of(const std::string& path) {
  std::string out;
  // The last 8 bytes of a gzip stream are the CRC32 and then the uncompressed length, so tail
  // takes both and od's -N4 keeps just the CRC32. -tx4 prints it as one 32-bit word in the host's
  // byte order, which gives the usual hex form on a little-endian machine.
  EXPECT_EQ(shell("gzip -c " + shell_quote(path) + " | tail -c8 | od -An -tx4 -N4", &out), 0);
  // od puts a space before the figure even with -An, so the front is cut here and the newline by
  // trimmed.
  return trimmed(out.substr(out.find_first_not_of(' ')));
}
std::string sha1_of(const std::string& path) {
  std::string out;
  EXPECT_EQ(shell("sha1sum " + shell_quote(path), &out), 0);
  // sha1sum prints 40 hex digits and then the file's name; only the digits are wanted.
  return out.substr(0, 40);
}
std::string size_of(const std::string& path) { return std::to_string(std::filesystem::file_size(path)); }

// Builds one <rom> element. The values go in as they are, so a caller must escape XML characters
// itself. An empty sha1 leaves the attribute out altogether, which is how the tests get an entry
// that can be matched by size and CRC32 alone.
std::string rom(const std::string& name, const std::string& size, const std::string& crc, const std::string& sha1 = "") {
  return "<rom name=\"" + name + "\" size=\"" + size + "\" crc=\"" + crc + "\"" +
         (sha1.empty() ? "" : " sha1=\"" + sha1 + "\"") + " md5=\"00000000000000000000000000000000\"/>";
}

// A DAT in the common form, with its DOCTYPE line, around the entries.
std::string dat(const std::string& entries, const std::string& doctype =
                    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
                    "\"http://www.logiqx.com/Dats/datafile.dtd\">") {
  // The entries are pasted in raw, so they may hold elements or an entity reference such as
  // &known;. The doctype is a parameter so that a test can name a DTD of its own.
  return "<?xml version=\"1.0\"?>\n" + doctype + "\n<datafile>\n<header><name>Test</name></header>\n" + entries +
         "</datafile>\n";
}

// Three 360 KB images: KNOWN.IMG, whose figures are in the DAT; ALTERED.IMG,
// the same size with other bytes; SMALL.IMG, a 720 KB one.  KNOWN.IMG is
// also in set.zip.
struct dump_fixture {
  temp_dir dir;
  // The plain form of the title, as the program prints it. The DAT written below spells the same
  // title with &amp;, so a match also shows that the escape is decoded.
  std::string known_game = "Known Disk (1991)(Maker)(Disk 1 of 2) & extras";
  // The checks are EXPECT, not ASSERT, because a fatal assertion returns from its function and
  // GoogleTest does not allow that in a constructor.
  dump_fixture() {
    EXPECT_EQ(make_floppy(dir.file("KNOWN.IMG"), {{.path = "A.TXT", .content = "known"}}, {.kilobytes = 360, .label = "KNOWN"}), "");
    // Same label, same file name and a content of the same length as in KNOWN.IMG, so the two
    // images differ in their bytes but not in their size.
    EXPECT_EQ(make_floppy(dir.file("ALTERED.IMG"), {{.path = "A.TXT", .content = "other"}}, {.kilobytes = 360, .label = "KNOWN"}), "");
    EXPECT_EQ(make_floppy(dir.file("SMALL.IMG"), {{.path = "B.TXT"}}, {.kilobytes = 720}), "");
    std::string out;
    // The cd makes zip store the bare name KNOWN.IMG, which the expected output shows after
    // "set.zip:".
    EXPECT_EQ(shell("cd " + shell_quote(dir.path) + " && zip -q -X set.zip KNOWN.IMG", &out), 0) << out;
    const std::string k = dir.file("KNOWN.IMG");
    // The figures are taken from the image just made, so they hold whatever bytes the floppy tools
    // write. The rom is named in lower case, unlike the file, and it is this DAT spelling that the
    // output repeats.
    write_file(dir.file("known.dat"),
               dat("<game name=\"" + std::string("Known Disk (1991)(Maker)(Disk 1 of 2) &amp; extras") + "\">" +
                   rom("known.img", size_of(k), crc32_of(k), sha1_of(k)) + "</game>\n"));
  }
  bulk_result identify(const std::vector<std::string>& args) const { return run_subcommand(dir, "identify", args); }
};

TEST(Identify, matching_non_matching_and_same_size_other_crc) {
  // The skip has to come before the fixture, whose constructor already needs the tools and would
  // report failures without them.
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  dump_fixture f;
  // Guards the ALTERED.IMG case: its longer message depends on a known dump of equal size, while
  // SMALL.IMG, of another size, gets the plain "not known".
  ASSERT_EQ(size_of(f.dir.file("KNOWN.IMG")), size_of(f.dir.file("ALTERED.IMG")));
  bulk_result r = f.identify({"--dat", "known.dat", "KNOWN.IMG", "ALTERED.IMG", "SMALL.IMG", "set.zip"});
  // Two of the four images are not known, and that alone makes the status 1; the lines still come
  // in the order of the arguments.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "KNOWN.IMG: known: " + f.known_game + " (rom known.img, SHA-1 confirmed)\n"
            "ALTERED.IMG: not known (a known dump of this size has another CRC32: " + f.known_game + ")\n"
            "SMALL.IMG: not known\n"
            "set.zip:KNOWN.IMG: known: " + f.known_game + " (rom known.img, SHA-1 confirmed)\n");
  // Every image known: 0.  A folder gives its images in natural order.
  std::filesystem::create_directory(f.dir.file("disks"));
  // In plain byte order DISK10 would come before DISK9, since '1' sorts before '9'. The expected
  // output has 9 first, so the numbers must be compared as numbers.
  std::filesystem::copy_file(f.dir.file("KNOWN.IMG"), f.dir.file("disks/DISK10.IMG"));
  std::filesystem::copy_file(f.dir.file("KNOWN.IMG"), f.dir.file("disks/DISK9.IMG"));
  r = f.identify({"--dat=known.dat", "disks"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "disks/DISK9.IMG: known: " + f.known_game + " (rom known.img, SHA-1 confirmed)\n"
                   "disks/DISK10.IMG: known: " + f.known_game + " (rom known.img, SHA-1 confirmed)\n");
}

TEST(Identify, sha1_decides_between_equal_size_and_crc) {
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  dump_fixture f;
  const std::string k = f.dir.file("KNOWN.IMG");
  const std::string size = size_of(k), crc = crc32_of(k), sha1 = sha1_of(k);
  std::string wrong = sha1;
  // Changes one digit to another valid one, so the SHA-1 stays well formed and differs from the
  // true one whatever its first digit was.
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  // In each case the size and CRC32 are those of KNOWN.IMG, so the SHA-1 is what decides. The
  // second case puts the wrong entry first: the search must go on past it, and must take a
  // <machine> as it does a <game>.
  struct dat_case {
    const char* name;
    std::string entries;
    std::string out;
  } cases[] = {
      {"another SHA-1 alone", "<game name=\"Bad\">" + rom("b.img", size, crc, wrong) + "</game>",
       "KNOWN.IMG: not known (size and CRC32 of a known dump, but another SHA-1)\n"},
      {"another SHA-1 and the right one", "<game name=\"Bad\">" + rom("b.img", size, crc, wrong) +
       "</game><machine name=\"Good\">" + rom("g.img", size, crc, sha1) + "</machine>",
       "KNOWN.IMG: known: Good (rom g.img, SHA-1 confirmed)\n"},
      {"no SHA-1 in the DAT; upper-case CRC", "<game name=\"Plain\">" + rom("p.img", size, [&] {
         std::string c = crc;
         // The cast to unsigned char is needed because toupper is undefined for negative values
         // other than EOF.
         for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return c;
       }()) + "</game>",
       "KNOWN.IMG: known: Plain (rom p.img, no SHA-1 in the DAT)\n"},
  };
  for (const dat_case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(f.dir.file("case.dat"), dat(c.entries));
    bulk_result r = f.identify({"--dat", "case.dat", "KNOWN.IMG"});
    EXPECT_EQ(r.out, c.out) << r.err;
  }
  // Two DATs are one list.
  write_file(f.dir.file("other.dat"), dat("<game name=\"Small\">" + rom("s.img", size_of(f.dir.file("SMALL.IMG")),
                                                                        crc32_of(f.dir.file("SMALL.IMG"))) + "</game>"));
  // Each image is in just one of the two DATs, so status 0 is possible only if both lists are
  // used.
  bulk_result r = f.identify({"--dat", "known.dat", "--dat", "other.dat", "SMALL.IMG", "KNOWN.IMG"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "SMALL.IMG: known: Small")) << r.out;
}

TEST(Identify, bad_dats_and_paths_are_refused_with_their_reason) {
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  dump_fixture f;
  const std::string k = f.dir.file("KNOWN.IMG");
  write_file(f.dir.file("text.dat"), "name,size,crc\nknown.img,368640,12345678\n");
  write_file(f.dir.file("other-root.dat"), "<?xml version=\"1.0\"?><games><game name=\"x\"/></games>");
  write_file(f.dir.file("empty.dat"), dat("<game name=\"x\"><rom name=\"x\"/></game>"));
  // Entity c stands for 10 times b, and b for 10 times a, so the name would grow to 1,000
  // characters. The rom's figures are right, so the image would match if the file were accepted;
  // the expected message names the declaration of 'a', not the size reached.
  write_file(f.dir.file("bomb.dat"),
             "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaa\">\n"
             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
             "<datafile><game name=\"&c;\">" + rom("k.img", size_of(k), crc32_of(k)) + "</game></datafile>\n");
  // An external DTD that would add the known image's entry, were it read.
  write_file(f.dir.file("entries.dtd"), "<!ENTITY known '<game name=\"From the DTD\">" +
                                            rom("k.img", size_of(k), crc32_of(k)) + "</game>'>\n");
  // Had the DTD been read, &known; would become a matching entry. The expected "no <rom>" message
  // shows that it stayed unexpanded.
  write_file(f.dir.file("external.dat"), dat("&known;\n", "<!DOCTYPE datafile SYSTEM \"entries.dtd\">"));
  // 2 GB of nothing (a sparse file: no disk space taken).
  ASSERT_EQ(truncate((write_file(f.dir.file("huge.dat"), ""), f.dir.file("huge.dat").c_str()), 2ll << 30), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // program that opened it would hang the test.
  ASSERT_EQ(mkfifo(f.dir.file("fifo.dat").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(f.dir.file("fifo.img").c_str(), 0600), 0);
  // Status 2 goes with a DAT or command line that cannot be used, and 1 with an image that is
  // passed over. The err text is looked for as a part of standard error, not compared whole.
  struct bad_case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--dat", "text.dat", "KNOWN.IMG"}, 2, "text.dat: not a DAT file: line 1: syntax error"},
      {{"--dat", "other-root.dat", "KNOWN.IMG"}, 2, "its root element is <games>, not <datafile>"},
      {{"--dat", "empty.dat", "KNOWN.IMG"}, 2, "no <rom> with a size and a CRC32 in it"},
      {{"--dat", "bomb.dat", "KNOWN.IMG"}, 2, "declares the entity 'a'"},
      {{"--dat", "external.dat", "KNOWN.IMG"}, 2, "external.dat: no <rom> with a size and a CRC32"},
      {{"--dat", "huge.dat", "KNOWN.IMG"}, 2, "2147483648 bytes is more than a DAT file can be"},
      {{"--dat", "fifo.dat", "KNOWN.IMG"}, 2, "fifo.dat: a FIFO, not a file"},
      {{"--dat", "/dev/null", "KNOWN.IMG"}, 2, "/dev/null: a character device, not a file"},
      {{"--dat", "missing.dat", "KNOWN.IMG"}, 2, "missing.dat: No such file or directory"},
      {{"--dat", "known.dat", "fifo.img", "KNOWN.IMG"}, 1, "fifo.img: not a file"},
      {{"--dat", "known.dat", "/dev/zero"}, 1, "/dev/zero: not a file"},
      {{"KNOWN.IMG"}, 2, "--dat FILE.dat is needed"},
      {{"--dat", "known.dat"}, 2, "no images named"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    bulk_result r = f.identify(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(contains(r.err, c.err)) << r.err;
  }
  // The FIFO image is passed over unopened; the other is still looked at.
  bulk_result r = f.identify({"--dat", "known.dat", "fifo.img", "KNOWN.IMG"});
  EXPECT_TRUE(contains(r.out, "KNOWN.IMG: known")) << r.out;
}

TEST(Identify, catalogue_takes_titles_from_the_dat) {
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  dump_fixture f;
  // A name of more than 30 characters, with a letter code page 437 has.
  write_file(f.dir.file("named.dat"), dat("<game name=\"Caf\xC3\xA9 Games Collection, Volume One (1991)\">" +
                                          rom("k.img", size_of(f.dir.file("KNOWN.IMG")),
                                              crc32_of(f.dir.file("KNOWN.IMG"))) + "</game>"));
  // Both title options are given: the DAT's title wins for KNOWN.IMG, and SMALL.IMG, which the DAT
  // lacks, falls back to its file name.
  bulk_result r = run_bulk(f.dir, {"--summary", "--tray", "1", "--first", "1", "--dat", "named.dat",
                                   "--title-from-dat", "--title-from-name", "KNOWN.IMG", "SMALL.IMG"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<record> records = dump(f.dir);
  ASSERT_EQ(records.size(), 2u);
  // The two UTF-8 bytes C3 A9 become the single byte 82 of code page 437. The 30 characters are
  // counted after that and include the final space.
  EXPECT_EQ(records[0][f_disktitle], "Caf\x82 Games Collection, Volume ");  // cut to 30
  EXPECT_EQ(records[1][f_disktitle], "SMALL");                              // --title-from-name
  // Without --title-from-name an image the DAT does not know has no title.
  r = run_bulk(f.dir, {"--summary", "--tray", "2", "--dat", "named.dat", "--title-from-dat", "SMALL.IMG", "set.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  records = dump(f.dir, "Idex2");
  std::vector<std::string> tray2;
  // The dump also holds the tray 1 records of the first run, so they are filtered out. "1 " is
  // disk 1 with an empty title.
  for (const record& d : records)
    if (d[f_disktray] == "2") tray2.push_back(d[f_diskno] + " " + d[f_disktitle]);
  EXPECT_EQ(tray2, (std::vector<std::string>{"1 ", "2 Caf\x82 Games Collection, Volume "}));
  EXPECT_EQ(check(f.dir), 0);
}

TEST(Identify, catalogue_with_a_bad_dat_changes_nothing) {
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  dump_fixture f;
  write_file(f.dir.file("text.dat"), "not xml");
  bulk_result r = run_bulk(f.dir, {"--tray", "1", "--dat", "text.dat", "--title-from-dat", "KNOWN.IMG"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "text.dat: not a DAT file")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("KORVEL.DB")));
  // Neither option is accepted without the other: first a title source with no DAT, then a DAT
  // with no use named for it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--tray", "1", "--title-from-dat", "KNOWN.IMG"},
                                                std::vector<std::string>{"--tray", "1", "--dat", "known.dat", "KNOWN.IMG"}}) {
    r = run_bulk(f.dir, args);
    EXPECT_EQ(r.status, 2) << r.err;
  }
  // Also covers both runs of the loop, as a catalogue made by either would still be there.
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("KORVEL.DB")));
}

}  // namespace
