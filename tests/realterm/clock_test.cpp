// The clock in the bottom window on a real terminal: it shows the local
// time of day as hh:mm:ss and advances by itself while the program waits
// for a key.  The program runs in a fixed time zone 5 h 30 east of UTC (a
// POSIX TZ rule, so no zone files are needed), which shows that the time
// is local and keeps the test independent of the machine's zone.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "support/tmux_pane.h"

namespace realterm {
namespace {

constexpr long zone_offset = 5 * 3600 + 30 * 60;

std::string clock_text(const screen& s) {
  std::string text;
  for (int c = 36; c <= 43; ++c) text += s.at(c, 22).ch;
  return text;
}

long seconds_of(const std::string& hhmmss) {
  return std::stol(hhmmss.substr(0, 2)) * 3600 + std::stol(hhmmss.substr(3, 2)) * 60 +
         std::stol(hhmmss.substr(6, 2));
}

// How far b is after a on a 24-hour dial, -43200 .. 43199.
long after(long a, long b) { return ((b - a) % 86400 + 86400 + 43200) % 86400 - 43200; }

TEST(ClockOnTerminal, ShowsLocalTimeAndAdvances) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  pane p("xterm", 80, 25, "TZ=KRV-5:30");
  ASSERT_TRUE(p.start());
  const std::regex hhmmss("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]");
  std::string first;
  ASSERT_TRUE(p.wait_screen([&](const screen& s) {
    first = clock_text(s);
    return std::regex_match(first, hhmmss);
  })) << p.capture().text();
  const long now = (static_cast<long>(std::time(nullptr)) + zone_offset) % 86400;
  const long behind = after(seconds_of(first), now);
  EXPECT_TRUE(behind >= -1 && behind <= 3) << "clock " << first << ", local time "
                                            << now / 3600 << ":" << now / 60 % 60 << ":" << now % 60;

  // Its frame: "╡" and a blank before, a blank and "╞" after.
  const screen s = p.capture();
  EXPECT_EQ(s.at(34, 22).ch + s.at(35, 22).ch, "╡ ");
  EXPECT_EQ(s.at(44, 22).ch + s.at(45, 22).ch, " ╞");

  std::string next = first;
  EXPECT_TRUE(p.wait_screen([&](const screen& now_screen) {
    next = clock_text(now_screen);
    return std::regex_match(next, hhmmss) && next != first;
  }, 4)) << "the clock stays at " << first;
  const long step = after(seconds_of(first), seconds_of(next));
  EXPECT_TRUE(step >= 1 && step <= 2) << first << " then " << next;

  p.keys("q");
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
}  // namespace realterm
