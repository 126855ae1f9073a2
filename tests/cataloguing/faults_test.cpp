// Faults while cataloguing: the diskette changes or breaks between reading
// its statistics and the detail pass, the catalogue's files cannot be
// written or are damaged, and the process is killed in the middle of a
// pass.  Whatever happens, the catalogue must stay one that korvel-db
// check accepts (after a reindex, for a crash), and the program goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cataloguing/fixture.h"
#include "cataloguing/pieces.h"
#include "platform/dosfs_fault.h"
#include "platform/headless.h"

namespace {

std::vector<image_entry> small_disk() {
  return {{"ONE.TXT", 10}, {"TWO.TXT", 20}, {"THREE.TXT", 30}};
}

const std::string disk_one = form_keys("7", "2", "Faulty", "Cat", "Sub", "c");

// Answers whatever the program asks once the script is used up: a device
// error on the status line gets `answer` (recorded once as "device"), the
// COMPLETE message of the pass gets a key and then ADD mode is left and
// the program quits.
void answer_device_errors(char answer) {
  auto seen = std::make_shared<bool>(false);
  headless_set_idle([answer, seen]() {
    std::string status = headless_row_text(23);
    if (contains(status, "<A>bort")) {
      std::string keys(1, answer);
      headless_push_keys(*seen ? keys : "<snap=device>" + keys);
      *seen = true;
      return true;
    }
    if (contains(status, "COMPLETE")) {
      headless_push_keys(std::string("<Space>") + leave_and_quit);
      return true;
    }
    return false;
  });
}

struct diskette_case {
  const char* name;
  void (*change)(const std::string& image, const std::string& other);
  char answer;          // to the device error, if one comes
  int exit_code;
  std::size_t records;  // in the catalogue afterwards
};

class DisketteChangeTest : public ::testing::TestWithParam<diskette_case> {};

TEST_P(DisketteChangeTest, CatalogueStaysConsistent) {
  const diskette_case& c = GetParam();
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "FAULTY", small_disk());
  // A second diskette with more entries than the first one counted.
  std::vector<image_entry> more;
  for (int i = 0; i < 12; ++i) more.push_back({"F" + std::to_string(i) + ".DAT", 5});
  std::string other = make_image(dir, "other.img", "OTHER", more);

  // The statistics are read and accepted; then, at "ADD this to
  // DATABASE?", the diskette changes before the detail pass reads it.
  korvel_options o;
  o.dir = dir.path;
  o.args = {"--drive", "A:=" + image};
  o.keys = std::string(enter_creating) + disk_one + "<Enter><Enter>yn";
  o.in_child = [c, image, other]() {
    auto stage = std::make_shared<int>(0);
    headless_set_idle([c, image, other, stage]() {
      if (*stage == 0) {
        *stage = 1;
        c.change(image, other);
        headless_push_keys("ydn");
        answer_device_errors(c.answer);
        return true;
      }
      return false;
    });
  };
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, c.exit_code) << r.err << r.final_screen.text;
  if (c.answer != 0) {
    EXPECT_FALSE(r.snap("device").empty()) << r.final_screen.text;
  }
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), c.records);
  EXPECT_EQ(records.back()[f_rec_type], "D");
  EXPECT_EQ(records.back()[f_no_files], "3");
  tool_result check = korvel_db(dir, "check @");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cataloguing, DisketteChangeTest,
    ::testing::Values(
        // Taken out of the drive: "Drive not ready", Ignore: the disk record
        // alone.
        diskette_case{"Removed",
                      [](const std::string& image, const std::string&) {
                        std::remove(image.c_str());
                      },
                      'i', 0, 1},
        // Cut short inside the root directory: "Sector not found".
        diskette_case{"Truncated",
                      [](const std::string& image, const std::string&) {
                        ASSERT_EQ(truncate(image.c_str(), 20 * 512), 0);
                      },
                      'i', 0, 1},
        // Another diskette with more entries than counted: all of them are
        // written (the percentage simply runs past 100).
        diskette_case{"MoreEntries",
                      [](const std::string& image, const std::string& other) {
                        std::filesystem::copy_file(
                            other, image, std::filesystem::copy_options::overwrite_existing);
                      },
                      0, 0, 14},
        // Abort at the device error ends the program at once; what was
        // written stays readable.
        diskette_case{"Aborted",
                      [](const std::string& image, const std::string&) {
                        std::remove(image.c_str());
                      },
                      'a', 255, 1}),
    [](const ::testing::TestParamInfo<diskette_case>& i) { return std::string(i.param.name); });

// A catalogue with one summary record, made by the program itself.
void make_catalogue(const temp_dir& dir, const std::string& image) {
  korvel_run r = run_with_image(dir, image,
                                std::string(enter_creating) + disk_one + read_keys() + "s<Space>" +
                                    leave_and_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dump(dir).size(), 1u);
}

TEST(CatalogueFiles, DamagedIndexFileShowsTheErrorAndChangesNothing) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "garbage");
    temp_dir dir;
    std::string image = make_image(dir, "disk.img", "FAULTY", small_disk());
    make_catalogue(dir, image);
    std::string data_before = read_file(dir.file("KORVEL.DB"));
    if (missing)
      std::remove(dir.file("KORVEL.IDX").c_str());
    else
      write_file(dir.file("KORVEL.IDX"), std::string(2048, '\x5a'));

    korvel_run r = run_with_image(dir, image, "<Enter><snap=error><Space><snap=menu>q");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.snap("error").text, "ERROR ERROR")) << r.snap("error").text;
    EXPECT_TRUE(contains(r.snap("error").text, "Corrupted index file ..")) << r.snap("error").text;
    EXPECT_TRUE(contains(r.snap("menu").text, "Catalog a Diskette"));
    EXPECT_EQ(read_file(dir.file("KORVEL.DB")), data_before);
    // The data file is intact and readable in storage order.
    EXPECT_EQ(dump(dir, "\"Physical Index\"").size(), 1u);
  }
}

// Makes the catalogue's files unwritable for the program: mode 0444 does it
// for a normal user; root writes any file, so for root the files are made
// immutable (chattr +i), and undone again when the guard goes.
struct read_only_files {
  std::vector<std::string> paths;
  bool immutable = false;
  bool ok = false;
  explicit read_only_files(std::vector<std::string> p) : paths(std::move(p)) {
    for (const std::string& path : paths) chmod(path.c_str(), 0444);
    if (geteuid() != 0) {
      ok = true;
      return;
    }
    immutable = true;
    ok = true;
    for (const std::string& path : paths)
      if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0) ok = false;
  }
  ~read_only_files() {
    for (const std::string& path : paths) {
      if (immutable) std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
      chmod(path.c_str(), 0644);
    }
  }
};

TEST(CatalogueFiles, ReadOnlyCatalogueIsNotOfferedForCreation) {
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "FAULTY", small_disk());
  make_catalogue(dir, image);
  std::string data_before = read_file(dir.file("KORVEL.DB"));
  std::string index_before = read_file(dir.file("KORVEL.IDX"));
  read_only_files guard({dir.file("KORVEL.DB"), dir.file("KORVEL.IDX")});
  if (!guard.ok) GTEST_SKIP() << "cannot make files read-only for root here (chattr)";

  korvel_run r = run_with_image(dir, image, "<Enter><snap=error><Space><snap=menu>q");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("error").text, "The catalogue is read-only: nothing can be changed"))
      << r.snap("error").text;
  EXPECT_FALSE(contains(r.snap("menu").text, "does not exist")) << r.snap("menu").text;
  EXPECT_TRUE(contains(r.snap("menu").text, "Catalog a Diskette"));
  EXPECT_EQ(read_file(dir.file("KORVEL.DB")), data_before);
  EXPECT_EQ(read_file(dir.file("KORVEL.IDX")), index_before);
}

TEST(CatalogueFiles, FullDiskShowsTheErrorAndKeepsTheFilesSound) {
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "FAULTY", small_disk());
  make_catalogue(dir, image);
  // The data file is made large (long comments, which are in no key), and
  // no file of the program may grow past its size plus a few bytes: the
  // next record does not fit.  Everything else the run writes (the test
  // harness's own results among it) stays far below that size.
  std::string lines;
  for (int i = 0; i < 40; ++i)
    lines += std::to_string(900 + i) + "\t1" + std::string(22, '\t') + std::string(24000, 'c') +
             "\t\tH\tS\n";
  write_file(dir.file("records.txt"), lines);
  ASSERT_EQ(korvel_db(dir, "add @ < '" + dir.file("records.txt") + "'").status, 0);
  long data_size = static_cast<long>(read_file(dir.file("KORVEL.DB")).size());
  long index_size = static_cast<long>(read_file(dir.file("KORVEL.IDX")).size());
  ASSERT_GT(data_size, 900000);
  ASSERT_LT(index_size, data_size / 2);
  long limit = data_size + 40;

  korvel_options o;
  o.dir = dir.path;
  o.args = {"--drive", "A:=" + image};
  o.keys = std::string("<Enter>") + form_keys("8", "2", "Second", "Cat", "Sub", "c") +
           read_keys() + "s<snap=error><Space><snap=after>" + leave_and_quit;
  o.in_child = [limit]() {
    signal(SIGXFSZ, SIG_IGN);
    rlimit l{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &l);
  };
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("error").text, "ERROR ERROR")) << r.snap("error").text;
  // Under the engine's text, the host's reason.
  EXPECT_TRUE(contains(r.snap("error").row(23), "Reason: File too large")) << r.snap("error").text;
  // The loop goes on with the next diskette; the count did not change.
  EXPECT_TRUE(contains(r.snap("after").row(0), "0000041 records in database"))
      << r.snap("after").row(0);
  tool_result check = korvel_db(dir, "check @");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(dump(dir).size(), 41u);
}

// A disk that fails under the catalogue (every write an I/O error from the
// moment the diskette is added): the device error names the host's cause,
// and so does the engine's error window after Ignore.
TEST(CatalogueFiles, IoErrorNamesTheHostsReason) {
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "FAULTY", small_disk());
  make_catalogue(dir, image);
  const std::string keys =
      std::string("<Enter>") + form_keys("8", "2", "Second", "Cat", "Sub", "c") + "<Enter><Enter>y" + "n";
  korvel_run r = run_with_image(dir, image, keys, []() {
    auto round = std::make_shared<int>(0);
    headless_set_idle([round]() {
      const int n = (*round)++;
      if (n == 0) {  // at "ADD this to DATABASE?"
        dos_fault_arm(dos_fault::io_error, 1);
        headless_push_keys("ys");
        return true;
      }
      if (n > 40) return false;
      if (contains(headless_row_text(23), "<A>bort")) {
        headless_push_keys(n == 1 ? "<snap=device>i" : "i");
        return true;
      }
      if (contains(headless_screen_text(), "ERROR ERROR")) {
        headless_push_keys("<snap=error> ");
        return true;
      }
      dos_fault_arm(dos_fault::none, 0);
      headless_push_keys(std::string("<Space>") + leave_and_quit);
      return true;
    });
  });
  EXPECT_TRUE(contains(r.snap("device").row(23), "Write fault")) << r.snap("device").text;
  EXPECT_TRUE(contains(r.snap("device").row(24), "Reason: Input/output error")) << r.snap("device").text;
  EXPECT_TRUE(contains(r.snap("error").text, "I/O error ..Possible corrupted Db file")) << r.snap("error").text;
  EXPECT_TRUE(contains(r.snap("error").row(23), "Reason: Input/output error")) << r.snap("error").text;
}

TEST(Crash, KilledDuringDetailPassLosesAtMostTheRecordInHand) {
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "FAULTY", small_disk());
  // With comments the pass waits for a key per entry; after two entries
  // are saved the process is killed as it waits for the third.
  korvel_run r = run_pieces(
      dir, image,
      {std::string(enter_creating) + disk_one + read_keys() + "dy" + "<Enter>one<Enter>" +
           "<Enter>two<Enter>",
       ""},
      [](std::size_t) { kill(getpid(), SIGKILL); });
  ASSERT_EQ(r.signal, SIGKILL);

  // What was stored before the wait for the third comment was written
  // out; the journal takes back anything after it.  No new index file is
  // needed.
  tool_result second = korvel_db(dir, "check @");
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0][f_comment2], "One");
  EXPECT_EQ(records[1][f_comment2], "Two");
  EXPECT_EQ(records[2][f_rec_type], "D");
}

}  // namespace

namespace {

// A kill -9 while the pass says the diskette is complete: the diskette is
// already on the disk, and the roll-back of the killed run keeps it.
struct complete_case {
  const char* name;
  const char* reading;  // after "ADD this to DATABASE?"
  std::size_t records;
};

class KilledAtComplete : public ::testing::TestWithParam<complete_case> {};

TEST_P(KilledAtComplete, KeepsTheDisketteTheScreenCalledComplete) {
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "FAULTY", small_disk());
  const std::string keys =
      std::string(enter_creating) + disk_one + read_keys() + GetParam().reading;
  korvel_run r = run_with_image(dir, image, keys, []() {
    headless_set_idle([]() {
      if (contains(headless_row_text(23), "COMPLETE")) kill(getpid(), SIGKILL);
      return false;
    });
  });
  ASSERT_EQ(r.signal, SIGKILL) << r.final_screen.text;
  tool_result check = korvel_db(dir, "check @");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), GetParam().records);
  EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const record& rec) { return rec[f_disktitle] == "Faulty"; }));
}

INSTANTIATE_TEST_SUITE_P(Crash, KilledAtComplete,
                         ::testing::Values(complete_case{"summary", "s", 1},
                                           complete_case{"detail", "dn", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
