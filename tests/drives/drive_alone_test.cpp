// A search file pattern that names a drive and nothing else ("B:") looks at the
// drive all the same: an unmapped drive, or an image that is not there,
// is "Drive not ready" as for "B:\*.*", not an empty listing.
#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"

namespace {

int calls = 0, last_code = -1;

int ignoring_handler(int, int code, const char*) {
  ++calls;
  last_code = code;
  return 0;
}

}  // namespace

TEST(DriveAlone, AnEmptyOrUnmappedDriveIsNotReady) {
  scratch_dir dir;
  drives_map(0, dir.file("missing.img"));
  dos_set_critical_handler(ignoring_handler);
  for (const char* file_pattern : {"B:", "B:\\", "A:", "A:\\"}) {
    SCOPED_TRACE(file_pattern);
    calls = 0;
    last_code = -1;
    dos_find find;
    EXPECT_EQ(dos_find_first(file_pattern, 0x3F, &find), -1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last_code, 2);
  }
  dos_set_critical_handler(nullptr);
}

TEST(DriveAlone, AReadyDriveWithNoNameFindsNothingQuietly) {
  scratch_dir dir;
  std::string image = dir.file("a.img");
  ASSERT_EQ(make_floppy(image, {}, {.kilobytes = 720, .label = "HERE"}), "");
  drives_map(0, image);
  dos_set_critical_handler(ignoring_handler);
  calls = 0;
  dos_find find;
  EXPECT_EQ(dos_find_first("A:", 0x3F, &find), -1);
  EXPECT_EQ(dos_error(), 2);
  EXPECT_EQ(calls, 0);
  dos_set_critical_handler(nullptr);
}
