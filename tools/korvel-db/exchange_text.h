// exchange_text.h: one stored value as text of the exchange formats of
// `korvel-db export` and `import`, and back.
//
// A stored value is a string of code page 437 bytes without NUL.  In the
// exchange formats it is UTF-8: a byte above 127 becomes the character the
// PC shows for it (the platform's table, platform/cp437.h), and the control
// bytes (1-31 and 127) are escaped, so that no exported text holds a raw
// line end, tab or escape sequence:
//
//   CSV   \xHH (two upper-case hex digits).  A backslash is written as
//         "\\" only where it would otherwise be read as the start of an
//         escape, that is when the next character written is 'x' or '\';
//         every other backslash (C:\GAMES) stays as it is.  Reading takes
//         "\\" as '\', "\x" and two hex digits as that byte, and any other
//         backslash as itself.
//   JSON  JSON's own escapes (\n, \t, \u001b ...), with '"' and '\'
//         escaped as JSON wants.
//
// Reading is strict, in both formats: text that is not valid UTF-8, a
// character that code page 437 cannot hold, or a NUL is refused with a
// message naming it; nothing is ever replaced or dropped.  Characters that
// the PC draws for a control byte (the smiley of 1, the note of 13) and
// the few aliases of the platform's table are taken as that byte.  So for
// every value v: value_from_csv(csv_of_value(v)) == v, and the JSON string
// read back from json_of_value(v) converts back to v.
#pragma once
#include <string>
#include <string_view>

// The CSV text of a value, before the RFC 4180 quoting.
std::string csv_of_value(std::string_view value);
// The JSON string literal of a value, quotes included.
void append_json_of_value(std::string& out, std::string_view value);
// The value as an SQLite text: UTF-8, the control bytes kept as the
// characters U+0001 to U+001F and U+007F.
std::string sqlite_text_of_value(std::string_view value);

// The value of a CSV text (already unquoted).  False with a message
// ("the character U+20AC '€' has no code page 437 form") when it cannot
// be stored.
bool value_from_csv(std::string_view text, std::string& value, std::string& error);
// The byte for one Unicode character read from JSON: -1 when code page 437
// has no form for it or it is NUL (error then says which).
int value_byte_of(char32_t ch, std::string& error);
