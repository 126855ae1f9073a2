// Code page 437 and Unicode.
//
// The screen is made of code page 437 cells, as the PC's video memory was,
// while the program's texts are written in the source in UTF-8 and the
// terminal speaks UTF-8.  This file is the one translation between the two:
// a 256-entry table from CP437 bytes to the characters the PC's character
// generator drew for them (including the glyphs of the control codes), a
// reverse lookup, and the two string conversions built on them.
//
// Bytes that are not part of valid UTF-8 are kept as they are when text is
// converted to CP437: they are taken to be CP437 already (a file name read
// from a diskette, a field read back from the catalogue).
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// What the PC shows for each byte.  0x00 is drawn blank; 0xFF is the
// no-break space.
constexpr char32_t cp437_table[256] = {
    U' ',    U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►',   U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ',    U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0',    U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@',    U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P',    U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',    U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p',    U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç',   U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É',   U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á',   U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░',   U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└',   U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨',   U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α',   U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',   U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// Characters that are not in the table but have an obvious CP437 form
// (the Greek letters the PC's glyphs were used for, and the like).
constexpr std::pair<char32_t, uint8_t> aliases[] = {
    {U'\u03B2', 0xE1},  // Greek small beta as sharp s
    {U'\u03BC', 0xE6},  // Greek small mu as micro sign
    {U'\u2126', 0xEA},  // ohm sign as Omega
    {U'\u2208', 0xEE},  // element of as epsilon
    {U'\u03D5', 0xED},  // phi symbol
    {U'\u2205', 0xED},  // empty set
    {U'\u22C5', 0xF9},  // dot operator
    {U'\u2211', 0xE4},  // n-ary sum as Sigma
    {U'\u03A0', 0xE3},  // Greek capital Pi as pi
    {U'\u25AA', 0xFE},  // small black square
};

struct reverse_table {
  std::array<std::pair<char32_t, uint8_t>, 128 + 33 + std::size(aliases)> entries{};
  reverse_table() {
    std::size_t n = 0;
    for (int code = 0x80; code <= 0xFF; ++code) entries[n++] = {cp437_table[code], uint8_t(code)};
    for (int code = 0x01; code <= 0x1F; ++code) entries[n++] = {cp437_table[code], uint8_t(code)};
    entries[n++] = {cp437_table[0x7F], 0x7F};
    for (auto& a : aliases) entries[n++] = a;
    std::sort(entries.begin(), entries.begin() + n);
  }
};

const reverse_table& reverse() {
  static const reverse_table table;
  return table;
}

}  // namespace

void utf8_append(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | (ch >> 6));
    out += char(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += char(0xE0 | (ch >> 12));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xF0 | (ch >> 18));
    out += char(0x80 | ((ch >> 12) & 0x3F));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
}

char32_t cp437_to_unicode(uint8_t code) { return cp437_table[code]; }

int cp437_from_unicode(char32_t ch) {
  // ASCII, control codes included, is itself.
  if (ch < 0x80) return int(ch);
  const auto& t = reverse().entries;
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, uint8_t>{ch, 0});
  if (it != t.end() && it->first == ch) return it->second;
  return -1;
}

int utf8_decode(std::string_view text, std::size_t pos, char32_t* ch) {
  const auto byte = [&](std::size_t i) { return uint8_t(text[i]); };
  const uint8_t lead = byte(pos);
  if (lead < 0x80) {
    *ch = lead;
    return 1;
  }
  int length;
  char32_t value;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  const std::size_t present = std::min<std::size_t>(length, text.size() - pos);
  for (std::size_t i = 1; i < present; ++i) {
    const uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    // The second byte also rules out overlong forms, surrogates and
    // values above U+10FFFF, so a cut-off sequence is known to be valid.
    if (i == 1 && ((lead == 0xE0 && b < 0xA0) || (lead == 0xED && b > 0x9F) ||
                   (lead == 0xF0 && b < 0x90) || (lead == 0xF4 && b > 0x8F)))
      return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (present < std::size_t(length)) return -int(present);
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *ch = value;
  return length;
}

std::string cp437_from_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t ch;
    const int n = utf8_decode(text, pos, &ch);
    if (n <= 0) {  // not UTF-8: already a CP437 byte
      out += text[pos++];
      continue;
    }
    const int code = cp437_from_unicode(ch);
    out += code < 0 ? '?' : char(code);
    pos += n;
  }
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) utf8_append(out, cp437_table[uint8_t(c)]);
  return out;
}

std::string cp437_glyph_utf8(uint8_t code) {
  std::string out;
  utf8_append(out, cp437_table[code]);
  return out;
}
