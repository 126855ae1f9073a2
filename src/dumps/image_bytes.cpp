// image_bytes.cpp: the digest of a collection's image (image_bytes.h).
#include "dumps/image_bytes.h"

#include <memory>
#include <vector>

#include "platform/archive_image.h"
#include "platform/host_files.h"

// Hashes an image either from its unpacked archive member in one go or from its host file piece by
// piece; both ways use digest_state, so equal bytes give equal figures, and out is set only on
// success.
bool image_digest_of(const changer_image& image, image_digest& out, std::string& why) {
  if (image.in_archive) {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    if (archive_read_member(image.path, image.member, bytes, why) != 0 || !bytes) {
      // Also reached when the call reports success but leaves no buffer; a reason already in why
      // is kept.
      if (why.empty()) why = "it cannot be read from its archive";
      return false;
    }
    out = digest_of(bytes->data(), bytes->size());
    return true;
  }
  host_input in;
  unsigned long long size = 0;
  if (!host_input_open_file(in, image.path, size, why)) return false;
  digest_state state;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    long n = host_read(in, buffer.data(), buffer.size());
    if (n < 0) {
      why = "cannot read it: " + host_error_text(in.error);
      return false;
    }
    if (n == 0) break;
    // Only the n bytes just read count: 100,000 bytes may arrive as 65,536 and then 34,464,
    // leaving old data in the buffer's tail.
    state.add(buffer.data(), static_cast<std::size_t>(n));
  }
  out = state.finish();
  return true;
}
