// Not enough disk space: on a small file system (a tmpfs of its own, made
// for the test when the test may mount one) each repair and the re-order
// refuse before they change anything, with the program's message.
#include <gtest/gtest.h>

#include <filesystem>

#include "maintenance/fixture.h"
#include "support/small_disk.h"

namespace fs = std::filesystem;

namespace {

std::vector<record> many_records() {
  std::vector<record> r;
  for (int d = 1; d <= 60; ++d) {
    std::string n = std::to_string(d);
    r.push_back(disk_record(n, "1", "A title for disk " + n));
    for (int f = 0; f < 10; ++f) r.push_back(file_record(n, "1", "FILE" + std::to_string(f) + ".TXT"));
  }
  return r;
}

}  // namespace

TEST(NotEnoughSpace, RepairsAndReorderRefuseBeforeChangingAnything) {
  temp_dir made;
  make_catalogue(made, many_records());
  uint64_t size = fs::file_size(made.file("KORVEL.DB")) + fs::file_size(made.file("KORVEL.IDX"));
  // The catalogue fills about two thirds of the disk: no copy of it fits.
  small_disk disk(size * 3 / 2 + 8192);
  if (!disk.mounted) GTEST_SKIP() << "this test needs to mount a tmpfs";
  fs::copy_file(made.file("KORVEL.DB"), disk.dir.file("KORVEL.DB"));
  fs::copy_file(made.file("KORVEL.IDX"), disk.dir.file("KORVEL.IDX"));
  std::string bytes = catalogue_bytes(disk.dir);

  struct action {
    const char* name;
    const char* keys;
  };
  const action actions[] = {{"new index file", "c<snap=refused> <snap=result> rq"},
                            {"rebuild data file", "by<snap=refused> <snap=result> rq"},
                            {"reorder tray", "o1<Enter><Enter><snap=refused> rq"}};
  for (const action& a : actions) {
    SCOPED_TRACE(a.name);
    korvel_run r = run_program(disk.dir, "d", a.keys);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_TRUE(contains(r.snap("refused").row(23), "Not enough disk space available .. Press any key"))
        << r.snap("refused").text;
    if (!r.snap("result").empty()) {
      EXPECT_TRUE(contains(r.snap("result").text, "ABORTING!"));
    }
    EXPECT_EQ(catalogue_bytes(disk.dir), bytes);
    EXPECT_EQ(files_in(disk.dir), (std::vector<std::string>{"KORVEL.DB", "KORVEL.IDX", "KORVL.INI"}));
  }
}
