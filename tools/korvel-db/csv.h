// csv.h: CSV as RFC 4180 for `korvel-db export` and `import`: fields
// separated by commas, records ended by CR LF (LF alone is read too), a
// field quoted with '"' when it holds a comma, a quote, a CR or an LF (or
// begins or ends with a blank), a quote inside a quoted field doubled.
//
// The reader streams: it holds one record at a time and refuses a record
// longer than exchange_record_limit bytes as soon as it passes the limit,
// so a 1 GB line costs no more memory than a short one.  Every error names
// the line it was found on (a quoted field that never closes: the line it
// opened on).  Completely empty lines between records are skipped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "exchange_io.h"

// The longest record `import` reads, in bytes of its text.  A stored record
// is at most 32767 bytes; with UTF-8 (up to 3 bytes a character), escapes
// and quoting its text stays far below this.
constexpr std::size_t exchange_record_limit = 1 << 20;

// Appends one field, quoted when it must be.
void csv_append_field(std::string& out, std::string_view text);

struct csv_reader {
  input_source& in;
  long line = 1;  // the line the next byte is on

  explicit csv_reader(input_source& source) : in(source) {}
  // 1: a record, its fields in `fields` and its first line in start_line;
  // 0: the end of the input; -1: an error, described in `error` with
  // "line N: " in front.
  int next(std::vector<std::string>& fields, long& start_line, std::string& error);
};
