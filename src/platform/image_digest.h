// image_digest.h: what identifies a diskette image by its bytes -- its
// size, SHA-256 (nettle) and CRC-32 (zlib) -- and which image is in a
// drive right now, as the host names it.
//
// Invariants:
// - Only a regular file is ever read for a digest (host_input_open_file):
//   a FIFO, a device or a directory is refused with a reason, never
//   blocked on or read.
// - A digest covers every byte of the image, read in chunks; nothing of
//   it is written anywhere.
// - Hashes are lower-case hexadecimal: 64 digits of SHA-256, 8 of CRC-32.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nettle/sha2.h>

// A digest computed piece by piece.
struct digest_stream {
  sha256_ctx sha;
  uint32_t crc = 0;
  uint64_t size = 0;
  digest_stream();
  void add(const void* bytes, std::size_t count);
  // The SHA-256 of what was added, as hex; the stream must not be added to
  // afterwards.
  std::string sha256_hex();
  std::string crc32_hex() const;
};

// The identity of one image.
struct image_identity {
  std::string path;    // absolute host path of the image file (or of its archive)
  std::string member;  // the member inside the archive; "" for a plain image file
  uint64_t size = 0;
  std::string sha256;  // 64 hex digits
  std::string crc32;   // 8 hex digits
};

// What is at a host path, for messages and for refusing what is no image
// file: "" for a regular file, else why not ("does not exist", "is a FIFO",
// "is a device", "is a directory", or the host's reason).
std::string host_file_problem(const std::string& path);

// The digest of a regular host file.  True, or false with why.
bool file_digest(const std::string& path, image_identity& out, std::string& why);
// The digest of bytes held in memory (an image out of an archive).
void bytes_digest(const std::vector<uint8_t>& bytes, image_identity& out);

// The image in a drive (0 = A): 1 with its identity, 0 when the drive holds
// no image file (a host directory, a block device, nothing), -1 when it
// should but cannot be read (why says why).  With keep, an image of at
// most a diskette's size (archive_image_limit) is also given back as the
// bytes its digest was taken of (the changer's own for an archive member),
// for reading its files without going back to the host; a larger one
// leaves keep empty.
// With keep and not `digest`, a diskette-sized image's hashes may be left
// empty (its size set) for the caller to take from the bytes.
using image_bytes = std::shared_ptr<const std::vector<uint8_t>>;
int drive_image_identity(int drive, image_identity& out, std::string& why, image_bytes* keep = nullptr,
                         bool digest = true);

// Reading ahead, for a run over many images: the diskette-sized image
// file at path is read and digested on a second thread while the caller
// works on the one before; drive_image_identity (with keep) then takes
// the result for that file, when the file's inode, size and change times
// are still those it was opened with, and reads it again otherwise.  Three
// images at most (the one about to be taken, the two after it): a fourth
// call waits for the oldest and drops it.  What a thread reads is the
// same as a read then would give, and nothing else is shared with it.
void image_digest_ahead(const std::string& path);
// Waits for the image being read ahead, and drops it (at the end of a run).
void image_digest_ahead_stop();
// Waits until the images being read ahead are read (kept for taking).
void image_digest_ahead_settle();

// The changer image for an image at path (and member, inside an archive):
// true, or false with why (no regular file there, the member gone).
struct changer_image;
bool image_locate(const std::string& path, const std::string& member, changer_image& out,
                  std::string& why);

// The identity an image at path (and member) has now: true with it, false
// with why (gone, no regular file, unreadable, the member gone).
bool image_identity_now(const std::string& path, const std::string& member, image_identity& out,
                        std::string& why);
