// The tick count on the terminal: the local time of day in ticks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/clock.h"
#include "platform/headless.h"

namespace {

struct tz_guard {
  std::string saved;
  bool had;
  tz_guard() : had(std::getenv("TZ") != nullptr) {
    if (had) saved = std::getenv("TZ");
  }
  ~tz_guard() {
    if (had)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

uint32_t ticks_in(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
  return clock_ticks();
}

TEST(Clock, TicksAreTheLocalTimeOfDay) {
  headless_disable();
  tz_guard guard;
  const time_t before = time(nullptr);
  const uint32_t utc = ticks_in("UTC0");
  const uint32_t plus5 = ticks_in("XYZ-5");
  const time_t after = time(nullptr);
  if (before / 86400 != after / 86400 || (before + 5 * 3600) / 86400 != (after + 5 * 3600) / 86400)
    GTEST_SKIP() << "a midnight passed during the test";
  // Seconds since midnight times 18.2065, truncated; the upper bound is a
  // second past `after` without wrapping, so that 23:59:59 still has one.
  const auto expected = [](time_t t, int more) { return uint32_t(double(t % 86400 + more) * 18.2065); };
  EXPECT_GE(utc, expected(before, 0));
  EXPECT_LE(utc, expected(after, 1));
  EXPECT_GE(plus5, expected(before + 5 * 3600, 0));
  EXPECT_LE(plus5, expected(after + 5 * 3600, 1));
  EXPECT_LE(utc, 1573039u);
  EXPECT_LE(plus5, 1573039u);
}

}  // namespace
