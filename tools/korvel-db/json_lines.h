// json_lines.h: JSON lines for `korvel-db export` and `import`: one JSON
// object per line, its members the fields by name, each value a string.
//
// The reader takes one object per line (blank lines skipped, a CR before
// the LF allowed), refuses a line longer than exchange_record_limit as
// soon as it passes it, and converts each string to code page 437 bytes as
// it parses it (exchange_text.h): invalid UTF-8, a character without a
// code page 437 form or a NUL is an error with the line number, as is
// anything that is not an object of strings.  A number is taken as the
// text it is written with, marked as a number (the importer decides where
// one may stand), and null as an empty value.
#pragma once
#include <string>
#include <vector>

#include "exchange_io.h"

struct json_member {
  std::string first;    // the name
  std::string second;   // the value, code page 437
  bool number = false;  // written as a JSON number (its text as written)
};

struct json_lines_reader {
  input_source& in;
  long line = 0;  // the line last read

  explicit json_lines_reader(input_source& source) : in(source) {}
  // 1: an object, its members in order; 0: the end of the input; -1: an
  // error, described in `error` with "line N: " in front.
  int next(std::vector<json_member>& members, std::string& error);
};
