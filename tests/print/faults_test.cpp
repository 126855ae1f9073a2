// Printer faults end to end, on real failing targets: a file system that
// fills up (a small tmpfs), /dev/full, a command that exits at once.  The
// user sees "Printer NOT READY .."; Enter tries again and, once the fault
// has cleared, the output is exactly the report -- no byte lost, none
// twice; Esc gives up, the program goes on, and the catalogue is untouched.
// Also a report over a damaged catalogue: the engine error window, and the
// job stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "print/fixture.h"

namespace {

// A catalogue whose Filename listing is about 10 KB, more than the
// printer's buffer holds twice, so a fault falls in the middle of it.
std::vector<record> big_catalogue() {
  std::vector<record> records = {disk_record({"7", "3", "Many files", "Archive", "Old", "03/07/91", "D", ""})};
  for (int i = 1; i <= 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    records.push_back(file_record("7", "3", name, std::to_string(i * 100), "A comment of some length"));
  }
  return records;
}

// The Filename listing of ALL over big_catalogue, as the report formats
// give it (the same golden as the report tests, kept short here: one
// header, since the lines are all single).
std::string filename_listing(const std::vector<record>& records, const std::string& date) {
  stream s;
  auto header = [&] {
    std::string title = "Index Listing by 'FILENAME'";
    s.rep(40 - static_cast<int>(title.size()) / 2).line(title);
    s.line(format("%8s   Selection Criteria = %-30.30s         Page %d", date.c_str(), "ALL", s.page));
    s.rep(80, '=').end();
    s.line("Try# Dsk#    Filename      Size      Date                   Comment");
    s.line("---  ---   ------------  --------  --------  -----------------------------------");
  };
  header();
  for (std::size_t i = 1; i < records.size(); ++i) {
    const record& r = records[i];
    if (i > 1 && s.line_no > 58) {
      s.bytes += '\f';
      ++s.page;
      s.line_no = 1;
      header();
    }
    s.line(format("%3s  %3s   %-12.12s  %-8s  %-8s  %-35s", r[1].c_str(), r[0].c_str(), r[13].c_str(),
                  r[17].c_str(), r[15].c_str(), r[24].c_str()));
  }
  s.end().rep(33).text("-End of report-").ff();
  return s.bytes;
}

struct catalogue_bytes {
  std::string db, idx;
  explicit catalogue_bytes(const temp_dir& dir)
      : db(read_file(dir.file("KORVEL.DB"))), idx(read_file(dir.file("KORVEL.IDX"))) {}
  bool operator==(const catalogue_bytes& o) const { return db == o.db && idx == o.idx; }
};

// A tmpfs of 64 KiB mounted on dir/mnt, or a skip when mounting is not
// allowed here.  Unmounted when the test ends.
struct small_fs {
  std::string path;
  bool mounted = false;
  explicit small_fs(const temp_dir& dir) : path(dir.file("mnt")) {
    mkdir(path.c_str(), 0755);
    std::string out = command_output("mount -t tmpfs -o size=64k tmpfs " + shell_quote(path) +
                                     " 2>&1 && echo mounted");
    mounted = contains(out, "mounted");
  }
  ~small_fs() {
    if (mounted) command_output("umount " + shell_quote(path));
  }
  // Fills the file system, then frees one page again.
  void fill() {
    write_file(path + "/spare", std::string(4096, 's'));
    int fd = open((path + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    unlink((path + "/spare").c_str());
  }
};

TEST(PrinterFaults, full_file_system_mid_report_enter_retries_and_nothing_is_lost_or_doubled) {
  temp_dir dir;
  small_fs fs(dir);
  if (!fs.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::vector<record> records = big_catalogue();
  make_catalogue(dir, records);
  catalogue_bytes before(dir);
  // The printer file already holds something (it is appended to), so the
  // write that meets the full disk is cut part-way through.
  std::string out = fs.path + "/out.prn";
  write_file(out, std::string(100, 'o'));
  fs.fill();
  bool filler_removed = false;
  print_run r = run_printing(dir, {"IF<Enter><Enter>", "<snap=full><Enter>", "RQ"}, 0, out,
                             [&](std::size_t piece) {
                               if (piece == 1) filler_removed = unlink((fs.path + "/filler").c_str()) == 0;
                             });
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(contains(r.run.snap("full").text, "Printer NOT READY ..")) << r.run.snap("full").text;
  EXPECT_TRUE(contains(r.run.snap("full").text, "<ESC> to Abort    <ENTER> continue"));
  r.out = read_file(out);
  EXPECT_TRUE(printed_as(r, [&](const std::string& date) {
    return std::string(100, 'o') + filename_listing(records, date);
  }));
  EXPECT_TRUE(catalogue_bytes(dir) == before);
  EXPECT_EQ(check_catalogue(dir), "");
}

TEST(PrinterFaults, full_file_system_esc_gives_up_and_keeps_what_was_delivered) {
  temp_dir dir;
  small_fs fs(dir);
  if (!fs.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::vector<record> records = big_catalogue();
  make_catalogue(dir, records);
  std::string out = fs.path + "/out.prn";
  write_file(out, std::string(100, 'o'));
  fs.fill();
  // The first window comes mid-report; the report then ends, and each of
  // its end lines meets the window again until the user has answered Esc
  // to all of them.  Esc in a menu does nothing.
  print_run r = run_printing(dir, {"IF<Enter><Enter>", "<snap=full><Esc>", "<Esc>", "<Esc>", "<Esc>",
                                   "<Esc>", "<snap=menu><Esc>", "RQ"},
                             0, out);
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(contains(r.run.snap("full").text, "Printer NOT READY .."));
  EXPECT_TRUE(contains(r.run.snap("menu").text, "Reports Menu"));
  EXPECT_FALSE(contains(r.run.snap("menu").text, "Printer NOT READY"));
  // What reached the file is the start of the report and nothing else.
  std::string printed = read_file(out);
  std::string golden = std::string(100, 'o') + filename_listing(records, r.date_before);
  ASSERT_GT(printed.size(), 4096u);
  EXPECT_LT(printed.size(), golden.size());
  EXPECT_EQ(printed, golden.substr(0, printed.size()));
  EXPECT_EQ(check_catalogue(dir), "");
}

TEST(PrinterFaults, dev_full_esc_ends_the_report_and_the_program_goes_on) {
  temp_dir dir;
  std::vector<record> records = big_catalogue();
  make_catalogue(dir, records);
  catalogue_bytes before(dir);
  print_run r = run_printing(dir, {"IF<Enter><Enter>", "<snap=full><Esc>", "<Esc>", "<Esc>", "<Esc>",
                                   "<Esc>", "<Esc>", "RQ"},
                             0, "/dev/full");
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(contains(r.run.snap("full").text, "Printer NOT READY .."));
  EXPECT_TRUE(catalogue_bytes(dir) == before);
  EXPECT_EQ(check_catalogue(dir), "");
}

TEST(PrinterFaults, command_that_exits_at_once_then_one_that_prints) {
  temp_dir dir;
  std::vector<record> records = big_catalogue();
  records.resize(20);  // a report that the buffer holds whole
  make_catalogue(dir, records);
  catalogue_bytes before(dir);
  // The command prints only once the flag exists: the first start ends at
  // once, without reading, and the window comes at the end of the job.
  std::string flag = dir.file("flag"), out = dir.file("piped.prn");
  std::string target = "|sh -c 'test -e \"$0\" && exec cat >> \"$1\"' " + flag + " " + out;
  print_run r = run_printing(dir, {"IF<Enter><Enter>", "<snap=gone><Enter>", "RQ"}, 0, target,
                             [&](std::size_t piece) {
                               if (piece == 1) write_file(flag, "");
                             });
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(contains(r.run.snap("gone").text, "Printer NOT READY .."));
  r.out = read_file(out);
  EXPECT_TRUE(printed_as(r, [&](const std::string& date) { return filename_listing(records, date); }));
  EXPECT_TRUE(catalogue_bytes(dir) == before);

  // A command that never reads: Enter meets the window again, Esc gives up.
  print_run gone = run_printing(dir, {"IF<Enter><Enter>", "<Enter>", "<snap=again><Esc>", "RQ"}, 0, "|true");
  ASSERT_EQ(gone.run.exit_code, 0) << gone.run.err;
  EXPECT_TRUE(contains(gone.run.snap("again").text, "Printer NOT READY .."));
  EXPECT_EQ(check_catalogue(dir), "");
}

TEST(PrinterFaults, report_over_a_damaged_catalogue_shows_the_error_window_and_stops) {
  temp_dir dir;
  std::vector<record> records = big_catalogue();
  records.resize(30);
  make_catalogue(dir, records);
  // Cut the data file in the middle of its records.
  std::string db = dir.file("KORVEL.DB");
  ASSERT_EQ(truncate(db.c_str(), static_cast<off_t>(read_file(db).size() / 2)), 0);
  print_run r = run_printing(dir, {"IF<Enter><Enter>", "<snap=error><Enter>", "<snap=menu>RQ"});
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(contains(r.run.snap("error").text, "ERROR ERROR")) << r.run.snap("error").text;
  EXPECT_TRUE(contains(r.run.snap("menu").text, "Reports Menu"));
  // The listing got as far as the records that could be read.
  EXPECT_TRUE(contains(r.out, "F001.DAT"));
  EXPECT_TRUE(contains(r.out, "-End of report-"));
}

}  // namespace
