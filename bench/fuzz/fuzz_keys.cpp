// libFuzzer harness over the terminal input decoder: the input is cut into
// reads, each with the time since the one before, and decoded as the key
// wait would; a last call after a long silence must deliver everything
// still held back.
//
// Input: pairs of a control byte and data.  The control byte's low 5 bits
// are the read's length (0-31 bytes of data follow), its top 3 bits pick
// the elapsed time (0, 5, 24, 25, 26, 100, 999 or 1000 ms).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    // What is held back is at most one unfinished sequence or character
    // plus the bytes of the last read.
    if (d.pending.size() > 4096 + 32) std::abort();
  }
  // A second of silence ends a paste whose end marker never came; then
  // nothing may stay held back.
  key_decode(d, {}, 1000, keys);
  key_decode(d, {}, 1000, keys);
  if (key_decoder_waiting(d)) std::abort();
  return 0;
}
