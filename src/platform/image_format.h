// image_format.h: what kind of diskette image a file holds, told from its
// first bytes, and the file names that stand for diskette images.
//
// This is the one place where image formats are recognised.  A file that
// starts with the signature of a sector-level container (ImageDisk "IMD ",
// TeleDisk "TD" or "td", CopyQM "CQ\x14", ApriDisk, CPC DSK/EDSK, LDBS,
// QRST, YAZE) is that container, whatever its name; the name decides only
// for CFI, which has no signature.  Everything else is a raw sector image,
// for the FAT reader to judge.  Containers are read through libdsk
// (platform/disk_container.h).
//
// Invariants:
// - Detection never reads more than image_format_head_bytes of the file.
// - The name only ever adds CFI, and only where no signature was found.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum class image_format {
  raw,        // plain sectors in logical order (the FAT reader's own)
  imd,        // ImageDisk
  teledisk,   // TeleDisk, normal or "advanced" (LZH) compression
  copyqm,     // CopyQM
  cfi,        // CFI (FDCOPY's compressed floppy image): by name only
  apridisk,   // ApriDisk
  cpc_dsk,    // CPCEMU DSK
  cpc_edsk,   // extended CPCEMU DSK
  ldbs,       // LibDsk block store
  qrst,       // Compaq QRST
  ydsk,       // YAZE ydsk
};

// How many bytes of a file detection looks at.
constexpr std::size_t image_format_head_bytes = 64;

// The format of a file from its first bytes (head, up to
// image_format_head_bytes of them) and its name (only for CFI).
image_format image_format_detect(const uint8_t* head, std::size_t size, const std::string& name);

// The format a file name claims by its extension (.imd, .td0, .cqm, .cfi),
// or raw when it claims none of them: for messages about a file whose
// content is not what its name says.
image_format image_format_claimed(const std::string& name);

// How messages name a format: "ImageDisk", "TeleDisk", "raw" ...
const char* image_format_name(image_format format);
// The libdsk driver that reads it ("imd", "tele" ...); null for raw.
const char* image_format_driver(image_format format);

// Whether a host file's name says it is a diskette image: a raw image
// (.img, .ima, .vfd, .dsk, .flp) or a container (.imd, .td0, .cqm, .cfi).
// Ignores case.
bool image_file_name(const std::string& name);
