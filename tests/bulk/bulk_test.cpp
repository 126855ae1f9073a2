// Bulk cataloguing from the command line: disk numbers and titles, the skip
// and --replace rules, the catalogue lock, a run killed with SIGKILL, and
// the options refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "bulk/collection.h"
#include "support/catalogue_tool.h"
#include "support/words.h"
#include "platform/headless.h"

namespace {

// The disk records (header "H") of a dump, as "disk/tray title rec_type".
std::vector<std::string> disk_lines(const std::vector<record>& records) {
  std::vector<std::string> out;
  for (const record& r : records)
    if (r[f_header] == "H")
      out.push_back(r[f_diskno] + "/" + r[f_disktray] + " " + r[f_volumeid] + " " + r[f_disktitle] +
                    " " + r[f_rec_type]);
  return out;
}

std::size_t file_records(const std::vector<record>& records) {
  std::size_t n = 0;
  for (const record& r : records) n += r[f_rec_type] == "R";
  return n;
}

TEST(Bulk, OnFileIsSkippedUnlessReplaced) {
  temp_dir dir;
  ASSERT_TRUE(make_disk(dir.file("a.img"), "ALPHA", {"ONE.TXT", "TWO.TXT"}));
  ASSERT_TRUE(make_disk(dir.file("b.img"), "BETA", {"THREE.TXT"}));
  ASSERT_TRUE(make_disk(dir.file("c.img"), "GAMMA", {"FOUR.TXT"}));

  bulk_result first = run_bulk(dir, {"--tray", "2", "--first", "5", "a.img", "b.img", "c.img"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(contains(first.err, "created the catalogue")) << first.err;
  EXPECT_EQ(first.out,
            "disk 5 tray 2: a.img (4 records)\n"
            "disk 6 tray 2: b.img (3 records)\n"
            "disk 7 tray 2: c.img (3 records)\n");
  std::vector<record> before = dump(dir);
  EXPECT_EQ(disk_lines(before),
            (std::vector<std::string>{"5/2 ALPHA  D", "6/2 BETA  D", "7/2 GAMMA  D"}));

  // The same again: each is on file, so each is skipped and still takes
  // its number, and nothing changes.
  bulk_result again = run_bulk(dir, {"--tray", "2", "--first", "5", "--summary", "a.img", "b.img",
                                     "c.img"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(contains(again.out, "disk 6 tray 2: b.img skipped: already on file")) << again.out;
  EXPECT_TRUE(contains(again.err, "0 images catalogued, 3 skipped, 0 failed")) << again.err;
  EXPECT_EQ(dump(dir), before);

  // --replace: disk 6 and 7 become summaries of other diskettes; their
  // file records go; disk 5 stays as it was.
  bulk_result replaced =
      run_bulk(dir, {"--tray", "2", "--first", "6", "--summary", "--replace", "c.img", "a.img"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  std::vector<record> after = dump(dir);
  EXPECT_EQ(disk_lines(after),
            (std::vector<std::string>{"5/2 ALPHA  D", "6/2 GAMMA  S", "7/2 ALPHA  S"}));
  EXPECT_EQ(file_records(after), 3u);  // disk 5: the label and two files
  EXPECT_EQ(check(dir), 0);
}

TEST(Bulk, NumbersFollowTheTrayAndTitlesComeFromNames) {
  temp_dir dir;
  const std::string long_name = "A diskette whose name runs well past thirty.img";
  ASSERT_TRUE(make_disk(dir.file(long_name), "LONG", {"X.TXT"}));
  ASSERT_TRUE(make_disk(dir.file("Games 2.img"), "G2", {"Y.TXT"}));
  ASSERT_TRUE(make_disk(dir.file("Games 10.img"), "G10", {"Z.TXT"}));
  write_file(dir.file("list.txt"), "# the games\n\nGames 10.img\nGames 2.img\n");

  // Disk 998 of tray 1, then 999, then the number the form gives after 999.
  ASSERT_EQ(run_bulk(dir, {"--tray", "1", "--first", "998", "--summary", "--title-from-name",
                           long_name, "list.txt", "Games 2.img"})
                .status,
            0);
  // Without --first: one above the tray's highest number, trays apart.
  bulk_result next = run_bulk(dir, {"--tray", "4", "--summary", "Games 10.img"});
  EXPECT_EQ(next.status, 0) << next.err;
  bulk_result after = run_bulk(dir, {"--tray", "4", "--summary", "--title-from-name", "Games 2.img"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, "disk 2 tray 4: Games 2.img (1 record)\n");

  std::vector<record> records = dump(dir);
  // The list names the same file as the last path: it is read once, with
  // a note.
  EXPECT_EQ(disk_lines(records),
            (std::vector<std::string>{"1/4 G10  S", "100/1 G2 Games 2 S", "2/4 G2 Games 2 S",
                                      "998/1 LONG A diskette whose name runs wel S",
                                      "999/1 G10 Games 10 S"}));
}

TEST(Bulk, RefusedWhileAnotherKorvelHasTheCatalogueOpen) {
  temp_dir dir;
  ASSERT_TRUE(make_disk(dir.file("a.img"), "ALPHA", {"ONE.TXT"}));
  ASSERT_EQ(run_bulk(dir, {"--tray", "1", "--first", "1", "a.img"}).status, 0);
  std::vector<record> before = dump(dir);

  // The program sits in the cataloguing form, which holds the catalogue,
  // while bulk cataloguing tries it.
  auto tried = std::make_shared<bulk_result>();
  korvel_options o;
  o.dir = dir.path;
  o.keys = "<Enter>";
  o.in_child = [&dir, tried]() {
    auto done = std::make_shared<bool>(false);
    headless_set_idle([&dir, tried, done]() {
      if (*done) return false;
      *done = true;
      bulk_result b = run_bulk(dir, {"--tray", "1", "--first", "2", "a.img"});
      write_file(dir.file("tried"), std::to_string(b.status) + "\n" + b.err);
      headless_push_keys("<Esc>q");
      return true;
    });
  };
  korvel_run r = run_korvel(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string tried_text = read_file(dir.file("tried"));
  EXPECT_EQ(tried_text.substr(0, 2), "3\n") << tried_text;
  EXPECT_TRUE(contains(tried_text, "in use by another program")) << tried_text;
  EXPECT_EQ(dump(dir), before);
}

// Runs a bulk catalogue in the background and sends it a signal once it
// has reported `finished` images; returns the lines it had written by then
// (all its lines when the signal only asks it to stop) and its wait status.
std::vector<std::string> signal_after(const temp_dir& dir, const std::vector<std::string>& args,
                                      std::size_t finished, int sig, int* wait_status) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    int err_fd = open(dir.file("bulk.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err_fd, 2);
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    std::vector<std::string> words = {std::string(KORVEL_BINARY_DIR) + "/korvel", "catalogue"};
    words.insert(words.end(), args.begin(), args.end());
    exec_words(words);
  }
  close(out[1]);
  std::vector<std::string> lines;
  std::string pending;
  char buffer[256];
  // The whole lines of what was read, taken off pending.
  auto take_lines = [&]() {
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      lines.push_back(pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
  };
  while (lines.size() < finished) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    take_lines();
  }
  kill(pid, sig);
  if (sig != SIGKILL) {
    // The run goes on to the end of the image in hand: its lines too.
    for (;;) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    take_lines();
  }
  waitpid(pid, wait_status, 0);
  close(out[0]);
  return lines;
}

std::vector<std::string> kill_after(const temp_dir& dir, const std::vector<std::string>& args,
                                    std::size_t finished) {
  int status = 0;
  std::vector<std::string> lines = signal_after(dir, args, finished, SIGKILL, &status);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  return lines;
}

// Sixty copies of one image of 12 files under disks/ (14 records each).
void make_sixty(const temp_dir& dir) {
  ASSERT_EQ(shell("mkdir " + shell_quote(dir.file("disks"))), 0);
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) names.push_back("F" + std::to_string(i) + ".TXT");
  ASSERT_TRUE(make_disk(dir.file("disks/D1.IMG"), "KILL", names));
  for (int i = 2; i <= 60; ++i)
    ASSERT_EQ(shell("cp " + shell_quote(dir.file("disks/D1.IMG")) + " " +
                    shell_quote(dir.file("disks/D" + std::to_string(i) + ".IMG"))),
              0);
}

TEST(Bulk, KilledMidRunKeepsEveryFinishedImage) {
  // With the smallest pool (index blocks written early all the time), the
  // default one and the largest.
  for (const char* buffers : {"4", "1024", "32767"}) {
    SCOPED_TRACE(std::string("--buffers ") + buffers);
    temp_dir dir;
    make_sixty(dir);
    const std::vector<std::string> args = {"--tray", "1", "--first", "1", "--buffers", buffers, "disks"};

    std::vector<std::string> done = kill_after(dir, args, 15);
    ASSERT_GE(done.size(), 15u);
    // The kill mostly falls while the next image is under way: the journal
    // takes that image back, and korvel-db check finds the catalogue whole
    // as it stands, holding every image reported finished with all its
    // records and nothing of the image in hand.
    std::string out;
    EXPECT_EQ(check(dir, &out), 0) << out;
    std::vector<record> stored = dump(dir, "Physical Index");
    for (std::size_t i = 0; i < done.size(); ++i) {
      std::string disk = std::to_string(i + 1);
      ASSERT_EQ(done[i], "disk " + disk + " tray 1: disks/D" + disk + ".IMG (14 records)");
      std::size_t n = 0;
      for (const record& r : stored) n += r[f_diskno] == disk;
      EXPECT_EQ(n, 14u) << "disk " << disk;
    }
    EXPECT_EQ(stored.size() % 14, 0u);
    EXPECT_EQ(dump(dir).size(), stored.size());  // every index holds them all
    // The run again skips what is on file and does the rest.
    bulk_result again = run_bulk(dir, args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(check(dir, &out), 0) << out;
    EXPECT_EQ(dump(dir).size(), 60u * 14u);
  }
}

TEST(Bulk, CtrlCStopsAfterTheImageInHand) {
  temp_dir dir;
  make_sixty(dir);
  int status = 0;
  std::vector<std::string> done =
      signal_after(dir, {"--tray", "1", "--first", "1", "disks"}, 10, SIGINT, &status);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 5);
  std::string err = read_file(dir.file("bulk.err"));
  EXPECT_TRUE(contains(err, "stopped on request after the image in hand")) << err;
  ASSERT_GE(done.size(), 10u);
  ASSERT_LT(done.size(), 60u);
  // Closed properly: the files are whole, with exactly the images reported.
  std::string out;
  EXPECT_EQ(check(dir, &out), 0) << out;
  EXPECT_EQ(dump(dir).size(), done.size() * 14u);
  EXPECT_EQ(run_bulk(dir, {"--tray", "1", "--first", "1", "disks"}).status, 0);
  EXPECT_EQ(dump(dir).size(), 60u * 14u);
}

TEST(Bulk, WrongOptionsAreRefused) {
  temp_dir dir;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"x.img"}, "--tray is needed"},
      {{"--tray", "1"}, "no images named"},
      {{"--tray", "1a", "x.img"}, "--tray wants a tray number"},
      {{"--tray", "1000", "x.img"}, "--tray wants a tray number"},
      {{"--tray", "1", "--first", "-3", "x.img"}, "--first wants a disk number"},
      {{"--tray", "1", "--category", "Far too long a category", "x.img"},
       "--category takes at most 15"},
      {{"--tray", "1", "--detail", "--summary", "x.img"}, "exclude each other"},
      {{"--tray", "1", "--drive", "A:=/tmp", "x.img"}, "--drive wants X:=PATH"},
      {{"--tray", "1", "--colour", "x.img"}, "unknown option '--colour'"},
  };
  for (const auto& [args, message] : cases) {
    bulk_result r = run_bulk(dir, args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_TRUE(contains(r.err, message)) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("KORVEL.DB")));
  bulk_result help = run_bulk(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "--title-from-name")) << help.out;
}

}  // namespace
