// html_text.cpp: HTML and JavaScript text of stored values (html_text.h).
#include "html_text.h"

#include <array>

#include "platform/cp437.h"

namespace {

// The UTF-8 glyph of every byte, made once.
const std::array<std::string, 256>& glyphs() {
  // The lambda runs on the first call only; later calls return a reference to the same table.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) t[b] = cp437_glyph_utf8(static_cast<uint8_t>(b));
    return t;
  }();
  return table;
}

void append_html_char(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
  }
}

}  // namespace

void append_html(std::string& out, std::string_view cp437) {
  const auto& g = glyphs();
  for (char c : cp437) {
    auto b = static_cast<uint8_t>(c);
    // Only printable ASCII can need a character reference; any other byte, such as 0x82 (é), goes
    // out as its glyph from the table.
    if (b >= 0x20 && b < 0x7F)
      append_html_char(out, c);
    else
      out += g[b];
  }
}

void append_html_utf8(std::string& out, std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t ch;
    int n = utf8_decode(utf8, i, &ch);
    if (n <= 0) {
      // Not UTF-8: the byte as the PC would show it.
      out += glyphs()[static_cast<uint8_t>(utf8[i])];
      // Skipping a single byte lets decoding start again at the very next one, so valid text after
      // a bad byte is kept.
      ++i;
      continue;
    }
    // Unlike append_html, a control character here becomes a space, not a glyph.
    if (ch < 0x20 || ch == 0x7F)
      out += ' ';
    else if (n == 1)
      append_html_char(out, utf8[i]);
    else
      out.append(utf8.substr(i, static_cast<std::size_t>(n)));
    i += static_cast<std::size_t>(n);
  }
}

void append_js_string(std::string& out, std::string_view cp437) {
  const auto& g = glyphs();
  out += '"';
  for (char c : cp437) {
    auto b = static_cast<uint8_t>(c);
    switch (c) {
      // Written as an escape, the quote cannot end the literal early.
      case '"': out += "\\u0022"; break;
      case '\\': out += "\\\\"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (b >= 0x20 && b < 0x7F)
          out += c;
        else
          out += g[b];
    }
  }
  out += '"';
}

// Leading spaces are skipped and reading stops at the first other non-digit: "  12a" gives 12.
unsigned long long leading_number(std::string_view text, bool* has_digits) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  unsigned long long n = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    // The limit keeps n to 18 significant digits, so it cannot overflow; further digits are passed
    // over without changing it.
    if (n < 100000000000000000ULL) n = n * 10 + static_cast<unsigned>(text[i] - '0');
  }
  // This tells a value of "0" from one with no digits, as both return 0.
  if (has_digits) *has_digits = any;
  return n;
}
