// Floppy images made by mkfs.fat and mtools, read back through find first /
// find next and the file services, and compared with what mdir and mattrib
// say about the same image and with the times the fixture gave each entry
// (so no comparison depends on the clock; mdir writes hours before ten
// with one digit, and the fixture has such a time).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"

namespace {

struct listed {
  std::string name;  // NAME.EXT, upper case
  bool directory = false;
  uint32_t size = 0;
  std::string date;  // YYYY-MM-DD
  std::string time;  // HH:MM, two digits each
  int attributes = -1;
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// What mdir -a and mattrib say about one directory of an image.
struct mtools_view {
  std::string label;
  uint64_t free_bytes = 0;
  std::vector<listed> entries;
};

mtools_view mtools_listing(const std::string& image, const std::string& dir) {
  mtools_view view;
  std::string out;
  EXPECT_EQ(floppy_tool({"mdir", "-a", "-i", image, "::" + dir}, &out), 0) << out;
  std::istringstream lines(out);
  std::string line;
  bool in_entries = false;
  while (std::getline(lines, line)) {
    if (line.rfind(" Volume in drive : is ", 0) == 0) view.label = trim(line.substr(22));
    if (line.rfind("Directory for", 0) == 0) {
      in_entries = true;
      continue;
    }
    if (line.find("bytes free") != std::string::npos) {
      std::string digits;
      for (char c : line)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
      view.free_bytes = std::stoull(digits);
    }
    if (!in_entries || line.size() < 13 || line[0] == ' ') continue;
    listed e;
    std::string base = trim(line.substr(0, 8)), ext = trim(line.substr(9, 3));
    e.name = upper(ext.empty() ? base : base + "." + ext);
    std::istringstream rest(line.substr(12));
    std::string size, time;
    rest >> size >> e.date >> time;
    // mdir shows 7:05 for 07:05.
    int hour = -1, minute = -1;
    if (std::sscanf(time.c_str(), "%d:%d", &hour, &minute) == 2) {
      char hhmm[8];
      std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", hour, minute);
      e.time = hhmm;
    } else {
      e.time = "mdir time " + time;
    }
    e.directory = size == "<DIR>";
    if (!e.directory) e.size = static_cast<uint32_t>(std::stoul(size));
    view.entries.push_back(e);
  }
  // mattrib lists the same entries in the same order.
  EXPECT_EQ(floppy_tool({"mattrib", "-i", image, "::" + dir + "/*"}, &out), 0) << out;
  std::istringstream attrs(out);
  std::size_t i = 0;
  while (std::getline(attrs, line) && i < view.entries.size()) {
    if (line.size() < 8) continue;
    int a = view.entries[i].directory ? 0x10 : 0;
    if (line[2] == 'A') a |= 0x20;
    if (line[5] == 'S') a |= 0x04;
    if (line[6] == 'H') a |= 0x02;
    if (line[7] == 'R') a |= 0x01;
    view.entries[i++].attributes = a;
  }
  return view;
}

std::vector<listed> our_listing(const std::string& file_pattern, std::string* label, uint16_t* label_date) {
  std::vector<listed> out;
  for (const dos_entry& e : dos_list(file_pattern, 0x3F)) {
    if (e.attributes & dos_attr_volume) {
      if (label) *label = e.name;
      if (label_date) *label_date = e.date;
      continue;
    }
    listed l;
    l.name = e.name;
    l.directory = e.attributes & dos_attr_directory;
    l.size = e.size;
    char d[16], t[8];
    std::snprintf(d, sizeof d, "%04d-%02d-%02d", 1980 + (e.date >> 9), (e.date >> 5) & 15, e.date & 31);
    std::snprintf(t, sizeof t, "%02d:%02d", e.time >> 11, (e.time >> 5) & 63);
    l.date = d;
    l.time = t;
    l.attributes = e.attributes;
    out.push_back(l);
  }
  return out;
}

void expect_same(const std::vector<listed>& ours, const std::vector<listed>& theirs, const std::string& what) {
  ASSERT_EQ(ours.size(), theirs.size()) << what;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].name, theirs[i].name) << what;
    EXPECT_EQ(ours[i].directory, theirs[i].directory) << what << " " << ours[i].name;
    EXPECT_EQ(ours[i].size, theirs[i].size) << what << " " << ours[i].name;
    EXPECT_EQ(ours[i].date, theirs[i].date) << what << " " << ours[i].name;
    EXPECT_EQ(ours[i].time, theirs[i].time) << what << " " << ours[i].name;
    EXPECT_EQ(ours[i].attributes, theirs[i].attributes) << what << " " << ours[i].name;
  }
}

// Every entry's date and time as the fixture gave them (YYYY-MM-DD HH:MM),
// by name.
void expect_fixture_times(const std::vector<listed>& ours,
                          const std::vector<std::pair<std::string, std::string>>& times,
                          const std::string& what) {
  for (const auto& [name, when] : times) {
    auto found = std::find_if(ours.begin(), ours.end(), [&](const listed& l) { return l.name == name; });
    ASSERT_NE(found, ours.end()) << what << " " << name;
    EXPECT_EQ(found->date + " " + found->time, when) << what << " " << name;
  }
}

const char* const file_time = "1991-03-14 10:22:30";
// Before ten in the morning: mdir writes the hour with one digit.
const char* const util_time = "1992-03-07 07:17:44";

// A diskette with everything a reader has to get right: a label, hidden,
// system and read-only files, a file over several clusters, a
// sub-directory, a long name (with its long-name entries) and a deleted
// entry.
std::vector<floppy_entry> diskette_files(const std::string& big) {
  return {{.path = "README.TXT", .time = file_time, .content = "hello, diskette\r\n"},
          {.path = "BIG.DAT", .time = file_time, .content = big},
          {.path = "IBMBIO.COM", .time = file_time, .attributes = "+s +h +r", .content = "system"},
          {.path = "HIDDEN.TXT", .time = file_time, .attributes = "+h", .content = "h"},
          {.path = "RO.TXT", .time = file_time, .attributes = "+r -a", .content = "r"},
          {.path = "GONE.TXT", .time = file_time, .content = "gone", .deleted = true},
          {.path = "Long File Name.text", .time = file_time, .content = "long"},
          {.path = "UTIL/", .time = util_time},
          {.path = "UTIL/PROG.EXE", .time = file_time, .content = "MZ"},
          {.path = "UTIL/README.TXT", .time = file_time, .content = "hello, diskette\r\n"}};
}

}  // namespace

class FloppySizes : public testing::TestWithParam<int> {};

TEST_P(FloppySizes, ListingMatchesMtools) {
  scratch_dir dir;
  std::string image = dir.file("disk.img");
  std::string big;
  for (int i = 0; i < 3000; ++i) big += static_cast<char>('A' + i % 26);
  ASSERT_EQ(make_floppy(image, diskette_files(big),
                        {.kilobytes = GetParam(), .label = "KORVEL DSK", .label_time = "1991-03-07 13:05:20"}),
            "");
  const uint16_t stamp_date = (11 << 9) | (3 << 5) | 7, stamp_time = (13 << 11) | (5 << 5) | 10;
  drives_map(0, image);
  std::string before = read_host_file(image);

  mtools_view root = mtools_listing(image, "/");
  std::string label;
  uint16_t label_date = 0;
  const std::vector<listed> ours = our_listing("A:\\*.*", &label, &label_date);
  expect_same(ours, root.entries, "root");
  expect_fixture_times(ours,
                       {{"README.TXT", "1991-03-14 10:22"}, {"BIG.DAT", "1991-03-14 10:22"},
                        {"IBMBIO.COM", "1991-03-14 10:22"}, {"LONGFI~1.TEX", "1991-03-14 10:22"},
                        {"UTIL", "1992-03-07 07:17"}},
                       "root");
  EXPECT_EQ(label, root.label);
  EXPECT_EQ(label, "KORVEL DSK");
  EXPECT_EQ(label_date, stamp_date);
  std::vector<dos_entry> only_label = dos_list("A:\\*.*", dos_attr_volume);
  ASSERT_EQ(only_label.size(), 1u);
  EXPECT_EQ(only_label[0].time, stamp_time);
  EXPECT_EQ(dos_free_space(1), static_cast<int64_t>(root.free_bytes));

  mtools_view util = mtools_listing(image, "/UTIL");
  std::string no_label;
  const std::vector<listed> in_util = our_listing("A:\\UTIL\\*.*", &no_label, nullptr);
  expect_same(in_util, util.entries, "UTIL");
  expect_fixture_times(in_util, {{".", "1992-03-07 07:17"}, {"PROG.EXE", "1991-03-14 10:22"}}, "UTIL");
  EXPECT_EQ(no_label, "");

  // File contents, through one cluster and through a chain of them.
  EXPECT_EQ(dos_read_all("A:\\README.TXT"), "hello, diskette\r\n");
  EXPECT_EQ(dos_read_all("a:\\util\\readme.txt"), "hello, diskette\r\n");
  EXPECT_EQ(dos_read_all("A:\\BIG.DAT"), big);
  EXPECT_EQ(dos_read_all("A:\\LONGFI~1.TEX"), "long");
  EXPECT_EQ(dos_read_all("A:\\GONE.TXT"), "<error 2>");
  int h = dos_open("A:\\UTIL\\PROG.EXE", 0);
  ASSERT_GE(h, 0);
  uint16_t date = 0, time = 0;
  EXPECT_EQ(dos_get_file_time(h, &date, &time), 0);
  EXPECT_EQ(date, (11 << 9) | (3 << 5) | 14);
  EXPECT_EQ(time, (10 << 11) | (22 << 5) | 15);
  char c[4];
  EXPECT_EQ(dos_seek(h, 1, 0), 1);
  EXPECT_EQ(dos_read(h, c, 4), 1);
  EXPECT_EQ(c[0], 'Z');
  dos_close(h);

  EXPECT_EQ(dos_chdir("A:\\util"), 0);
  std::string cwd;
  dos_get_cwd(1, cwd);
  EXPECT_EQ(cwd, "UTIL");
  EXPECT_EQ(dos_read_all("A:PROG.EXE"), "MZ");
  EXPECT_EQ(dos_get_attributes("A:\\IBMBIO.COM"), 0x27);
  EXPECT_EQ(read_host_file(image), before);
}

INSTANTIATE_TEST_SUITE_P(Drives, FloppySizes, testing::Values(360, 720, 1440, 2880),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "KB"; });

// Beyond the diskette formats mkfs.fat makes with a BPB: a small FAT16
// volume, the same volume behind an MBR partition table, and a 160 KB
// diskette of the first DOS, which has no BPB at all.
TEST(OtherVolumes, Fat16AndPartitionedImages) {
  scratch_dir dir;
  std::string volume = dir.file("fat16.img");
  ASSERT_EQ(make_floppy(volume,
                        {{.path = "DATA.BIN", .time = "2004-02-29 23:59:58", .content = std::string(70000, 'd')},
                         {.path = "DIR/", .time = "2004-03-01 00:00:00"}},
                        {.kilobytes = 32768, .label = "FATSIXTEEN", .fat_bits = 16}),
            "");
  mtools_view view = mtools_listing(volume, "/");
  drives_map(3, volume);
  std::string label;
  const std::vector<listed> ours = our_listing("D:\\*.*", &label, nullptr);
  expect_same(ours, view.entries, "FAT16");
  expect_fixture_times(ours, {{"DATA.BIN", "2004-02-29 23:59"}, {"DIR", "2004-03-01 00:00"}}, "FAT16");
  EXPECT_EQ(label, "FATSIXTEEN");
  EXPECT_EQ(dos_free_space(4), static_cast<int64_t>(view.free_bytes));
  EXPECT_EQ(dos_read_all("D:\\DATA.BIN"), std::string(70000, 'd'));

  // The same volume as the first partition of a disk, starting at 1 MiB.
  std::string mbr(1 << 20, '\0');
  unsigned char* e = reinterpret_cast<unsigned char*>(&mbr[446]);
  e[4] = 0x06;
  uint32_t start = 2048, count = 65536;
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<unsigned char>(start >> (8 * i));
    e[12 + i] = static_cast<unsigned char>(count >> (8 * i));
  }
  mbr[510] = '\x55';
  mbr[511] = '\xAA';
  std::string disk = dir.file("disk.img");
  write_host_file(disk, mbr + read_host_file(volume));
  drives_map(4, disk);
  expect_same(our_listing("E:\\*.*", &label, nullptr), view.entries, "partitioned");
  EXPECT_EQ(dos_read_all("E:\\DATA.BIN"), std::string(70000, 'd'));
}

TEST(OtherVolumes, DisketteWithoutBpb) {
  scratch_dir dir;
  std::string image = dir.file("dos1.img");
  // The geometry of a single-sided 160 KB diskette.
  ASSERT_EQ(make_floppy(image, {{.path = "OLD.TXT", .time = "1981-08-12 12:00:00", .content = "from 1981"}},
                        {.kilobytes = 160, .mkfs_options = {"-M", "0xFE", "-s", "1", "-r", "64", "-f", "2", "-R", "1"}}),
            "");
  std::string bytes = read_host_file(image);
  ASSERT_EQ(static_cast<unsigned char>(bytes[512]), 0xFE);  // the media byte starts the FAT
  std::fill(bytes.begin() + 11, bytes.begin() + 62, '\0');  // no BPB
  write_host_file(image, bytes);
  drives_map(0, image);
  EXPECT_EQ(dos_read_all("A:\\OLD.TXT"), "from 1981");
  EXPECT_EQ(dos_list("A:\\*.*", 0x3F).size(), 1u);
}
