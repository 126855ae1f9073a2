// stream_decode.h: reading a printer stream by the control sequences of one
// printer type (printer_codes/printer_codes.h): each call takes one token
// off the front of the bytes -- a printable character, CR, LF, FF, one of
// the type's nine control sequences, or something to skip.
//
// Rules, in this order:
//  - The type's sequences are matched first, longest first, so that a
//    one-byte sequence (SI or SO on some types) wins over its meaning as a
//    control byte, and ESC W 1 wins over ESC W.
//  - A sequence that is another one of its row without the last byte (ESC
//    W beside ESC W 1) takes a parameter byte: the row's last byte gives
//    the longer sequence's code, 0 (the NUL that print_string sends after
//    every string) the shorter one's, and any other value is an unknown
//    escape sequence of that length.
//  - Two codes with the same bytes (ESC DC3 is both condensed off and
//    printer reset on the Tandy row) read as printer reset, which turns
//    condensed off too.
//  - Any other ESC is an unknown escape sequence of two bytes (ESC and the
//    command byte after it), skipped and counted, never printed.
//  - NUL is ignored (every string ends with one).  Other control bytes
//    (0x01-0x1F but CR, LF, FF, and 0x7F) are unknown controls, skipped.
//  - Every other byte, 0x20-0x7E and 0x80-0xFF, is a code page 437
//    character.
//  - At the end of the stream, bytes that begin a sequence but stop short
//    of it are one truncated token.
//
// Invariant: a token never takes 0 bytes except to say "more input
// needed", which only happens when at_end is false.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer_codes/printer_codes.h"

enum class token_kind : uint8_t {
  character,
  carriage_return,
  line_feed,
  form_feed,
  code,             // one of the nine sequences: token.code
  nul,
  unknown_escape,
  unknown_control,
  truncated,
};

struct stream_token {
  token_kind kind = token_kind::nul;
  uint8_t byte = 0;  // the character, or the first byte of what was skipped
  printer_code code = printer_reset;
};

// The sequences of one printer type, ready for matching.
struct stream_grammar {
  struct sequence {
    std::string bytes;
    printer_code code;
    // Takes a parameter byte: 0 gives `code`, `parameter_on` gives
    // `parameter_code`.
    bool takes_parameter = false;
    uint8_t parameter_on = 0;
    printer_code parameter_code = printer_reset;
  };
  std::vector<sequence> sequences;  // longest first
  bool starts[256] = {};            // bytes that begin a sequence
};

// The grammar of printer type 0-3 (another number gives type 0's).
stream_grammar stream_grammar_for(int type);

// Decodes the token at the front of `bytes` (not empty).  Returns the
// number of bytes it takes, or 0 when they could be the start of a longer
// sequence and more input may follow (at_end false).
std::size_t stream_next_token(const stream_grammar& g, std::string_view bytes, bool at_end,
                              stream_token& out);

// The longest token that can need more input: a caller keeps at most this
// many bytes back between chunks.
constexpr std::size_t stream_token_max = 8;
