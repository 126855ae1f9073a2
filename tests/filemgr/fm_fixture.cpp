// Helpers of the file manager's tests (see fm_fixture.h).
#include "fm_fixture.h"

#include <utime.h>

#include <cstdio>
#include <ctime>

namespace fm {

namespace {

std::tm parse(const std::string& when) {
  std::tm tm{};
  std::sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
              &tm.tm_min, &tm.tm_sec);
  // tm counts years from 1900 and months from 0, so 1999-12-31 becomes year 99, month 11.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // A negative flag makes mktime work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

std::time_t local(const std::string& when) {
  std::tm tm = parse(when);
  return std::mktime(&tm);
}

void set_mtime(const std::string& path, std::time_t t) {
  // utime sets both stamps, so the access time becomes t too.
  struct utimbuf times {t, t};
  ::utime(path.c_str(), &times);
}

}  // namespace fm
