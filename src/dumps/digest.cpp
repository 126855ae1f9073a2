// digest.cpp: CRC32 (zlib) and SHA-1 of a byte stream (digest.h).
#include "dumps/digest.h"

#include <zlib.h>

#include <algorithm>

digest_state::digest_state() { sha1_init(&sha); }

void digest_state::add(const void* data, std::size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size += n;
  // zlib's crc32 takes a uInt length: large pieces go in parts.
  for (std::size_t at = 0; at < n;) {
    const std::size_t part = std::min<std::size_t>(n - at, 1u << 30);
    crc = static_cast<uint32_t>(::crc32(crc, p + at, static_cast<uInt>(part)));
    at += part;
  }
  sha1_update(&sha, n, p);
}

image_digest digest_state::finish() {
  image_digest d;
  d.size = size;
  d.crc32 = crc;
  sha1_digest(&sha, d.sha1.size(), d.sha1.data());
  return d;
}

image_digest digest_of(const void* data, std::size_t n) {
  digest_state s;
  s.add(data, n);
  return s.finish();
}

std::string sha1_hex(const std::array<uint8_t, 20>& sha1) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : sha1) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
