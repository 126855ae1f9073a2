// Container images (ImageDisk, TeleDisk, CopyQM, CFI) read through libdsk:
// the same diskette from every container as from its raw image, in the
// five diskette sizes; sectors a container marks bad or missing are data
// errors of those sectors only; containers that are cut short, damaged,
// misnamed, empty, huge or of a geometry no DOS diskette has are refused
// with a note naming them; content decides over the name; an image inside
// a zip is read the same and decoded once; the inputs the fuzz harness
// found libdsk crashing on are refusals.
//
// Fixtures: make_floppy's raw images, converted with dsktrans; the damaged
// ones are those with a few bytes changed (the record type of one sector in
// the ImageDisk file, the flags of one sector in the TeleDisk file, found
// by the sector's own bytes).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>

#include "../bench/fuzz/image_run.h"

#include "drives/drives_test_util.h"
#include "platform/changer.h"
#include "platform/drive_image.h"
#include "platform/dosfs.h"
#include "platform/drives.h"

namespace {

bool contains_text(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<int> g_codes;

int record_code(int, int code, const char*) {
  g_codes.push_back(code);
  return 0;  // ignore: the call fails
}

// Records the critical errors of a scope, each answered with ignore.
struct recorded_errors {
  recorded_errors() {
    g_codes.clear();
    dos_set_critical_handler(record_code);
  }
  ~recorded_errors() { dos_set_critical_handler(nullptr); }
};

// Bytes that no container compresses away, the same in every run.
std::string noise(std::size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

const std::string big_file = noise(60 * 1024, 7);  // spans many tracks of every size

bool make_test_disk(const std::string& image, int kilobytes) {
  const floppy_entry files[] = {
      {.path = "README.TXT", .content = "hello from a diskette\r\n"},
      {.path = "SUB/", .time = "1992-03-07 20:26:40"},
      {.path = "SUB/INNER.TXT", .content = "inside"},
      {.path = "BIG.BIN", .content = big_file},
  };
  std::string made = make_floppy(image, {std::begin(files), std::end(files)},
                                 {.kilobytes = kilobytes, .label = "SAMEDISK"});
  EXPECT_EQ(made, "");
  return made.empty();
}

// Everything the drive shows of the diskette in A:: each directory's
// entries with their attributes, date, time and size, every file's bytes,
// the free space.
std::string whole_diskette(const std::string& dir = "A:\\") {
  std::string out;
  for (const dos_entry& e : dos_list(dir + "*.*", 0x3F)) {
    out += dir + e.name + " " + std::to_string(e.attributes) + " " + std::to_string(e.date) + " " +
           std::to_string(e.time) + " " + std::to_string(e.size) + "\n";
    if (e.name == "." || e.name == ".." || (e.attributes & 0x08)) continue;
    if (e.attributes & 0x10) out += whole_diskette(dir + e.name + "\\");
    else out += std::to_string(std::hash<std::string>{}(dos_read_all(dir + e.name))) + "\n";
  }
  if (dir == "A:\\") out += "free " + std::to_string(dos_free_space(1)) + "\n";
  return out;
}

const char* extension(const std::string& type) {
  if (type == "imd") return ".IMD";
  if (type == "tele") return ".TD0";
  if (type == "copyqm") return ".CQM";
  return ".CFI";
}

// Where the 512 bytes of BIG.BIN starting at `offset` sit in a container.
std::size_t sector_position(const std::string& container, std::size_t offset) {
  return container.find(big_file.substr(offset, 512));
}

#define NEED_TOOLS()                                                        \
  if (!floppy_tools_available() || !dsktrans_available())                   \
  GTEST_SKIP() << "mtools, mkfs.fat or dsktrans missing (bash tools/install-deps.sh)"

TEST(ContainerImages, EveryContainerGivesTheSameDisketteAsItsRawImage) {
  NEED_TOOLS();
  scratch_dir dir;
  for (int kilobytes : {160, 360, 720, 1200, 1440}) {
    SCOPED_TRACE(std::to_string(kilobytes) + " KB");
    std::string raw = dir.file("raw" + std::to_string(kilobytes) + ".img");
    ASSERT_TRUE(make_test_disk(raw, kilobytes));
    drives_map(0, raw);
    std::string expected = whole_diskette();
    ASSERT_TRUE(contains_text(expected, "SAMEDISK")) << expected;
    ASSERT_TRUE(contains_text(expected, "A:\\SUB\\INNER.TXT")) << expected;
    for (const std::string type : {"imd", "tele", "copyqm", "cfi"}) {
      SCOPED_TRACE(type);
      std::string image = dir.file("disk" + std::to_string(kilobytes) + extension(type));
      ASSERT_EQ(convert_floppy(raw, image, type), "");
      drives_map(0, image);
      recorded_errors errors;
      EXPECT_EQ(whole_diskette(), expected);
      EXPECT_TRUE(g_codes.empty()) << g_codes.front();
      // A diskette image is read-only, whatever its container.
      EXPECT_EQ(dos_create("A:\\NEW.TXT", 0), -1);
      EXPECT_EQ(g_codes, std::vector<int>{0});
    }
  }
}

// The 720 KB test diskette as a raw image and converted to ImageDisk and
// TeleDisk (good.imd, good.td0), with the two containers' bytes.
struct good_containers {
  scratch_dir dir;
  std::string raw = dir.file("raw.img");
  std::string imd, td0;
  bool made = false;
  good_containers() {
    made = make_test_disk(raw, 720) && convert_floppy(raw, dir.file("good.imd"), "imd").empty() &&
           convert_floppy(raw, dir.file("good.td0"), "tele").empty();
    if (!made) return;
    imd = read_host_file(dir.file("good.imd"));
    td0 = read_host_file(dir.file("good.td0"));
  }
};

TEST(ContainerImages, SectorsMarkedBadOrMissingAreDataErrorsOfThoseSectors) {
  NEED_TOOLS();
  good_containers g;
  ASSERT_TRUE(g.made);
  scratch_dir& dir = g.dir;
  const std::string &imd = g.imd, &td0 = g.td0;
  // The second sector of BIG.BIN: in an ImageDisk file its record type is
  // the byte before its data (1, plain data); in a TeleDisk file the data
  // follow a length word and an encoding byte, after the sector header
  // whose fifth byte holds the flags.
  const std::size_t at_imd = sector_position(imd, 512), at_td0 = sector_position(td0, 512);
  ASSERT_NE(at_imd, std::string::npos);
  ASSERT_NE(at_td0, std::string::npos);
  ASSERT_EQ(imd[at_imd - 1], '\x01');
  ASSERT_EQ(td0.substr(at_td0 - 3, 3), std::string("\x01\x02\x00", 3));

  struct damage {
    const char* name;
    std::string bytes;
  };
  std::string imd_error = imd, imd_missing = imd, td0_error = td0, td0_missing = td0;
  imd_error[at_imd - 1] = '\x05';                           // data with a data error
  imd_missing[at_imd - 1] = '\x00';                         // data unavailable
  imd_missing.erase(at_imd, 512);
  td0_error[at_td0 - 5] = static_cast<char>(td0_error[at_td0 - 5] | 0x02);  // CRC error
  td0_missing[at_td0 - 5] = static_cast<char>(td0_missing[at_td0 - 5] | 0x20);  // no data
  td0_missing.erase(at_td0 - 3, 3 + 512);
  const damage damages[] = {{"ERROR.IMD", imd_error},
                            {"MISSING.IMD", imd_missing},
                            {"ERROR.TD0", td0_error},
                            {"MISSING.TD0", td0_missing}};
  for (const damage& d : damages) {
    SCOPED_TRACE(d.name);
    write_host_file(dir.file(d.name), d.bytes);
    drives_map(0, dir.file(d.name));
    recorded_errors errors;
    std::vector<dos_entry> root = dos_list("A:\\*.*", 0x3F);
    EXPECT_EQ(root.size(), 4u);  // label, README.TXT, SUB, BIG.BIN
    EXPECT_EQ(dos_read_all("A:\\README.TXT"), "hello from a diskette\r\n");
    EXPECT_TRUE(g_codes.empty());
    std::string got = dos_read_all("A:\\BIG.BIN");
    EXPECT_EQ(g_codes, std::vector<int>{4});  // "Data error", as an unreadable sector
    EXPECT_LT(got.size(), big_file.size());
  }
}

TEST(ContainerImages, UnreadableContainersAreRefusedWithANoteNamingThem) {
  NEED_TOOLS();
  good_containers g;
  ASSERT_TRUE(g.made);
  scratch_dir& dir = g.dir;
  const std::string &imd = g.imd, &td0 = g.td0;
  // Sectors of 256 bytes: the 160 KB diskette written as 16 sectors of 256
  // bytes a track.
  std::string small = dir.file("small.img");
  ASSERT_EQ(make_floppy(small, {}, {.kilobytes = 160}), "");
  ASSERT_EQ(convert_floppy(small, dir.file("SMALLSEC.IMD"), "imd", "acorn160"), "");
  // An encoding of sector data TeleDisk never had.
  std::string td0_unsupported = td0;
  std::size_t at = sector_position(td0, 512);
  ASSERT_NE(at, std::string::npos);
  td0_unsupported[at - 1] = '\x03';

  struct refusal {
    const char* name;
    std::string bytes;  // written unless empty and not `empty`
    std::set<int> codes;
    const char* note;
  };
  const refusal refusals[] = {
      {"NOTIMD.IMD", "IMD 1.18: 01/01/1990 00:00:00\x1a" + std::string(3000, 'x'), {2},
       "NOTIMD.IMD: cannot be read as ImageDisk"},
      {"NOTTD.TD0", "TD" + std::string(3000, '\x07'), {2}, "NOTTD.TD0: cannot be read as TeleDisk"},
      {"UNSUPP.TD0", td0_unsupported, {2}, "Unsupported sector compression method 3"},
      {"SMALLSEC.IMD", "", {7}, "SMALLSEC.IMD: ImageDisk image with sectors of 256 bytes, where"},
      {"EMPTY.IMD", "", {7}, "EMPTY.IMD: an empty file (0 bytes)"},
      {"TEXT.IMD", std::string(4096, 't'), {7},
       "TEXT.IMD: not ImageDisk (it does not start with its signature) and not a DOS diskette"},
      {"CUT.IMD", imd.substr(0, imd.size() / 3), {2, 4}, ""},
      {"CUT.TD0", td0.substr(0, td0.size() / 3), {2, 4}, ""},
      {"HEADER.TD0", td0.substr(0, 12), {2, 4, 7}, ""},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    std::string path = dir.file(r.name);
    if (!r.bytes.empty()) write_host_file(path, r.bytes);
    if (std::string(r.name) == "EMPTY.IMD") write_host_file(path, "");
    drives_map(0, path);
    recorded_errors errors;
    testing::internal::CaptureStderr();
    std::string seen = whole_diskette();
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(g_codes.empty()) << seen;
    for (int code : g_codes) EXPECT_TRUE(r.codes.count(code)) << code << "\n" << said;
    if (*r.note) {
      EXPECT_TRUE(contains_text(said, r.note)) << said;
      // One note, however often the drive is read.
      EXPECT_EQ(said.find("korvel: "), said.rfind("korvel: ")) << said;
    }
  }
}

TEST(ContainerImages, AHugeFileIsRefusedBeforeItIsRead) {
  scratch_dir dir;
  std::string path = dir.file("HUGE.IMD");
  write_host_file(path, "IMD 1.18: 01/01/1990 00:00:00\x1a");
  ASSERT_EQ(truncate(path.c_str(), 2147483648LL), 0);  // sparse: nothing is written
  drives_map(0, path);
  recorded_errors errors;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(dos_list("A:\\*.*", 0x3F).empty());
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_codes, std::vector<int>{2});
  EXPECT_TRUE(contains_text(said, "HUGE.IMD: 2,147,483,648 bytes, larger than any")) << said;
}

TEST(ContainerImages, ContentDecidesOverTheName) {
  NEED_TOOLS();
  scratch_dir dir;
  std::string raw = dir.file("raw.img");
  ASSERT_TRUE(make_test_disk(raw, 1440));
  drives_map(0, raw);
  const std::string expected = whole_diskette();
  // An ImageDisk file named as a raw image, and a raw image named as an
  // ImageDisk file, are what they hold.
  ASSERT_EQ(convert_floppy(raw, dir.file("REALLY.IMG"), "imd"), "");
  ASSERT_EQ(std::rename(raw.c_str(), dir.file("RAW.IMD").c_str()), 0);
  for (const char* name : {"REALLY.IMG", "RAW.IMD"}) {
    SCOPED_TRACE(name);
    drives_map(0, dir.file(name));
    recorded_errors errors;
    EXPECT_EQ(whole_diskette(), expected);
    EXPECT_TRUE(g_codes.empty());
  }
  const std::vector<std::string> described = drives_describe();
  EXPECT_TRUE(contains_text(described.front(), "(diskette image, read-only)")) << described.front();
  drives_map(0, dir.file("REALLY.IMG"));
  EXPECT_TRUE(contains_text(drives_describe().front(), "(ImageDisk diskette image, read-only)"))
      << drives_describe().front();
}

TEST(ContainerImages, AnImageInsideAZipAndAFolderOfMixedImages) {
  NEED_TOOLS();
  scratch_dir dir;
  std::string raw = dir.file("raw.img");
  ASSERT_TRUE(make_test_disk(raw, 720));
  drives_map(0, raw);
  const std::string expected = whole_diskette();
  ASSERT_EQ(mkdir(dir.file("set").c_str(), 0755), 0);
  ASSERT_EQ(convert_floppy(raw, dir.file("set/D2.IMD"), "imd"), "");
  ASSERT_EQ(convert_floppy(raw, dir.file("set/D10.TD0"), "tele"), "");
  ASSERT_EQ(convert_floppy(raw, dir.file("set/d3.cqm"), "copyqm"), "");
  ASSERT_EQ(convert_floppy(raw, dir.file("set/D4.CFI"), "cfi"), "");
  ASSERT_EQ(run_command("cp " + raw + " " + dir.file("set/D1.IMG")), 0);
  write_host_file(dir.file("set/NOTES.TXT"), "not an image\n");
  ASSERT_EQ(run_command("cd " + dir.path + "/set && zip -q ../one.zip D2.IMD"), 0);

  changer_expansion folder = changer_expand({dir.file("set")});
  ASSERT_TRUE(folder.problems.empty()) << folder.problems.front();
  std::vector<std::string> order;
  for (const changer_image& i : folder.images) order.push_back(i.short_name);
  EXPECT_EQ(order, (std::vector<std::string>{"D1.IMG", "D2.IMD", "d3.cqm", "D4.CFI", "D10.TD0"}));
  ASSERT_EQ(changer_load(0, folder.images), 0);
  for (std::size_t i = 0; i < folder.images.size(); ++i) {
    SCOPED_TRACE(folder.images[i].name);
    changer_insert(0, i);
    recorded_errors errors;
    EXPECT_EQ(changer_problem(0), "");
    EXPECT_EQ(whole_diskette(), expected);
    EXPECT_TRUE(g_codes.empty());
  }

  changer_expansion zip = changer_expand({dir.file("one.zip")});
  ASSERT_EQ(zip.images.size(), 1u);
  ASSERT_EQ(changer_load(0, zip.images), 0);
  uint64_t reads = image_container_reads();
  recorded_errors errors;
  EXPECT_EQ(whole_diskette(), expected);
  EXPECT_EQ(whole_diskette(), expected);
  EXPECT_TRUE(g_codes.empty());
  EXPECT_EQ(image_container_reads(), reads + 1);  // the member is decoded once
  drives_reset();
}

}  // namespace

namespace {

// The inputs on which libdsk itself crashed when the container harness
// (bench/fuzz/image_run.h) ran it in the harness's own process
// (tests/fuzz-inputs/image/): read in the drive layer's child process, each
// is a refusal that names the image, and the walk finds no fault.
TEST(ContainerImages, InputsLibdskDoesNotSurviveAreRefused) {
  std::filesystem::path inputs = std::filesystem::path(KORVEL_SOURCE_DIR) / "tests/fuzz-inputs/image";
  int replayed = 0;
  for (const auto& file : std::filesystem::directory_iterator(inputs)) {
    SCOPED_TRACE(file.path().filename().string());
    std::string data = read_host_file(file.path().string());
    testing::internal::CaptureStderr();
    const std::string name = file.path().filename().string();
    std::string fault = image_run(reinterpret_cast<const uint8_t*>(data.data()), data.size(), name);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fault, "");
    EXPECT_TRUE(contains_text(said, name + ": cannot be read as ")) << said;
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
