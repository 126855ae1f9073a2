// html_text.h: stored values as text of the web catalogue: HTML text and
// attribute values, and JavaScript string literals for the search index.
//
// A stored value is code page 437 bytes.  Every byte becomes the character
// the PC shows for it (platform/cp437.h): letters above 127 as their
// Unicode forms, the control bytes 1-31 and 127 as their glyphs (the
// smiley of 1, the house of 127), so no value ever puts a raw control
// character, tab or line end into a page.  Then the characters that mean
// something to HTML (& < > " ') are written as character references, and
// in a JavaScript literal the quote, the backslash and < > & as \uXXXX
// escapes, so that a name holding "<script>" is shown and never run, in
// a page or in the index.
#pragma once
#include <string>
#include <string_view>

// The value as HTML text (also fit for a quoted attribute value).
void append_html(std::string& out, std::string_view cp437);
// UTF-8 text given by the user (the site's title) as HTML text.
void append_html_utf8(std::string& out, std::string_view utf8);
// The value as a JavaScript string literal, quotes included.
void append_js_string(std::string& out, std::string_view cp437);
// The leading decimal digits of a value as a number (0 when none): disk
// and tray numbers and byte counts are kept as text.
unsigned long long leading_number(std::string_view text, bool* has_digits = nullptr);
