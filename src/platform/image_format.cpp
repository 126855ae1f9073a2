// image_format.cpp: telling diskette image formats apart by their
// signatures, and the image file names.
#include "platform/image_format.h"

#include <cctype>
#include <cstring>

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 0x7F can be.
std::string lower(const std::string& s) {
  std::string l = s;
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

// Strictly longer than the suffix, so a bare ".imd" (4 characters against 4) does not match; the
// size test also keeps the subtraction from wrapping.
bool ends_with(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// The size is tested first, so a file shorter than the signature fails without memcmp reading past
// head.
bool starts_with(const uint8_t* head, std::size_t size, const char* signature, std::size_t n) {
  return size >= n && std::memcmp(head, signature, n) == 0;
}

struct signature {
  const char* bytes;
  // Stored rather than measured with strlen, because a signature may hold a zero byte: "QRST\0"
  // counts 5, where strlen would give 4.
  std::size_t length;
  image_format format;
};

// The longest signatures first where one begins another.
const signature signatures[] = {
    {"IMD ", 4, image_format::imd},
    {"TD", 2, image_format::teledisk},
    {"td", 2, image_format::teledisk},
    {"CQ\x14", 3, image_format::copyqm},
    {"ACT Apricot disk image\x1a\x04", 24, image_format::apridisk},
    {"MV - CPC", 8, image_format::cpc_dsk},
    {"EXTENDED CPC DSK", 16, image_format::cpc_edsk},
    {"LBS\x01", 4, image_format::ldbs},
    {"QRST\0", 5, image_format::qrst},
    {"<CPM_Disk>", 10, image_format::ydsk},
};

struct claim {
  // Must be in lower case, since it is compared with a lowered name.
  const char* suffix;
  image_format format;
};

const claim claims[] = {
    {".imd", image_format::imd},
    {".td0", image_format::teledisk},
    {".cqm", image_format::copyqm},
    {".cfi", image_format::cfi},
};

}  // namespace

image_format image_format_detect(const uint8_t* head, std::size_t size, const std::string& name) {
  if (size > image_format_head_bytes) size = image_format_head_bytes;
  for (const signature& s : signatures)
    if (starts_with(head, size, s.bytes, s.length)) return s.format;
  // Of the name's claims only CFI counts here: "a.imd" without the IMD signature falls through to
  // raw.
  if (image_format_claimed(name) == image_format::cfi) return image_format::cfi;
  return image_format::raw;
}

// Raw doubles as "no claim"; "GAME.TD0" is lowered to "game.td0" and gives teledisk.
image_format image_format_claimed(const std::string& name) {
  std::string l = lower(name);
  for (const claim& c : claims)
    if (ends_with(l, c.suffix)) return c.format;
  return image_format::raw;
}

const char* image_format_name(image_format format) {
  switch (format) {
    case image_format::raw: return "raw";
    case image_format::imd: return "ImageDisk";
    case image_format::teledisk: return "TeleDisk";
    case image_format::copyqm: return "CopyQM";
    case image_format::cfi: return "CFI";
    case image_format::apridisk: return "ApriDisk";
    case image_format::cpc_dsk: return "CPC DSK";
    case image_format::cpc_edsk: return "extended CPC DSK";
    case image_format::ldbs: return "LDBS";
    case image_format::qrst: return "QRST";
    case image_format::ydsk: return "YAZE";
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return "raw";
}

// Callers must allow for null, which raw and any value outside the enumerators give.
const char* image_format_driver(image_format format) {
  switch (format) {
    case image_format::raw: return nullptr;
    case image_format::imd: return "imd";
    case image_format::teledisk: return "tele";
    case image_format::copyqm: return "copyqm";
    case image_format::cfi: return "cfi";
    case image_format::apridisk: return "apridisk";
    case image_format::cpc_dsk: return "dsk";
    case image_format::cpc_edsk: return "edsk";
    case image_format::ldbs: return "ldbs";
    case image_format::qrst: return "qrst";
    case image_format::ydsk: return "ydsk";
  }
  return nullptr;
}

bool image_file_name(const std::string& name) {
  std::string l = lower(name);
  static const char* const suffixes[] = {".img", ".ima", ".vfd", ".dsk", ".flp"};
  for (const char* suffix : suffixes)
    if (ends_with(l, suffix)) return true;
  // Container extensions come from the claims table, so an entry added there is accepted here too.
  return image_format_claimed(name) != image_format::raw;
}
