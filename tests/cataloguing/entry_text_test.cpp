// The date and time texts of file records: the year is 80 plus the packed
// years, modulo 100, so every date is eight characters (1980 through 2107,
// the whole range a directory entry can hold); the hour is shown modulo 12
// with "am" up to 11 o'clock and "pm" from 12 on.
#include <gtest/gtest.h>

#include "cataloguing/reading.h"

namespace {

uint16_t packed_date(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
uint16_t packed_time(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

TEST(EntryText, Dates) {
  struct {
    int year, month, day;
    const char* text;
  } cases[] = {{1991, 3, 7, "03/07/91"}, {1980, 1, 1, "01/01/80"},   {1999, 12, 31, "12/31/99"},
               {2000, 3, 7, "03/07/00"}, {2000, 2, 29, "02/29/00"},  {2027, 1, 3, "01/03/27"},
               {2079, 6, 1, "06/01/79"}, {2080, 6, 1, "06/01/80"},   {2107, 12, 31, "12/31/07"}};
  for (const auto& c : cases) {
    char out[16];
    entry_date_text(packed_date(c.year, c.month, c.day), out);
    EXPECT_STREQ(out, c.text) << c.year;
  }
}

TEST(EntryText, Times) {
  struct {
    int hour, minute;
    const char* text;
  } cases[] = {{13, 5, "01:05 pm"},  {12, 30, "00:30 pm"}, {0, 30, "00:30 am"},
               {11, 59, "11:59 am"}, {23, 59, "11:59 pm"}};
  for (const auto& c : cases) {
    char out[16];
    entry_time_text(packed_time(c.hour, c.minute, 58), out);
    EXPECT_STREQ(out, c.text) << c.hour << ":" << c.minute;
  }
}

}  // namespace
