// The identity of the image in a drive when the image was read ahead on a
// second thread: the read-ahead is taken only while the file is the one
// it read, and whatever happened to the file in between, the identity is
// that of the bytes the file holds when it is asked for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "drives/drives_test_util.h"
#include "platform/drives.h"
#include "platform/image_digest.h"

namespace {

std::string sha256sum(const std::string& path) {
  std::string out;
  EXPECT_EQ(run_command("sha256sum '" + path + "'", &out), 0);
  return out.substr(0, 64);
}

TEST(ImageReadAhead, TheIdentityIsOfTheBytesTheFileHoldsWhenAsked) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  struct change {
    const char* what;
    void (*make)(const std::string& image, const std::string& other);
  };
  const change changes[] = {
      {"nothing", [](const std::string&, const std::string&) {}},
      {"bytes appended", [](const std::string& image, const std::string&) {
         FILE* f = std::fopen(image.c_str(), "ab");
         ASSERT_NE(f, nullptr);
         std::fputs("more", f);
         std::fclose(f);
       }},
      {"another image renamed over it",
       [](const std::string& image, const std::string& other) { ASSERT_EQ(std::rename(other.c_str(), image.c_str()), 0); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    const std::string image = dir.file("ONE.IMG"), other = dir.file("TWO.IMG"), third = dir.file("THREE.IMG");
    ASSERT_EQ(make_floppy(image, {{"A.TXT", 0, floppy_default_time, "", "alpha"}}), "");
    ASSERT_EQ(make_floppy(other, {{"B.TXT", 0, floppy_default_time, "", "bravo"}}), "");
    ASSERT_EQ(make_floppy(third, {{"C.TXT", 0, floppy_default_time, "", "charlie"}}), "");
    ASSERT_EQ(drives_map(0, image), 0);
    image_digest_ahead(image);
    image_digest_ahead(third);  // (read ahead too, and not taken for A:)
    image_digest_ahead_settle();  // read before the change
    c.make(image, other);
    const std::string want = sha256sum(image);
    image_identity id;
    std::string why;
    image_bytes bytes;
    ASSERT_EQ(drive_image_identity(0, id, why, &bytes), 1) << why;
    EXPECT_EQ(id.sha256, want);
    struct stat st;
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(id.size, static_cast<uint64_t>(st.st_size));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), read_host_file(image));
    image_digest_ahead_stop();
  }
}

}  // namespace
