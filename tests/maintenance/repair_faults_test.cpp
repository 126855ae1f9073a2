// Faults during "Create New Index file" and "Rebuild Data file": the disk
// fills up, or the program is killed (kill -9), at one file change after
// another of the operation.  Afterwards -- for a kill, after the next start
// and its recovery -- the catalogue holds exactly the records it held
// before, korvel-db check accepts it, and nothing of the repair is left in
// the data directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "maintenance/fixture.h"

namespace {

std::vector<record> sample() {
  std::vector<record> r;
  for (int disk = 1; disk <= 6; ++disk) {
    std::string d = std::to_string(disk);
    r.push_back(disk_record(d, "1", "Disk " + d, disk % 2 ? 'D' : 'S'));
    if (disk % 2)
      for (int f = 1; f <= 10; ++f) r.push_back(file_record(d, "1", "F" + std::to_string(f) + ".DAT"));
  }
  return r;
}

void make_sample(const temp_dir& dir) {
  make_catalogue(dir, sample());
  for (int i = 0; i < 4; ++i) delete_record(dir, "3", "1", "");
}

struct repair {
  const char* name;
  const char* keys;  // from the Database Utilities menu
};
void PrintTo(const repair& r, std::ostream* out) { *out << r.name; }

const repair repairs[] = {
    {"new index file", "c"},
    {"rebuild data file", "by"},
};

// The changes at which to fail: the first few, a spread over the whole,
// and the last few (where the files are swapped).
std::vector<int64_t> points(int64_t total) {
  std::set<int64_t> p = {1, 2, 3};
  for (int k = 1; k < 10; ++k) p.insert(total * k / 10);
  for (int64_t i = total - 6; i <= total; ++i) p.insert(i);
  std::vector<int64_t> out;
  for (int64_t n : p)
    if (n >= 1 && n <= total) out.push_back(n);
  return out;
}

const std::vector<std::string> only_catalogue = {"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"};

class RepairFaults : public ::testing::TestWithParam<repair> {};

TEST_P(RepairFaults, KilledAtAnyChangeIsRecoveredAtTheNextStart) {
  const repair& op = GetParam();
  temp_dir counting;
  make_sample(counting);
  std::vector<std::string> before = content(counting);
  korvel_run counted = run_program(counting, "d", op.keys, {}, true);
  ASSERT_EQ(counted.exit_code, 0) << counted.err;
  int64_t total = changes_counted(counted);
  ASSERT_GT(total, 10);
  for (int64_t n : points(total)) {
    SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(total));
    temp_dir dir;
    make_sample(dir);
    korvel_run killed = run_program(dir, "d", op.keys, {dos_fault::kill, n}, true);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    korvel_run next = run_answering(dir, "y");
    ASSERT_EQ(next.exit_code, 0) << next.err << next.final_screen.text;
    EXPECT_TRUE(check(dir));
    EXPECT_TRUE(same_content(content(dir), before));
    // A copy killed half-way may leave its temporary file, never a file
    // under a name the catalogue uses.
    std::vector<std::string> files = files_in(dir);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.rfind("~KV", 0) == 0; }),
                files.end());
    EXPECT_EQ(files, only_catalogue);
  }
}

TEST_P(RepairFaults, FullDiskAtAnyChangeLeavesTheCatalogueWhole) {
  const repair& op = GetParam();
  temp_dir counting;
  make_sample(counting);
  std::vector<std::string> before = content(counting);
  int64_t total = changes_counted(run_program(counting, "d", op.keys, {}, true));
  ASSERT_GT(total, 10);
  for (int64_t n : points(total)) {
    SCOPED_TRACE("disk full from change " + std::to_string(n) + " of " + std::to_string(total));
    temp_dir dir;
    make_sample(dir);
    korvel_run r = run_program(dir, "d", op.keys, {dos_fault::full_disk, n}, true);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_TRUE(check(dir));
    EXPECT_TRUE(same_content(content(dir), before));
    // A refused write leaves no half-made copy behind.
    EXPECT_EQ(files_in(dir), only_catalogue);
  }
}

INSTANTIATE_TEST_SUITE_P(Repairs, RepairFaults, ::testing::ValuesIn(repairs),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

}  // namespace
