// Device errors: the status-line question and its answers, reached through
// the path dialog on a drive that is not mapped ("Drive not ready").
#include "shell_test.h"

namespace {

using ShellCritical = shell_fixture;

const std::string path_failed = "Path not found/Unable to create directory ...";
const std::string not_ready = "Drive not ready... Please correct, │<A>bort│<R>etry│<I>gnore│";

// Set new path on Z:, which no --drive maps.
const std::string to_drive_z = "dsz<Enter>CAT<Enter>";

TEST_F(ShellCritical, ignore_fails_the_call_and_the_dialog_comes_back) {
  // Both the change into and the making of Z:\CAT meet the device error;
  // ignoring both makes the path fail, and the dialog asks again.
  korvel_run r = run(to_drive_z + "<snap=chdir>i<snap=mkdir>i<snap=failed> <snap=dialog><Esc>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& asked = r.snap("chdir");
  EXPECT_EQ(asked.cells(1, status_row, 61), not_ready);
  EXPECT_EQ(asked.attr(1, status_row), attr(black, white));
  EXPECT_EQ(asked.attr(0, 22), attr(blue, white));
  EXPECT_TRUE(contains(r.snap("mkdir").row(status_row), not_ready));
  EXPECT_TRUE(contains(r.snap("failed").row(status_row), path_failed));
  EXPECT_TRUE(contains(r.snap("dialog").row(10), "Enter drive letter: [Z]"));
  EXPECT_TRUE(contains(r.snap("dialog").row(23), "Enter Select"));  // bottom window back
  EXPECT_EQ(ini(), "C: 0");
}

TEST_F(ShellCritical, bottom_window_hidden_by_retry_comes_back_after_failed_path) {
  // Retry hides the bottom window and blanks rows 22-24, and the repeated
  // call asks again.  Once the path has failed, the bottom window returns.
  korvel_run r = run(to_drive_z + "r<snap=retried>ii<snap=failed> <snap=dialog><Esc>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("retried").row(status_row), not_ready));
  EXPECT_TRUE(contains(r.snap("failed").row(status_row), path_failed));
  const korvel_screen& back = r.snap("dialog");
  EXPECT_EQ(back.cells(0, 22, 2), "╔═");
  EXPECT_TRUE(contains(back.row(23), "Enter Select"));
  EXPECT_EQ(back.cells(34, 22, 12), "╡ 00:00:00 ╞");
}

TEST_F(ShellCritical, abort_restores_screen_and_ends_with_255) {
  korvel_run r = run(to_drive_z + "a");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out, "Abnormal termination ...\n");
  EXPECT_EQ(r.final_screen.row(status_row), std::string(80, ' '));
  EXPECT_EQ(r.final_screen.attr(0, 0), 0x07);
}

TEST_F(ShellCritical, other_keys_beep_and_keep_asking_retry_asks_again) {
  korvel_run r = run(to_drive_z + "<snap=asked>x<snap=x>r<snap=retried>A");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.snap("x").bells, r.snap("asked").bells + 1);
  EXPECT_TRUE(contains(r.snap("x").row(status_row), not_ready));
  // Retry repeats the call, which fails again and asks again.
  EXPECT_TRUE(contains(r.snap("retried").row(status_row), not_ready));
}

}  // namespace
