// drive_image.h: mounting the diskette image behind a drive, whatever its
// format: a raw image is mounted as it is by the FAT reader; a container
// (ImageDisk, TeleDisk, CopyQM, CFI ...; platform/image_format.h) is read
// through libdsk (platform/disk_container.h) into memory and mounted from
// there, with its bad sectors.
//
// Invariants:
// - What a file is, is decided by its content at each mount (replacing the
//   file is changing the diskette), the name only where the content cannot
//   tell (platform/image_format.h).
// - A container is read once per diskette: the result (the sectors, or why
//   they cannot be read) is remembered for the same file (device, inode,
//   size, modification and change time, the change time at least two
//   seconds old, as the FAT reader's memo), or the same bytes in memory.
//   At most two results are kept.
// - Why an image cannot be read goes to standard error once per image and
//   reason (platform/notes.h), naming the image; image_problem hands it to
//   a caller that reports it itself instead.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fat.h"

// An image source: a host file or block device at path, or (memory set)
// an image taken out of an archive.  name is how messages call it.
struct image_source {
  std::string path;
  std::shared_ptr<const std::vector<uint8_t>> memory;
  std::string name;
};

// Mounts the FAT volume of the image.  0, or what fat_mount returns, or a
// container's refusal (fat_device + 2 or 7) or data error (+ 4).
int image_mount(const image_source& source, fat_volume& volume);

// Why the image cannot be read when that is known before any of its files
// is (a container libdsk cannot read, a geometry the FAT reader cannot
// use), or "" (a raw image, or a container that reads).  The reason is
// then not noted on standard error by a later mount.
std::string image_problem(const image_source& source);

// How --help describes a container at path ("ImageDisk diskette image"),
// or "" for a raw image or a file that cannot be read.
std::string image_describe(const std::string& path);

// How many containers have been read through libdsk so far (the rest came
// from the remembered results); for tests and benchmarks.
uint64_t image_container_reads();
