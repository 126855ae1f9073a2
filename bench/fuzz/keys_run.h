// One run of the key decoder fuzz harness (fuzz_keys.cpp), shared with the
// test that replays the inputs it once failed on (tests/terminal/).
//
// The input is cut into reads, each with the time since the one before,
// and decoded as the key wait does: pairs of a control byte and data, the
// control byte's low 5 bits the read's length (0-31 bytes of data follow),
// its top 3 bits the elapsed time (0, 5, 24, 25, 26, 100, 999 or 1000 ms).
// What is held back must stay bounded (one unfinished sequence or
// character and the last read), and after two calls following a second of
// silence nothing may be held back.  keys_run returns "" or what went
// wrong.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keydecode.h"

inline std::string keys_run(const uint8_t* data, size_t size) {
  static const int times[8] = {0, 5, 24, 25, 26, 100, 999, 1000};
  key_decoder d;
  std::vector<uint16_t> keys;
  size_t at = 0;
  while (at < size) {
    uint8_t control = data[at++];
    size_t n = control & 31;
    if (n > size - at) n = size - at;
    key_decode(d, std::string_view(reinterpret_cast<const char*>(data + at), n), times[control >> 5], keys);
    at += n;
    if (d.pending.size() > 4096 + 32) return "the decoder holds back " + std::to_string(d.pending.size()) + " bytes";
  }
  key_decode(d, {}, 1000, keys);
  key_decode(d, {}, 1000, keys);
  if (key_decoder_waiting(d)) return "bytes still held back after a second of silence";
  return "";
}
