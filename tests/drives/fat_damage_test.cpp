// Damaged directories on FAT images: a sub-directory whose cluster chain
// breaks off (a free, bad or out-of-range cluster before the end marker),
// loops, or whose entry has no first cluster is a data error (device error
// code 4), never a short listing or the root's listing in its place.
//
// Each image is made by the shared image maker with a two-cluster
// directory, then one FAT entry or directory entry is patched in the file.
#include <cstring>
#include <fstream>

#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/fat.h"

namespace {

// A 1.44 MB image: SUB holds 30 files, which with "." and ".." fill two
// 512-byte clusters exactly, so the listing ends only with the chain.
constexpr int sub_files = 30;

std::string make_sub_image(const scratch_dir& dir) {
  std::string image = dir.file("a.img");
  std::vector<floppy_entry> entries{{.path = "SUB/"}};
  for (int i = 0; i < sub_files; ++i)
    entries.push_back({.path = "SUB/F" + std::to_string(i) + ".TXT", .content = "x"});
  EXPECT_EQ(make_floppy(image, entries, {.label = "DAMAGE"}), "");
  return image;
}

std::string read_bytes(const std::string& path) { return read_host_file(path); }
void write_bytes(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Geometry of the standard 1.44 MB format made by mkfs.fat.
constexpr std::size_t fat_start = 512;               // one reserved sector
constexpr std::size_t root_start = 512 * (1 + 2 * 9);

// The root entry named `name11` (11 bytes): its offset in the image.
std::size_t root_entry(const std::string& img, const char* name11) {
  for (std::size_t off = root_start; off < root_start + 224 * 32; off += 32)
    if (std::memcmp(img.data() + off, name11, 11) == 0) return off;
  ADD_FAILURE() << "no root entry " << name11;
  return 0;
}

uint32_t fat12_get(const std::string& img, uint32_t n) {
  std::size_t off = fat_start + n * 3 / 2;
  uint32_t pair = static_cast<uint8_t>(img[off]) | static_cast<uint8_t>(img[off + 1]) << 8;
  return (n & 1) ? pair >> 4 : pair & 0xFFF;
}

void fat12_set(std::string& img, uint32_t n, uint32_t value) {
  // Both FAT copies, so that no reader can take the other one.
  for (std::size_t copy = 0; copy < 2; ++copy) {
    std::size_t off = fat_start + copy * 9 * 512 + n * 3 / 2;
    uint32_t pair = static_cast<uint8_t>(img[off]) | static_cast<uint8_t>(img[off + 1]) << 8;
    pair = (n & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
    img[off] = static_cast<char>(pair & 0xFF);
    img[off + 1] = static_cast<char>(pair >> 8);
  }
}

uint32_t sub_cluster(const std::string& img) {
  std::size_t e = root_entry(img, "SUB        ");
  return static_cast<uint8_t>(img[e + 26]) | static_cast<uint8_t>(img[e + 27]) << 8;
}

int read_sub(const std::string& image, std::size_t* count) {
  fat_volume v;
  int rc = fat_mount(image, v);
  if (rc != 0) return rc;
  fat_entry sub;
  rc = fat_resolve(v, {"SUB"}, sub);
  if (rc != 0) return rc;
  std::vector<fat_entry> entries;
  rc = fat_read_dir(v, sub.cluster, entries);
  *count = entries.size();
  return rc;
}

int g_code = -1;
int g_calls = 0;
int record_handler(int, int code, const char*) {
  ++g_calls;
  g_code = code;
  return 0;  // ignore: the call fails
}

}  // namespace

TEST(FatDamage, SoundTwoClusterDirectoryListsWhole) {
  scratch_dir dir;
  std::string image = make_sub_image(dir);
  std::string img = read_bytes(image);
  uint32_t first = sub_cluster(img);
  ASSERT_GE(first, 2u);
  ASSERT_LT(fat12_get(img, first), 0xFF0u) << "the directory must take two clusters";
  std::size_t count = 0;
  EXPECT_EQ(read_sub(image, &count), 0);
  EXPECT_EQ(count, sub_files + 2u);
  // The ".." entry of a first-level directory names the root with cluster
  // 0, and still leads there.
  fat_volume v;
  ASSERT_EQ(fat_mount(image, v), 0);
  fat_entry up;
  ASSERT_EQ(fat_resolve(v, {"SUB", ".."}, up), 0);
  EXPECT_EQ(up.cluster, 0u);
}

TEST(FatDamage, BrokenDirectoryChainIsADataError) {
  struct damage {
    const char* what;
    uint32_t value;  // new FAT entry of the directory's first cluster
  } cases[] = {
      {"free cluster", 0x000},
      {"bad cluster", 0xFF7},
      {"reserved value", 0xFF0},
      {"cluster past the volume", 0xF00},  // 3840 > the 2847 clusters
      {"cluster 1", 0x001},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    scratch_dir dir;
    std::string image = make_sub_image(dir);
    std::string img = read_bytes(image);
    fat12_set(img, sub_cluster(img), d.value);
    write_bytes(image, img);
    std::size_t count = 0;
    EXPECT_EQ(read_sub(image, &count), fat_device + device_data_error);

    // Through the file services: the critical-error handler hears code 4
    // and the listing fails instead of coming back short.
    drives_map(0, image);
    g_code = -1;
    g_calls = 0;
    dos_set_critical_handler(record_handler);
    dos_find find;
    int rc = dos_find_first("A:\\SUB\\*.*", 0x3F, &find);
    dos_set_critical_handler(nullptr);
    EXPECT_NE(rc, 0);
    EXPECT_GE(g_calls, 1);
    EXPECT_EQ(g_code, 4);
  }
}

TEST(FatDamage, LoopingDirectoryChainIsADataError) {
  scratch_dir dir;
  std::string image = make_sub_image(dir);
  std::string img = read_bytes(image);
  uint32_t first = sub_cluster(img);
  uint32_t second = fat12_get(img, first);
  fat12_set(img, second, first);
  write_bytes(image, img);
  std::size_t count = 0;
  EXPECT_EQ(read_sub(image, &count), fat_device + device_data_error);
}

TEST(FatDamage, SubDirectoryEntryWithClusterZeroIsADataError) {
  scratch_dir dir;
  std::string image = make_sub_image(dir);
  std::string img = read_bytes(image);
  std::size_t e = root_entry(img, "SUB        ");
  img[e + 26] = 0;
  img[e + 27] = 0;
  write_bytes(image, img);
  std::size_t count = 0;
  EXPECT_EQ(read_sub(image, &count), fat_device + device_data_error);
}
