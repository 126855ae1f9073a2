// The clock: the tick arithmetic, and the clock cells of the bottom window
// following the tick count, also while the window is hidden.
#include "shell_test.h"
#include "toolkit/clock.h"
#include "toolkit/status.h"

namespace {

TEST(ShellClock, tick_counts_to_time_of_day) {
  struct {
    uint32_t ticks;
    const char* time;
  } cases[] = {
      {0, "00:00:00"},        {1573039, "23:59:59"},  // the last tick before midnight
      {65543, "00:59:59"},    {65544, "01:00:00"},    // 65,543,000 is just below an hour
      {1092, "00:00:59"},     {1093, "00:01:00"},     {18, "00:00:00"},
      {19, "00:00:01"},       {786520, "11:59:59"}, {786521, "12:00:00"},
  };
  for (const auto& c : cases) {
    char text[9];
    clock_text(c.ticks, text);
    EXPECT_STREQ(text, c.time) << c.ticks;
  }
}

using ShellClockScreen = shell_fixture;

TEST_F(ShellClockScreen, follows_tick_count_on_screen) {
  korvel_run r = run("<ticks=1573039><snap=last><ticks=0><snap=midnight><ticks=65543><snap=a>"
                     "<ticks=65544><snap=b>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.snap("last").cells(36, 22, 8), "23:59:59");
  EXPECT_EQ(r.snap("midnight").cells(36, 22, 8), "00:00:00");
  EXPECT_EQ(r.snap("a").cells(36, 22, 8), "00:59:59");
  EXPECT_EQ(r.snap("b").cells(36, 22, 8), "01:00:00");
  EXPECT_EQ(r.snap("b").attr(36, 22), attr(white, blue));
}

// Thumb thru on a catalogue it has just created (any key past "File not
// found ..", Y to the offer) finds it empty and says so with the bottom
// window hidden, until Esc.
constexpr const char* empty_thumb_thru = "tf y";

TEST_F(ShellClockScreen, keeps_time_while_bottom_window_hidden) {
  // The tick moves on while the bottom window is hidden, and the window
  // comes back with the new time.
  korvel_run r = run(std::string(empty_thumb_thru) + "<ticks=65544><snap=hidden><Esc><snap=shown>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.snap("hidden").row(22), "00:00:00"));
  EXPECT_FALSE(contains(r.snap("hidden").row(22), "01:00:00"));
  EXPECT_EQ(r.snap("shown").cells(34, 22, 12), "╡ 01:00:00 ╞");
}

TEST_F(ShellClockScreen, status_line_frames_its_message) {
  korvel_run r = run(std::string(empty_thumb_thru) + "<snap=status><Esc>rq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& s = r.snap("status");
  std::string edge = "░╞";
  for (int i = 0; i < 76; ++i) edge += "═";
  edge += "╡░";
  EXPECT_EQ(s.row(22), edge);
  EXPECT_EQ(s.row(24), edge);
  EXPECT_EQ(s.cells(0, 23, 69),
            " Database is EMPTY ... Cannot perform this service. <ESC> to continue");
  EXPECT_EQ(s.attr(0, 22), attr(blue, white));
  EXPECT_EQ(s.attr(0, 23), attr(blue, white));
  EXPECT_EQ(s.attr(1, 23), attr(black, white));
  EXPECT_EQ(s.attr(79, 23), attr(blue, white));
}

}  // namespace

namespace {

// A tick while a status message lies over the shown bottom window writes
// the clock's eight cells and nothing else of that row: the message's
// frame row stays.  The message here is a device error ("Drive not
// ready", D: has no source), which the critical-error handler paints over
// whatever is shown.
TEST_F(ShellClockScreen, tick_leaves_a_status_message_whole) {
  korvel_run r = run("ds" "d<Enter>CAT<Enter><snap=message><ticks=65544><snap=ticked>a");
  const korvel_screen& s = r.snap("ticked");
  ASSERT_TRUE(contains(s.row(23), "Drive not ready")) << s.text;
  EXPECT_EQ(s.cells(0, 22, 36), r.snap("message").cells(0, 22, 36));
  EXPECT_EQ(s.cells(0, 22, 2), "░╞");
  EXPECT_EQ(s.cells(36, 22, 8), "01:00:00");
  EXPECT_EQ(s.cells(44, 22, 36), r.snap("message").cells(44, 22, 36));
}

}  // namespace
