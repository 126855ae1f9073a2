// Find first / find next: DOS wildcards on 8.3 names, and the attribute
// mask (which kinds of entry a search returns) on a diskette that has one
// entry of each kind.
#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"

TEST(Wildcards, MatchTheDosWay) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},      {"*.*", "MAKEFILE", true},      {"*.*", ".", true},
      {"*.*", "..", true},              {"*", "MAKEFILE", true},        {"*", "README.TXT", false},
      {"*.", "MAKEFILE", true},         {"*.", "A.B", false},           {"A*.B?", "ABC.B", true},
      {"A*.B?", "A.BX", true},          {"A*.B?", "ABC.BXY", false},    {"A*.B?", "BA.B", false},
      {"?????.TXT", "READ.TXT", true},  {"?????.TXT", "README.TXT", false}, {"R*E.TXT", "ROUGH.TXT", true},
      {"readme.txt", "README.TXT", true}, {"README", "README.TXT", false}, {"*.T*", "A.TXT", true},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", true},  // names are cut to 8 characters, as DOS does
      {"F??.*", "FOO.C", true},         {"F??.*", "FOOD.C", false},     {"*.EXE", "PROG.EXE", true},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// The names are expected in the order the entries were given to the image maker, with the label
// first. Each file holds its own name as content, which gives it a known size.
TEST(FindMask, HiddenSystemDirectoryAndLabelOnlyWhenAsked) {
  scratch_dir dir;
  std::string image = dir.file("kinds.img");
  ASSERT_EQ(make_floppy(image,
                        {{.path = "PLAIN.TXT", .content = "PLAIN.TXT"},
                         {.path = "RO.TXT", .attributes = "+r", .content = "RO.TXT"},
                         {.path = "HID.TXT", .attributes = "+h", .content = "HID.TXT"},
                         {.path = "SYS.TXT", .attributes = "+s", .content = "SYS.TXT"},
                         {.path = "HS.TXT", .attributes = "+h +s", .content = "HS.TXT"},
                         {.path = "SUB/"}},
                        {.kilobytes = 360, .label = "KINDS"}),
            "");
  drives_map(0, image);
  auto names = [](const char* file_pattern, int mask) {
    std::string joined;
    for (const dos_entry& e : dos_list(file_pattern, mask)) joined += (joined.empty() ? "" : " ") + e.name;
    return joined;
  };
  // Hidden (0x02), system (0x04) and directory (0x10) bits add entries to the plain ones; 0x01 and
  // 0x20 change nothing, and RO.TXT is found even with mask 0. HS.TXT has two of these attributes
  // and needs both bits, so it first appears with 0x06. The label bit 0x08 alone returns just the
  // label, but with 0x10 added the plain files come back too.
  struct {
    int mask;
    const char* expected;
  } cases[] = {
      {0x00, "PLAIN.TXT RO.TXT"},
      {0x01, "PLAIN.TXT RO.TXT"},
      {0x20, "PLAIN.TXT RO.TXT"},
      {0x02, "PLAIN.TXT RO.TXT HID.TXT"},
      {0x04, "PLAIN.TXT RO.TXT SYS.TXT"},
      {0x06, "PLAIN.TXT RO.TXT HID.TXT SYS.TXT HS.TXT"},
      {0x10, "PLAIN.TXT RO.TXT SUB"},
      {0x08, "KINDS"},
      {0x18, "KINDS PLAIN.TXT RO.TXT SUB"},
      {0x3F, "KINDS PLAIN.TXT RO.TXT HID.TXT SYS.TXT HS.TXT SUB"},
  };
  for (const auto& c : cases) EXPECT_EQ(names("A:\\*.*", c.mask), c.expected) << "mask " << c.mask;
  EXPECT_EQ(names("A:\\H*.*", 0x3F), "HID.TXT HS.TXT");
  // Without a wildcard the directory's own entry is found; the next search goes inside it and
  // finds only the two dot entries, as SUB is empty.
  EXPECT_EQ(names("A:\\SUB", 0x10), "SUB");
  EXPECT_EQ(names("A:\\SUB\\*.*", 0x10), ". ..");
  EXPECT_EQ(names("A:\\K*", dos_attr_volume), "KINDS");

  // No match, a missing directory, and find next after the last entry.
  dos_find find;
  EXPECT_EQ(dos_find_first("A:\\*.BAS", 0x3F, &find), -1);
  EXPECT_EQ(dos_error(), 2);
  // Error 3 means the directory part could not be followed, whether it is missing or, as in the
  // next case, a file. Error 2 above means the directory was there but nothing in it matched.
  EXPECT_EQ(dos_find_first("A:\\NONE\\*.*", 0x3F, &find), -1);
  EXPECT_EQ(dos_error(), 3);
  EXPECT_EQ(dos_find_first("A:\\PLAIN.TXT\\*.*", 0x3F, &find), -1);
  EXPECT_EQ(dos_error(), 3);
  ASSERT_EQ(dos_find_first("A:\\PLAIN.TXT", 0, &find), 0);
  EXPECT_EQ(find.entry.name, "PLAIN.TXT");
  EXPECT_EQ(find.entry.size, 9u);
  EXPECT_EQ(dos_find_next(&find), -1);
  EXPECT_EQ(dos_error(), 18);
  // Asking again after the end must keep failing rather than start the search over.
  EXPECT_EQ(dos_find_next(&find), -1);
}
