// The terminal input decoder: bytes read from the terminal to BIOS key
// words.  A pure function of the bytes and the time since the previous
// bytes arrived, with a little state for what is still unfinished (an
// escape sequence or a UTF-8 character cut by a read, a bracketed paste).
//
// A lone Esc and the start of an escape sequence are told apart by time:
// bytes that follow an ESC within key_escape_timeout_ms belong to it (an
// Alt-key or a sequence split across reads); an ESC with nothing after it
// for that long is the Esc key.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int key_escape_timeout_ms = 25;

struct key_decoder {
  std::string pending;  // bytes of an unfinished sequence or character
  bool paste = false;   // inside a bracketed paste
};

// Decodes bytes that arrived elapsed_ms after the previous bytes, appending
// the keys to keys.  Call it with no bytes when the time-out may have passed
// (key_decoder_waiting) to have a lone Esc delivered.
void key_decode(key_decoder& decoder, std::string_view bytes, int elapsed_ms,
                std::vector<uint16_t>& keys);
// True when bytes are held back waiting for the rest of a sequence.
bool key_decoder_waiting(const key_decoder& decoder);
