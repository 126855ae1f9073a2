// The directory reader, on the hand-built fixture.
#include <gtest/gtest.h>

#include "korvel-db/directory.h"
#include "dbtool/dbtool_support.h"
#include "dbtool/fixture.h"

namespace {

TEST(directory, ReadsNumbersAndKeyFieldsEvenWithABrokenHeader) {
  fixture f;
  // Byte 24 is the low byte of seal_header's XOR word, so the sum stops matching while the root
  // and leaf numbers stay intact.
  f.idx[24] ^= 1;
  scratch_dir dir;
  spit(dir / "T.IDX", f.idx);
  std::vector<directory_entry> entries;
  std::string error;
  ASSERT_TRUE(directory_read(dir / "T.IDX", entries, error));
  ASSERT_EQ(entries.size(), 2u);
  // The leaf stores N's key before this one, so the expected order follows the index number, not
  // the key.
  EXPECT_EQ(entries[0].name, "Physical Index");
  EXPECT_EQ(entries[0].number, 0);
  EXPECT_EQ(entries[1].name, "N");
  EXPECT_EQ(entries[1].number, 1);
  EXPECT_EQ(entries[1].fields, std::vector<std::string>{"name"});
}

}  // namespace
