// digest.h: the CRC32 and SHA-1 of a byte stream, the two figures by which
// the lists of known dumps (DAT files) name an image's bytes.
//
// Bytes are fed in pieces of any size (add), so an image file is hashed as
// it is read and never held whole.  The CRC32 is zlib's (the one of ZIP
// and of DAT files); the SHA-1 is nettle's.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nettle/sha1.h>

struct image_digest {
  uint64_t size = 0;
  uint32_t crc32 = 0;
  std::array<uint8_t, 20> sha1{};
};

struct digest_state {
  uint64_t size = 0;
  uint32_t crc = 0;
  sha1_ctx sha;
  digest_state();

  void add(const void* data, std::size_t n);
  // The figures of everything added; the state is spent.
  image_digest finish();
};

// The digest of a whole buffer.
image_digest digest_of(const void* data, std::size_t n);
// SHA-1 as 40 lower-case hex digits.
std::string sha1_hex(const std::array<uint8_t, 20>& sha1);
