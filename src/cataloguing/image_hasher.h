// image_hasher.h: the hashing of one diskette's image and of its files on
// a thread of its own, while the cataloguing pass stores the records.
//
// The pass hands over the image's bytes (held in memory, never changed
// again) and a volume mounted on them, then the files one by one as it
// stores their records; the thread takes the image's SHA-256 and CRC-32
// (when asked) and each file's SHA-256, in the order given.  finish waits
// for the last one and gives the results.
//
// Invariants: the thread reads only the bytes and the volume it was given,
// which nothing else touches until finish; a file that cannot be read
// whole, or whose size is not the one its record gives, is left out, never
// given a hash of part of it; the files come back in the order they were
// added.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/images.h"
#include "platform/fat.h"
#include "platform/image_digest.h"

struct image_hasher;

// Starts the thread on `bytes`, with `volume` mounted on them; with
// `digest_image` the image's own digest is taken first.
std::unique_ptr<image_hasher, void (*)(image_hasher*)> hasher_start(image_bytes bytes,
                                                                    std::unique_ptr<fat_volume> volume,
                                                                    bool digest_image);
// One more file to hash: its name as its record gives it, its path's
// parts inside the volume, the size its record gives.
void hasher_add_file(image_hasher& h, const std::string& name, std::vector<std::string> parts, uint64_t size);

struct hasher_results {
  bool image_digested = false;  // size, sha256 and crc32 of `image` are set
  image_identity image;
  std::vector<image_file> files;
};
// Waits for the thread and gives what it hashed.
hasher_results hasher_finish(image_hasher& h);
