// archive_image.h: diskette images inside archive files (.zip, .7z, .tar
// and its compressed forms, and a single compressed image such as
// DISK1.IMG.gz), read with libarchive.
//
// Invariants:
// - Nothing is ever extracted to a file.  A member is decompressed into
//   memory only, and its name inside the archive is a name to show and
//   nothing more, so a member called "../../x" reaches nothing on the host.
// - No member larger than the largest diskette image (archive_image_limit)
//   is ever held: a member whose header says so is refused before any of it
//   is decompressed, and one whose header says nothing (or lies) is
//   refused as soon as its data runs past the limit.  Listing never
//   decompresses an oversized member either: outside a zip (where members
//   are skipped by seeking) the listing ends at one, and a single
//   compressed stream is not read through at all.
// - A file libarchive cannot read as an archive, or one that holds no
//   images, is reported, never a crash: results are fat_device + the INT
//   24h code of an unreadable diskette (7 "Unknown media type" for what is
//   no archive or no diskette image, 4 "Data error" for damaged data).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image_format.h"

// The 2.88 MB diskette: the largest image a member may hold.
constexpr uint64_t archive_image_limit = 2949120;

// Whether a host file's name says it is an archive (.zip, .7z, .tar, .tgz,
// .tar.gz, .tar.bz2, .tbz2, .tar.xz, .txz, .tar.zst, .gz, .bz2, .xz, .zst);
// ignores case.  (image_file_name, for the images themselves, is in
// platform/image_format.h.)
bool archive_file_name(const std::string& name);

// One image inside an archive.
struct archive_member {
  std::string name;       // the member's path inside the archive, as stored
  uint64_t position = 0;  // its place among all the archive's entries (0 first)
};

// The images an archive holds, in the archive's order: its regular-file
// members with an image file name, or the one stream of a compressed single
// file.  problems gets one line per image left out (too large, named
// twice; in an archive other than a zip, a member too large also ends the
// listing); skipped one line per member that is a link, a FIFO, a device
// or a socket, whatever its name ("x.img: a symbolic link to y.img, not a
// diskette image; left out").  0, or a device code with why in `why`: a
// file of no format Korvel reads is "Unknown media type"; one whose format
// is known but whose data or headers are cut short or broken (a truncated
// 7z) is "damaged archive", a data error.
int archive_list(const std::string& path, std::vector<archive_member>& images,
                 std::vector<std::string>& problems, std::vector<std::string>& skipped,
                 std::string& why);

// Decompresses one member into memory.  0, or a device code with why in
// `why`.  Reading the members of one archive in their order reads the
// archive once: the reader stays open at the member after the last one read.
int archive_read_member(const std::string& path, const archive_member& member,
                        std::shared_ptr<const std::vector<uint8_t>>& image, std::string& why);

// Lets go of the open reader (tests, and the end of a run).
void archive_close_reader();
