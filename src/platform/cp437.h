// Code page 437: the one place where the program's texts (written in the
// source in UTF-8) become screen cells, and cells become terminal output.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character shown for a code page 437 byte (0x00 is a blank,
// 0x01-0x1F and 0x7F their glyphs, 0xFF a no-break space).
char32_t cp437_to_unicode(uint8_t code);
// The byte for a Unicode character, or -1 when code page 437 has none.
int cp437_from_unicode(char32_t ch);
// UTF-8 text to code page 437 bytes.  A byte that is not part of a valid
// UTF-8 sequence is kept as it is (it is already a code page 437 byte, for
// example from a diskette's directory); a character with no code page 437
// form becomes '?'.
std::string cp437_from_utf8(std::string_view text);
// Code page 437 bytes to UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

// One UTF-8 character at text[pos]: its length (1-4) with *ch set; 0 when
// the byte there does not start a valid sequence; minus the number of bytes
// present when a valid sequence is cut off by the end of text.
int utf8_decode(std::string_view text, std::size_t pos, char32_t* ch);
// Appends the UTF-8 form of one Unicode character to out.
void utf8_append(std::string& out, char32_t ch);
// The UTF-8 form of the glyph of one code page 437 byte.
std::string cp437_glyph_utf8(uint8_t code);
