// json_lines.cpp: the line reader and the small JSON object parser of
// `korvel-db import --format json` (see json_lines.h).  The writer's side
// is append_json_of_value in exchange_text.cpp.
#include "json_lines.h"

#include "csv.h"  // exchange_record_limit
#include "exchange_text.h"
#include "platform/cp437.h"

namespace {

// Collects the input into lines and turns a line that is not blank into a list of members. next()
// gathers the bytes of a line, then builds a fresh parser over them, whose object() walks the text
// with the shared cursor at and calls string() and number() for the parts. A step that fails
// returns false up the chain with the reason in error, and next() puts the line number in front of
// it. The parser refers to the text rather than copying it, so the text must outlive it.
struct parser {
  const std::string& text;
  std::size_t at = 0;
  std::string error;

  void blanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  }
  // The first message wins: a later failure leaves error as it is. The column counts bytes from 1,
  // so a failure at the very start of the line, with at 0, reads as column 1.
  bool fail(const std::string& what) {
    if (error.empty()) error = what + " (at column " + std::to_string(at + 1) + ")";
    return false;
  }
  // Reads four hex digits without moving the cursor; -1 stands for too few characters or for one
  // that is no hex digit. For "00e9" v goes 0, 0, 14, 233.
  int hex4(std::size_t from) {
    if (from + 4 > text.size()) return -1;
    int v = 0;
    for (std::size_t i = from; i < from + 4; ++i) {
      const char c = text[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  }
  // A string at `at` (its opening quote), converted to code page 437 when
  // to_cp437, else kept as ASCII (member names).
  bool string(std::string& out, bool to_cp437) {
    out.clear();
    ++at;  // the quote
    for (;;) {
      if (at >= text.size()) return fail("a string that is not closed");
      const unsigned char c = static_cast<unsigned char>(text[at]);
      char32_t ch;
      if (c == '"') {
        ++at;
        return true;
      }
      if (c < 0x20) return fail("a control character inside a string (JSON writes it as \\u00XX)");
      if (c == '\\') {
        if (at + 1 >= text.size()) return fail("a string that is not closed");
        const char e = text[at + 1];
        at += 2;
        switch (e) {
          case '"': ch = '"'; break;
          case '\\': ch = '\\'; break;
          case '/': ch = '/'; break;
          case 'b': ch = '\b'; break;
          case 'f': ch = '\f'; break;
          case 'n': ch = '\n'; break;
          case 'r': ch = '\r'; break;
          case 't': ch = '\t'; break;
          case 'u': {
            int v = hex4(at);
            if (v < 0) return fail("\\u without four hex digits");
            at += 4;
            if (v >= 0xD800 && v <= 0xDBFF) {
              // A high surrogate needs a second u escape right behind it. When there is none, low
              // is -1, which falls below 0xDC00, so one range test covers a missing, a malformed
              // and a wrong second half.
              int low = at + 1 < text.size() && text[at] == '\\' && text[at + 1] == 'u' ? hex4(at + 2) : -1;
              if (low < 0xDC00 || low > 0xDFFF) return fail("a lone surrogate \\u escape");
              at += 6;
              // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
              v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
            } else if (v >= 0xDC00 && v <= 0xDFFF) {
              return fail("a lone surrogate \\u escape");
            }
            ch = static_cast<char32_t>(v);
            break;
          }
          default:
            return fail(std::string("an unknown escape \\") + e);
        }
      } else {
        const int n = utf8_decode(text, at, &ch);
        if (n <= 0) return fail("text that is not valid UTF-8");
        at += static_cast<std::size_t>(n);
      }
      if (!to_cp437) {
        if (ch < 0x80) {
          out += static_cast<char>(ch);
        } else {
          // Names are compared with the database's field names, which are
          // ASCII; any other character makes the name unknown anyway.
          out += '?';
        }
        continue;
      }
      std::string why;
      const int byte = value_byte_of(ch, why);
      if (byte < 0) return fail(why);
      out += static_cast<char>(byte);
    }
  }
  // A number's text as written.
  bool number(std::string& out) {
    const std::size_t from = at;
    if (at < text.size() && text[at] == '-') ++at;
    auto digits = [&] {
      std::size_t d = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      return at > d;
    };
    if (!digits()) return fail("a value that is not a string, a number or null");
    // The comma expression steps over the point first, then asks for at least one digit: 1.5
    // passes, a bare 1. does not.
    if (at < text.size() && text[at] == '.' && (++at, !digits())) return fail("a number without digits after '.'");
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      if (!digits()) return fail("a number without digits in its exponent");
    }
    out = text.substr(from, at - from);
    return true;
  }
  bool object(std::vector<json_member>& members) {
    members.clear();
    blanks();
    if (at >= text.size() || text[at] != '{') return fail("a line that is not a JSON object");
    ++at;
    blanks();
    if (at < text.size() && text[at] == '}') {
      ++at;
    } else {
      for (;;) {
        blanks();
        if (at >= text.size() || text[at] != '"') return fail("a member name that is not a string");
        json_member m;
        if (!string(m.first, false)) return false;
        blanks();
        if (at >= text.size() || text[at] != ':') return fail("no ':' after a member name");
        ++at;
        blanks();
        if (at < text.size() && text[at] == '"') {
          if (!string(m.second, true)) {
            // Set directly, since fail() would keep the message that is already there.
            error = "field \"" + m.first + "\": " + error;
            return false;
          }
        } else if (text.compare(at, 4, "null") == 0) {
          // The value stays empty and number stays false, so null gives the same member as an
          // empty string does.
          at += 4;
        } else if (text.compare(at, 4, "true") == 0 || text.compare(at, 5, "false") == 0 ||
                   (at < text.size() && (text[at] == '[' || text[at] == '{'))) {
          return fail("field \"" + m.first + "\": a value that is not a string, a number or null");
        } else if (!number(m.second)) {
          error = "field \"" + m.first + "\": " + error;
          return false;
        } else {
          m.number = true;
        }
        members.push_back(std::move(m));
        blanks();
        if (at < text.size() && text[at] == ',') {
          // Back at the top another name is required, so a comma right before '}' is refused.
          ++at;
          continue;
        }
        if (at < text.size() && text[at] == '}') {
          ++at;
          break;
        }
        return fail("no ',' or '}' after a member");
      }
    }
    blanks();
    if (at != text.size()) return fail("text after the object (one object per line)");
    return true;
  }
};

}  // namespace

int json_lines_reader::next(std::vector<json_member>& members, std::string& error) {
  std::string text;
  for (;;) {
    text.clear();
    int c = in.get();
    // No byte of a new line was read, so it is not counted yet; hence line + 1 in the message.
    if (c < 0) {
      if (in.error) {
        error = "line " + std::to_string(line + 1) + ": cannot read the input";
        return -1;
      }
      return 0;
    }
    ++line;
    while (c >= 0 && c != '\n') {
      // Tested before the byte is added, so a line of exactly the limit passes, and memory stays
      // bounded on input without line ends.
      if (text.size() >= exchange_record_limit) {
        error = "line " + std::to_string(line) + ": the line is longer than " +
                std::to_string(exchange_record_limit) + " bytes";
        return -1;
      }
      text += static_cast<char>(c);
      c = in.get();
    }
    // A last line without an LF is parsed like the others, but one cut short by a read error is
    // not.
    if (c < 0 && in.error) {
      error = "line " + std::to_string(line) + ": cannot read the input";
      return -1;
    }
    // It has been counted in line already, so later messages keep the input's own numbering.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;  // a blank line
    parser p{text, 0, {}};
    if (!p.object(members)) {
      error = "line " + std::to_string(line) + ": " + p.error;
      return -1;
    }
    return 1;
  }
}
