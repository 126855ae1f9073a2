// digest.cpp: CRC32 (zlib) and SHA-1 of a byte stream (digest.h).
#include "dumps/digest.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void sha1_block(uint32_t h[5], const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

}  // namespace

void digest_state::add(const void* data, std::size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size += n;
  // zlib's crc32 takes a uInt length: large pieces go in parts.
  for (std::size_t at = 0; at < n;) {
    const std::size_t part = std::min<std::size_t>(n - at, 1u << 30);
    crc = static_cast<uint32_t>(::crc32(crc, p + at, static_cast<uInt>(part)));
    at += part;
  }
  while (n > 0) {
    if (held == 0 && n >= 64) {
      sha1_block(h, p);
      p += 64;
      n -= 64;
      continue;
    }
    const std::size_t take = std::min<std::size_t>(64 - held, n);
    std::memcpy(block + held, p, take);
    held += take;
    p += take;
    n -= take;
    if (held == 64) {
      sha1_block(h, block);
      held = 0;
    }
  }
}

image_digest digest_state::finish() {
  image_digest d;
  d.size = size;
  d.crc32 = crc;
  const uint64_t bits = size * 8;
  block[held++] = 0x80;
  if (held > 56) {
    std::memset(block + held, 0, 64 - held);
    sha1_block(h, block);
    held = 0;
  }
  std::memset(block + held, 0, 56 - held);
  for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  sha1_block(h, block);
  held = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) d.sha1[static_cast<std::size_t>(4 * i + j)] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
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
