// The bulk-cataloguing tests' collection and helpers (see collection.h).
#include "bulk/collection.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "support/catalogue_tool.h"
#include "support/floppy.h"

namespace {

// These counts fix both the order in which collection_disks() adds labels and the index ranges by
// which make_collection() picks a directory, so the two must keep the same sequence: folder, zip,
// tar.
constexpr int folder_disks = 20, zip_disks = 5, tar_disks = 3;
// Indexed by disk position modulo 5, so the literal 5 in make_collection() must match the length
// of this array.
const int sizes[] = {360, 720, 1200, 1440, 2880};

}  // namespace

bool make_disk(const std::string& image, const std::string& label,
               const std::vector<std::string>& files, int kilobytes) {
  std::vector<floppy_entry> entries;
  for (const std::string& name : files)
    entries.push_back({.path = name, .time = "1991-03-03 11:33:20", .content = "contents of " + name});
  const std::string error = make_floppy(image, entries, {.kilobytes = kilobytes, .label = label});
  EXPECT_EQ(error, "");
  return error.empty();
}

std::vector<collection_disk> collection_disks() {
  std::vector<collection_disk> disks;
  auto add = [&](const std::string& label) {
    collection_disk d;
    d.label = label;
    // Taken before the push, so counts cycle 1, 2, 3, 4: DISK4 (three disks already in) gets four
    // files, and ZIP1 (twenty in) gets one.
    int count = 1 + static_cast<int>(disks.size()) % 4;
    for (int j = 0; j < count; ++j) d.files.push_back(label + static_cast<char>('A' + j) + ".TXT");
    disks.push_back(d);
  };
  for (int i = 1; i <= folder_disks; ++i) add("DISK" + std::to_string(i));
  for (int i = 1; i <= zip_disks; ++i) add("ZIP" + std::to_string(i));
  for (int i = 1; i <= tar_disks; ++i) add("TAR" + std::to_string(i));
  return disks;
}

std::vector<std::string> collection_paths() {
  // The form test's key script relies on this order: trunc.img comes 21st and notfat.img 27th of
  // the 30 images.
  return {"images", "trunc.img", "set.zip", "notfat.img", "set.tar.gz"};
}

void make_collection(const temp_dir& dir) {
  ASSERT_TRUE(floppy_tools_available());
  ASSERT_EQ(shell("mkdir -p " + shell_quote(dir.file("images")) + " " + shell_quote(dir.file("z")) +
                  " " + shell_quote(dir.file("t"))),
            0);
  std::vector<collection_disk> disks = collection_disks();
  std::vector<std::string> zip_names, tar_names;
  for (std::size_t k = 0; k < disks.size(); ++k) {
    const collection_disk& d = disks[k];
    // Positions 0-19 go to images, 20-24 to z and 25-27 to t.
    std::string folder = k < folder_disks ? "images" : k < folder_disks + zip_disks ? "z" : "t";
    std::string name = d.label + ".IMG";
    ASSERT_TRUE(make_disk(dir.file(folder + "/" + name), d.label, d.files, sizes[k % 5])) << name;
    if (folder == "z") zip_names.push_back(name);
    if (folder == "t") tar_names.push_back(name);
  }
  std::string out;
  // Zipping from inside z keeps the directory out of the member names, so a run reports
  // set.zip:ZIP1.IMG.
  ASSERT_EQ(shell("cd " + shell_quote(dir.file("z")) + " && zip -q -X ../set.zip" +
                      quoted_list(zip_names),
                  &out),
            0)
      << out;
  ASSERT_EQ(shell("cd " + shell_quote(dir.file("t")) + " && tar czf ../set.tar.gz" +
                      quoted_list(tar_names),
                  &out),
            0)
      << out;
  // z and t go once packed, leaving their images only in the archives. DISK1.IMG must exist by
  // now; 3000 bytes keep five whole 512-byte sectors and part of a sixth.
  ASSERT_EQ(shell("cd " + shell_quote(dir.path) + " && rm -r z t && head -c 3000 images/DISK1.IMG > trunc.img && " +
                      "printf 'not a diskette at all\\n' > notfat.img",
                  &out),
            0)
      << out;
}

std::vector<record> dump(const temp_dir& dir, const std::string& index) {
  return catalogue_records(dir.path, index);
}

int check(const temp_dir& dir, std::string* out) {
  catalogue_tool_result r = catalogue_tool(dir.path, "check @");
  // Normal output comes first, then the error output; a null out drops both.
  if (out) *out = r.out + r.err;
  return r.status;
}
