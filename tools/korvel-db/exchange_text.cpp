// exchange_text.cpp: stored values to and from the text of the exchange
// formats (see exchange_text.h for the rules and the round-trip promise).
#include "exchange_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace {

// Converts values between code page 437 bytes and UTF-8 text, one byte or character at a time,
// with no state kept between calls. The writers choose by the byte: a control byte is escaped (or
// kept, for SQLite), other ASCII passes as it is, and the high half goes through the platform's
// table. The CSV reader undoes the escapes itself and sends what is not ASCII through utf8_decode
// and then value_byte_of, which the JSON parser also calls for the characters of its values.
// Failures come back as a bare message, to which the callers add the line and field.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

const char hex_digits[] = "0123456789ABCDEF";

void append_hex_escape(std::string& out, unsigned char c) {
  out += '\\';
  out += 'x';
  // High nibble first: byte 27 (0x1B) gives '1' and then 'B'.
  out += hex_digits[c >> 4];
  out += hex_digits[c & 15];
}

// A value's byte at or above 128 as UTF-8 (the table of the platform).
void append_high(std::string& out, unsigned char c) { out += cp437_glyph_utf8(c); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string describe(char32_t ch) {
  char text[32];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  std::string out = text;
  // Control characters (below U+0020, and U+007F to U+009F) are named by their number alone.
  if (ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0)) {
    // Its own UTF-8, to show the user which character it is.
    std::string utf8;
    utf8_append(utf8, ch);
    out += " '" + utf8 + "'";
  }
  return out;
}

}  // namespace

std::string csv_of_value(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == '\\') {
      // Doubled only when what follows in the output would make it an
      // escape: an 'x', a backslash, or a control byte's own "\x".
      const bool next_escapes = i + 1 < value.size() &&
                                (value[i + 1] == 'x' || value[i + 1] == '\\' ||
                                 is_control(static_cast<unsigned char>(value[i + 1])));
      // A value that ends in two backslashes gets three: the first is doubled because a backslash
      // follows, the last has nothing after it and stays single. Reading takes the pair as one and
      // the last as itself, which gives two again.
      out += next_escapes ? "\\\\" : "\\";
    } else if (is_control(c)) {
      append_hex_escape(out, c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      append_high(out, c);
    }
  }
  return out;
}

void append_json_of_value(std::string& out, std::string_view value) {
  out += '"';
  for (char ch : value) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (is_control(c)) {
          static const char lower_hex[] = "0123456789abcdef";
          out += "\\u00";
          out += lower_hex[c >> 4];
          out += lower_hex[c & 15];
        } else if (c < 0x80) {
          out += ch;
        } else {
          append_high(out, c);
        }
    }
  }
  out += '"';
}

std::string sqlite_text_of_value(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (char ch : value) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // A control byte is already its own one-byte UTF-8 form, so this test covers it along with the
    // printable ASCII.
    if (c < 0x80)
      out += ch;
    else
      append_high(out, c);
  }
  return out;
}

int value_byte_of(char32_t ch, std::string& error) {
  if (ch == 0) {
    error = "a NUL character cannot be stored";
    return -1;
  }
  const int code = cp437_from_unicode(ch);
  // 0 is refused like a negative code, so a successful result is never the NUL that a value cannot
  // hold.
  if (code <= 0) {
    error = "the character " + describe(ch) + " has no code page 437 form";
    return -1;
  }
  return code;
}

// On failure `value` is left with the part converted before the fault, so it is usable only after
// true.
bool value_from_csv(std::string_view text, std::string& value, std::string& error) {
  value.clear();
  value.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A backslash as the last byte escapes nothing and is copied by the ASCII case below.
    if (c == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '\\') {
        value += '\\';
        i += 2;
        continue;
      }
      // Without two hex digits after it, "\x" is no escape: in \x4 at the end of the text, or in
      // \xZZ, the backslash is copied as itself and the rest follows as plain text.
      if (text[i + 1] == 'x' && i + 3 < text.size()) {
        const int high = hex_value(text[i + 2]);
        const int low = hex_value(text[i + 3]);
        if (high >= 0 && low >= 0) {
          // The escape names the stored byte directly, without the UTF-8 table: \x82 gives 8 * 16
          // + 2 = 130.
          const int byte = high * 16 + low;
          if (byte == 0) {
            error = "the escape \\x00 (NUL) cannot be stored";
            return false;
          }
          value += static_cast<char>(byte);
          i += 4;
          continue;
        }
      }
    }
    if (c == 0) {
      error = "a NUL byte cannot be stored";
      return false;
    }
    if (c < 0x80) {
      value += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t ch = 0;
    const int n = utf8_decode(text, i, &ch);
    if (n <= 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      error = std::string("the byte ") + hex + " is not valid UTF-8";
      return false;
    }
    const int code = value_byte_of(ch, error);
    if (code < 0) return false;
    value += static_cast<char>(code);
    i += static_cast<std::size_t>(n);
  }
  return true;
}
