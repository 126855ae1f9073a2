// Code page 437: the table, the round trip, and what happens to bytes that
// are not UTF-8 and characters that have no CP437 form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/cp437.h"

namespace {

TEST(Cp437, EveryCodeRoundTrips) {
  std::string all;
  for (int code = 0; code < 256; ++code) all += char(code);
  const std::string utf8 = cp437_to_utf8(all);
  std::string back = cp437_from_utf8(utf8);
  // 0x00 is shown as a blank, so it comes back as one; everything else is
  // itself.
  ASSERT_EQ(back.size(), 256u);
  EXPECT_EQ(back[0], ' ');
  back[0] = '\0';
  EXPECT_EQ(back, all);
  // The glyphs of 0x01-0xFF are all different.
  std::set<char32_t> glyphs;
  for (int code = 1; code < 256; ++code) glyphs.insert(cp437_to_unicode(uint8_t(code)));
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437, KnownGlyphs) {
  const struct {
    uint8_t code;
    char32_t ch;
  } cases[] = {{0x00, U' '},     {0x01, U'☺'},     {0x07, U'•'},      {0x1F, U'▼'},
               {0x7F, U'⌂'},     {0x80, U'Ç'},     {0x9E, U'₧'},      {0xB0, U'░'},
               {0xC4, U'─'},     {0xCD, U'═'},     {0xDB, U'█'},      {0xE1, U'ß'},
               {0xE6, U'\u00B5'}, {0xEA, U'\u03A9'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'},
               {0xFF, U'\u00A0'}};
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.code), c.ch) << int(c.code);
    if (c.code != 0) {
      EXPECT_EQ(cp437_from_unicode(c.ch), c.code) << int(c.code);
    }
  }
  EXPECT_EQ(cp437_from_unicode(U'\u03B2'), 0xE1);  // Greek beta shown as sharp s
  EXPECT_EQ(cp437_from_unicode(U'€'), -1);
  EXPECT_EQ(cp437_from_unicode(U'\n'), '\n');      // ASCII is itself
}

TEST(Cp437, ProgramTextsAndStrayBytes) {
  EXPECT_EQ(cp437_from_utf8("░╞═╡░"), "\xB0\xC6\xCD\xB5\xB0");
  // No CP437 form: '?'.  Emoji too (four bytes, one character).
  EXPECT_EQ(cp437_from_utf8("a€b😀c"), "a?b?c");
  // Bytes that are not UTF-8 pass through: a lone CP437 byte, a truncated
  // sequence, an overlong form, a surrogate, a continuation byte.
  const struct {
    std::string in, out;
  } cases[] = {
      {"DISK\x82.TXT", "DISK\x82.TXT"},
      {"\xE2\x95", "\xE2\x95"},
      {"\xC0\xAF", "\xC0\xAF"},
      {"\xED\xA0\x80", "\xED\xA0\x80"},
      {"\x80x", "\x80x"},
      {"\xE2\x95" "A", "\xE2\x95" "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_from_utf8(c.in), c.out) << testing::PrintToString(c.in);
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "╔═╗");
}

}  // namespace
