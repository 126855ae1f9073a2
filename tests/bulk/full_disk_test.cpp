// Bulk cataloguing onto a disk that fills up: at whichever change the disk
// refuses to grow a file (the file services' fault hook), the run stops
// naming the host's reason, never a text of damage, and the catalogue
// stays as korvel-db check accepts it, holding every image the run
// reported with all its records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bulk/collection.h"
#include "platform/dosfs_fault.h"

namespace {

std::string changes_file;

// Runs `korvel catalogue` in the test's process tree with the hook armed
// at change n (none for 0); the changes counted are left in changes_file.
korvel_run run_armed(const temp_dir& dir, int64_t n) {
  korvel_options o;
  o.dir = dir.path;
  // The smallest pool: index blocks are written (and the index file
  // grows) in the middle of a diskette, not only at its write-out.
  o.args = {"catalogue", "--tray", "1", "--buffers", "4", "disks"};
  changes_file = dir.file("changes");
  o.in_child = [n]() {
    dos_fault_arm(n > 0 ? dos_fault::full_disk : dos_fault::none, n);
    std::atexit([]() { write_file(changes_file, std::to_string(dos_fault_changes())); });
  };
  return run_korvel(o);
}

void make_disks(const temp_dir& dir) {
  ASSERT_EQ(shell("rm -rf " + shell_quote(dir.file("disks")) + " && mkdir " + shell_quote(dir.file("disks"))), 0);
  for (int i = 1; i <= 4; ++i)
    ASSERT_TRUE(make_disk(dir.file("disks/D" + std::to_string(i) + ".IMG"), "FULL" + std::to_string(i),
                          {"A.TXT", "B.TXT", "C.TXT"}));
}

TEST(BulkFullDisk, StopsWithTheHostsReasonAndKeepsTheCatalogue) {
  int64_t changes = 0;
  {
    temp_dir dir;
    make_disks(dir);
    ASSERT_EQ(run_bulk(dir, {"--tray", "1", "disks/D1.IMG"}).status, 0);
    korvel_run clean = run_armed(dir, 0);
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    changes = std::atoll(read_file(dir.file("changes")).c_str());
    ASSERT_GT(changes, 20);
  }
  int failed = 0;
  for (int64_t n = 1; n <= changes; n += 4) {
    SCOPED_TRACE("full from change " + std::to_string(n));
    temp_dir dir;
    make_disks(dir);
    ASSERT_EQ(run_bulk(dir, {"--tray", "1", "disks/D1.IMG"}).status, 0);
    korvel_run r = run_armed(dir, n);
    if (r.exit_code != 0) {
      ++failed;
      EXPECT_TRUE(contains(r.err, "Reason: No space left on device")) << r.err;
      EXPECT_FALSE(contains(r.err, "Corrupted") || contains(r.err, "Internal error")) << r.err;
    }
    std::string out;
    EXPECT_EQ(check(dir, &out), 0) << out;
    // The image catalogued before, and each one this run reported.
    std::size_t reported = 1;
    for (std::size_t at = r.out.find("records)"); at != std::string::npos; at = r.out.find("records)", at + 1))
      ++reported;
    EXPECT_EQ(dump(dir).size(), reported * 5) << r.out;
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
