// The catalogue between two runs of the program: a second copy started
// while the first has the catalogue open is refused with the error window
// and changes nothing, and a run killed in the cataloguing loop loses no
// diskette it had stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "cataloguing/fixture.h"
#include "cataloguing/pieces.h"
#include "platform/headless.h"

namespace {

// Waits (a while at most) until a file exists.
bool appears(const std::string& file) {
  for (int i = 0; i < 3000; ++i) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<image_entry> two_files() { return {{"ONE.TXT", 10}, {"TWO.TXT", 20}}; }

TEST(TwoPrograms, SecondIsRefusedWithTheErrorWindowAndTheFirstGoesOn) {
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "SHARED", two_files());
  const std::string ready = dir.file("first-ready"), go = dir.file("first-go");

  // The first copy creates the catalogue and waits in the cataloguing form
  // until the second has tried; then it catalogues disk 801 and quits.  It
  // runs from a helper process, which gives its exit code back.
  pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    korvel_run first = run_with_image(dir, image, enter_creating, [ready, go]() {
      auto waited = std::make_shared<bool>(false);
      headless_set_idle([ready, go, waited]() {
        if (*waited) return false;
        *waited = true;
        write_file(ready, "");
        if (!appears(go)) return false;
        headless_push_keys(form_keys("801", "8", "First copy", "Cat", "Sub", "c") + read_keys() +
                           "s<Space>" + leave_and_quit);
        return true;
      });
    });
    _exit(first.exit_code < 0 ? 200 : first.exit_code);
  }
  bool reached = appears(ready);
  if (!reached) write_file(go, "");
  ASSERT_TRUE(reached) << "the first copy never reached the form";
  const std::string data = read_file(dir.file("KORVEL.DB")), index = read_file(dir.file("KORVEL.IDX"));

  // The second copy, at once: the error window, then the main menu again;
  // the catalogue is as it was.
  korvel_run second = run_with_image(dir, image, "<Enter><snap=error><Space><snap=menu>q");
  EXPECT_EQ(read_file(dir.file("KORVEL.DB")), data);
  EXPECT_EQ(read_file(dir.file("KORVEL.IDX")), index);
  write_file(go, "");
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);

  EXPECT_EQ(second.exit_code, 0) << second.err << second.final_screen.text;
  EXPECT_TRUE(contains(second.snap("error").text, "ERROR ERROR")) << second.snap("error").text;
  EXPECT_TRUE(contains(second.snap("error").text, "Database in use by another program .."))
      << second.snap("error").text;
  EXPECT_FALSE(contains(second.snap("menu").text, "does not exist")) << second.snap("menu").text;
  EXPECT_TRUE(contains(second.snap("menu").text, "Catalog a Diskette")) << second.snap("menu").text;

  // The first copy went on as if nothing had happened.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "first copy ended with status " << status;
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][f_diskno], "801");
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

TEST(Crash, KilledInTheCataloguingLoopLosesNoStoredDiskette) {
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "STORED", two_files());
  // Disks 801 (summary), 802 (detail) and 803 (summary) are stored; the
  // process is killed as the form waits for disk 804.
  korvel_run r = run_pieces(
      dir, image,
      {std::string(enter_creating) + form_keys("801", "8", "One", "Cat", "Sub", "c") + read_keys() +
           "s<Space>" + form_keys("802", "8", "Two", "Cat", "Sub", "c") + read_keys() + "dn",
       "<Space>" + form_keys("803", "8", "Three", "Cat", "Sub", "c") + read_keys() + "s<Space>", ""},
      [](std::size_t piece) {
        if (piece == 2) kill(getpid(), SIGKILL);
      });
  ASSERT_EQ(r.signal, SIGKILL) << r.err << r.final_screen.text;

  // Every record is in the data file and found through every index, with
  // no new index file made.
  const std::size_t stored = dump(dir, "\"Physical Index\"").size();
  ASSERT_GE(stored, 5u);  // three disk records, two or more file records of 802
  for (const char* index : {"Idex1", "Idex1a", "Idex6", "Idex6a", "Idex7", "Idex7a", "Idex4", "Idex8",
                            "Idex2", "Idex3", "Idex5"}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(dump(dir, index).size(), stored);
  }
  std::set<std::string> disks;
  for (const record& rec : dump(dir, "Idex1"))
    if (rec[f_header] == "H") disks.insert(rec[f_diskno] + rec[f_rec_type]);
  EXPECT_EQ(disks, (std::set<std::string>{"801S", "802D", "803S"}));
  tool_result check = korvel_db(dir, "check @");
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  // The program started again counts them all.
  korvel_run again = run_with_image(dir, image, "<Enter><snap=add>" + std::string(leave_and_quit));
  ASSERT_EQ(again.exit_code, 0) << again.err << again.final_screen.text;
  char count[32];
  std::snprintf(count, sizeof count, "%07zu records in database", stored);
  EXPECT_TRUE(contains(again.snap("add").row(0), count)) << again.snap("add").row(0);
}

}  // namespace
