// disk_container.h: the sectors of a sector-level container image
// (ImageDisk, TeleDisk, CopyQM, CFI, ApriDisk, CPC DSK/EDSK, LDBS, QRST,
// YAZE), read through libdsk into a raw image in logical order
// (cylinder, then head, then sector), as the FAT reader reads a raw image.
//
// Invariants:
// - libdsk is never given a path of the user's: it reads a private copy
//   of the file's bytes (a memory file named through /proc/self/fd, or,
//   where there is none, a file from mkstemp removed right after libdsk
//   opened it), so it cannot write to an image, and no name from an
//   archive or a list ever reaches it.  The driver is always named (no
//   guessing by file name, so none of libdsk's device or remote drivers
//   can be reached).
// - libdsk's progress reports are switched off, and what it writes to
//   standard error while it reads is captured and becomes part of the
//   reason, so it never lands on the full-screen terminal.
// - libdsk runs in a child process that sends the sectors back through a
//   pipe; a child that crashes or runs past its alarm refuses the file.
// - A file over container_file_limit is refused before it is read; a
//   geometry over the largest diskette is refused before any sector is.
// - A sector libdsk cannot read (the container marks it bad or missing, or
//   it is cut off) is flagged in `bad`; the FAT reader makes it a data
//   error when a read touches it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fat.h"
#include "platform/image_format.h"

// No container file larger than this is read (a 2.88 MB diskette in the
// least compact of the formats is well under it).
constexpr uint64_t container_file_limit = 8u << 20;

struct container_image {
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // every sector, in logical order
  std::shared_ptr<const fat_bad_sectors> bad;         // null when every sector was read
  uint32_t cylinders = 0, heads = 0, sectors = 0, sector_size = 0;
};

// Reads the container held in data (the whole file) as the given format
// (not raw).  0, or fat_device + an INT 24h code with the reason in why:
// 2 "Drive not ready" for a file libdsk cannot read as that format
// (empty, too large, cut short, damaged, a feature it does not support),
// 7 "Unknown media type" for a geometry the FAT reader cannot use.  A size
// over container_file_limit is refused without looking at data (which may
// then be null).
int container_read(const uint8_t* data, std::size_t size, image_format format, container_image& out,
                   std::string& why);

// Whether libdsk reads in a child process (the default, so that a crash or
// a hang of libdsk on a damaged file is a refusal of the file) or in this
// one (a fuzz harness looking for those crashes).
void container_isolate(bool on);

// Whether libdsk's standard-error messages are captured (the default) or
// left to go to standard error; a fuzz harness keeps them, so that a
// sanitizer's report from inside libdsk is seen.
void container_capture_messages(bool capture);
