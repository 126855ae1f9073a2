// json_lines.h: JSON lines for `korvel-db export` and `import`: one JSON
// object per line, its members the fields by name, each value a string.
//
// The reader takes one object per line (blank lines skipped, a CR before
// the LF allowed), refuses a line longer than exchange_record_limit as
// soon as it passes it, and converts each string to code page 437 bytes as
// it parses it (exchange_text.h): invalid UTF-8, a character without a
// code page 437 form or a NUL is an error with the line number, as is
// anything that is not an object of strings.  A number is taken as the
// text it is written with and null as an empty value, since other tools
// write numbers for fields such as the disk number.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "exchange_io.h"

using json_member = std::pair<std::string, std::string>;  // name, value (code page 437)

struct json_lines_reader {
  input_source& in;
  long line = 0;  // the line last read

  explicit json_lines_reader(input_source& source) : in(source) {}
  // 1: an object, its members in order; 0: the end of the input; -1: an
  // error, described in `error` with "line N: " in front.
  int next(std::vector<json_member>& members, std::string& error);
};
