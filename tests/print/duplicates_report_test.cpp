// The Duplicate Files Listing end to end: the whole program runs headless
// from the Reports Menu (its hot letter u) over catalogues made with
// korvel-db, and the printer file must hold exactly the byte stream
// written out here from the listing's format -- groups largest wasted
// first, a new page with its header once the line counter has passed 58,
// Esc between groups, and a catalogue without duplicates.
#include <gtest/gtest.h>

#include "print/golden.h"

namespace {

// Main menu "Index Reports", the listing and its ready prompt, then the
// keys after it; once those are used, "Return" and "QUIT To DOS".
std::vector<std::string> duplicates_keys(const std::string& after = "") {
  return {"IU<snap=ready><Enter>" + after, "RQ"};
}

struct copy_line {
  std::string tray, disk, name, size, date, title;
};
struct group_lines {
  std::string name;
  unsigned long long size;
  unsigned copies, diskettes;
  unsigned long long wasted;
  std::vector<copy_line> lines;
};

// The listing's stream: the index listings' header with its selection
// "ALL" and the listing's own column headings; each line after the
// header looks at the line counter first.
struct duplicates_golden {
  report r;
  explicit duplicates_golden(const std::string& date) : r(3, "Duplicate Files Listing", "", date) {}
  void header() {
    stream& s = r.s;
    s.rep(40 - static_cast<int>(r.title.size()) / 2).line(r.title);
    s.line(format("%8s   Selection Criteria = %-30.30s         Page %d", r.date.c_str(), "ALL", s.page));
    s.rep(80, '=').end();
    s.line("Try# Dsk#    Filename      Size      Date      Diskette title");
    s.line("---  ---   ------------  --------  --------  ------------------------------");
  }
  void room() {
    if (r.s.line_no > 58) {
      r.s.bytes += '\f';
      ++r.s.page;
      r.s.line_no = 1;
      header();
    }
  }
  void group(const group_lines& g) {
    room();
    r.s.line(format("%-12.12s  %8llu bytes  %u copies on %u diskettes, %llu bytes wasted", g.name.c_str(), g.size,
                    g.copies, g.diskettes, g.wasted));
    for (const copy_line& c : g.lines) {
      room();
      r.s.line(format("%3s  %3s   %-12.12s  %-8s  %-8s  %-30.30s", c.tray.c_str(), c.disk.c_str(), c.name.c_str(),
                      c.size.c_str(), c.date.c_str(), c.title.c_str()));
    }
    r.s.end();
  }
  std::string end() {
    r.s.rep(33).text("-End of report-").ff().end();
    return r.s.bytes;
  }
};

// Disks 1/1 and 2/1 share GAME.EXE of 1000 bytes; 2/1 and 3/10 PKZIP.EXE
// of 5000; GAME.EXE of 999 on 3/10 and a directory GAME.EXE on 1/1 are no
// copies of it; README.TXT is on one diskette twice.
std::vector<record> small_catalogue() {
  return {disk_record({"1", "1", "Games one", "GAMES", "Arcade", "03/07/91", "D", ""}),
          file_record("1", "1", "GAME.EXE", "1000", "the game"),
          file_record("1", "1", "README.TXT", "10"),
          file_record("1", "1", "README.TXT", "10"),
          disk_record({"2", "1", "Games two, with a title longer than thirty", "GAMES", "Arcade", "03/07/91", "D", ""}),
          file_record("2", "1", "GAME.EXE", "1000"),
          file_record("2", "1", "PKZIP.EXE", "5000"),
          disk_record({"3", "10", "Tools", "UTIL", "Zip", "03/07/91", "D", ""}),
          file_record("3", "10", "PKZIP.EXE", "5000"),
          file_record("3", "10", "GAME.EXE", "999"),
          file_record("1", "1", "GAME.EXE", "0", "", "Directory")};
}

TEST(DuplicatesReport, groups_largest_wasted_first) {
  temp_dir dir;
  make_catalogue(dir, small_catalogue());
  print_run run = run_printing(dir, duplicates_keys());
  ASSERT_EQ(run.run.exit_code, 0) << run.run.err;
  EXPECT_TRUE(contains(run.run.snap("ready").text, "Please Ready Your Printer .."));
  EXPECT_TRUE(printed_as(run, [](const std::string& date) {
    duplicates_golden g(date);
    g.header();
    g.group({"PKZIP.EXE", 5000, 2, 2, 5000,
             {{"1", "2", "PKZIP.EXE", "5000", "03-07-91", "Games two, with a title longer"},
              {"10", "3", "PKZIP.EXE", "5000", "03-07-91", "Tools"}}});
    g.group({"GAME.EXE", 1000, 2, 2, 1000,
             {{"1", "1", "GAME.EXE", "1000", "03-07-91", "Games one"},
              {"1", "2", "GAME.EXE", "1000", "03-07-91", "Games two, with a title longer"}}});
    return g.end();
  }));
  EXPECT_EQ(check_catalogue(dir), "");
}

// 20 names, each on two diskettes with sizes 100 .. 2000: four lines a
// group, so the header (5 lines) and 13 groups reach line 58 and the 14th
// group starts page 2.
std::vector<record> many_groups() {
  std::vector<record> records = {disk_record({"1", "1", "First", "", "", "03/07/91", "D", ""}),
                                 disk_record({"2", "1", "Second", "", "", "03/07/91", "D", ""})};
  for (int i = 1; i <= 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    for (const char* disk : {"1", "2"}) records.push_back(file_record(disk, "1", name, std::to_string(i * 100)));
  }
  return records;
}

std::string many_groups_golden(const std::string& date, int groups, bool aborted) {
  duplicates_golden g(date);
  g.header();
  for (int i = 20; i > 20 - groups; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    const std::string size = std::to_string(i * 100);
    g.group({name, static_cast<unsigned long long>(i * 100), 2, 2, static_cast<unsigned long long>(i * 100),
             {{"1", "1", name, size, "03-07-91", "First"}, {"1", "2", name, size, "03-07-91", "Second"}}});
  }
  if (aborted) {
    g.r.s.text("-Aborted by user-").ff();
    return g.r.s.bytes;
  }
  return g.end();
}

TEST(DuplicatesReport, a_new_page_with_its_header_after_line_58) {
  temp_dir dir;
  make_catalogue(dir, many_groups());
  print_run run = run_printing(dir, duplicates_keys());
  ASSERT_EQ(run.run.exit_code, 0) << run.run.err;
  EXPECT_TRUE(printed_as(run, [](const std::string& date) { return many_groups_golden(date, 20, false); }));
  EXPECT_TRUE(contains(run.out, "Page 2"));
}

TEST(DuplicatesReport, esc_between_groups_aborts) {
  temp_dir dir;
  make_catalogue(dir, many_groups());
  print_run run = run_printing(dir, duplicates_keys("<Esc>"));
  ASSERT_EQ(run.run.exit_code, 0) << run.run.err;
  EXPECT_TRUE(printed_as(run, [](const std::string& date) { return many_groups_golden(date, 1, true); }));
}

TEST(DuplicatesReport, no_duplicates_and_esc_at_the_ready_prompt) {
  temp_dir dir;
  make_catalogue(dir, {disk_record({"1", "1", "Only", "", "", "03/07/91", "D", ""}), file_record("1", "1", "A.TXT")});
  print_run none = run_printing(dir, duplicates_keys());
  ASSERT_EQ(none.run.exit_code, 0) << none.run.err;
  EXPECT_TRUE(printed_as(none, [](const std::string& date) {
    duplicates_golden g(date);
    g.header();
    return g.end();
  }));
  std::remove(dir.file("out.prn").c_str());
  print_run esc = run_printing(dir, {"IU<Esc>", "RQ"});
  ASSERT_EQ(esc.run.exit_code, 0) << esc.run.err;
  EXPECT_EQ(esc.out, "");
}

}  // namespace
