// Faults during "Reorder Tray": the disk fills up, or the program is
// killed (kill -9), at one file change after another of the re-order.
// Afterwards -- for a kill, after the next start and its recovery -- the
// catalogue holds exactly the records it held before (restored from the
// saved copies) or, when the fault came after the re-order was complete,
// exactly the re-ordered ones; korvel-db check accepts it and TMPDB is
// gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <set>

#include "maintenance/fixture.h"

namespace {

// Tray 2 of four detail disks (three files each) and a summary disk, in
// reverse title order, beside tray 1.
std::vector<record> sample() {
  std::vector<record> r;
  const char* titles[] = {"Echo", "Delta", "Charlie", "Bravo", "Alpha"};
  for (int d = 1; d <= 5; ++d) {
    std::string n = std::to_string(d);
    r.push_back(disk_record(n, "2", titles[d - 1], d == 5 ? 'S' : 'D'));
    if (d != 5)
      for (int f = 1; f <= 3; ++f) r.push_back(file_record(n, "2", "F" + std::to_string(f) + ".TXT"));
    r.push_back(disk_record(n, "1", std::string("Tray one ") + titles[d - 1], 'S'));
  }
  return r;
}

const char* const reorder_keys = "o2<Enter><Enter>";

std::vector<int64_t> points(int64_t total) {
  std::set<int64_t> p = {1, 2, 3, 4, 5, 6};
  for (int k = 1; k < 16; ++k) p.insert(total * k / 16);
  for (int64_t i = total - 8; i <= total; ++i) p.insert(i);
  std::vector<int64_t> out;
  for (int64_t n : p)
    if (n >= 1 && n <= total) out.push_back(n);
  return out;
}

bool no_temporary_database(const temp_dir& dir) {
  for (const std::string& f : files_in(dir))
    if (f.rfind("TMPDB", 0) == 0) return false;
  return true;
}

struct reorder_faults : ::testing::Test {
  std::vector<std::string> before, after;
  int64_t total = 0;
  void SetUp() override {
    temp_dir dir;
    make_catalogue(dir, sample());
    before = content(dir);
    korvel_run r = run_program(dir, "d", reorder_keys, {}, true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    total = changes_counted(r);
    after = content(dir);
    ASSERT_NE(after, before);
    ASSERT_GT(total, 20);
  }
  // The catalogue is either as before or as after the whole re-order.
  ::testing::AssertionResult whole(const temp_dir& dir) {
    std::vector<std::string> now = content(dir);
    if (now == before || now == after) return ::testing::AssertionSuccess();
    return same_content(now, before) << " (nor the re-ordered catalogue)";
  }
};

}  // namespace

TEST_F(reorder_faults, KilledAtAnyChangeIsRecoveredAtTheNextStart) {
  for (int64_t n : points(total)) {
    SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(total));
    temp_dir dir;
    make_catalogue(dir, sample());
    korvel_run killed = run_program(dir, "d", reorder_keys, {dos_fault::kill, n}, true);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    korvel_run next = run_answering(dir, "y");
    ASSERT_EQ(next.exit_code, 0) << next.err << next.final_screen.text;
    EXPECT_TRUE(check(dir));
    EXPECT_TRUE(whole(dir));
    EXPECT_TRUE(no_temporary_database(dir));
    EXPECT_EQ(index_names(dir).size(), 12u);
  }
}

TEST_F(reorder_faults, FullDiskAtAnyChangeLeavesTheCatalogueWhole) {
  for (int64_t n : points(total)) {
    SCOPED_TRACE("disk full from change " + std::to_string(n) + " of " + std::to_string(total));
    temp_dir dir;
    make_catalogue(dir, sample());
    korvel_run r = run_program(dir, "d", reorder_keys, {dos_fault::full_disk, n}, true);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_TRUE(check(dir));
    EXPECT_TRUE(whole(dir));
    EXPECT_TRUE(no_temporary_database(dir));
    EXPECT_EQ(index_names(dir).size(), 12u);
  }
}
