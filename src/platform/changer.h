// changer.h: an image changer for a diskette drive, and the expansion of
// image paths (image files, folders, list files and archives) into the
// sequence of diskettes it holds.
//
// A drive with a changer holds one image of its sequence at a time, or
// none after the last (then it is an empty drive: "Drive not ready").  The
// first image is in the drive when the changer is loaded.  The cataloguing
// form calls changer_prompt where it asks for a diskette: the image in the
// drive stays until the program has taken it (changer_taken, once the user
// has answered the prompt with Enter), and the prompt after that puts the
// next one in.  A Retry after "Drive not ready" also moves on to the next
// image (an image file that has gone away is passed over).
//
// Invariants:
// - An image file is opened afresh at every access, as a --drive image is;
//   an image inside an archive is decompressed into memory when it is put
//   in the drive and let go when the next one comes, so at most one is held
//   at a time and nothing of it is ever written anywhere.
// - Each image of the sequence is a distinct diskette: a file (or archive
//   member) named twice is read once, with a note.
// - Changing the diskette sends the drive's current directory back to the
//   root, as a new diskette has no directory of the old one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive_image.h"

// One diskette of a sequence.
struct changer_image {
  std::string path;          // host path: the image file, or the archive holding it
  bool in_archive = false;
  archive_member member;     // which member, when in_archive
  std::string name;          // how messages name it: "disks/DISK07.IMG", "set.zip:DISK07.IMG"
  std::string short_name;    // the last part of it: "DISK07.IMG"
  std::string title;         // the short name without its extension: "DISK07"
};

// What a list of paths expands to.  Each path is an image file, a folder
// (its image and archive files, hidden ones left out and sub-folders not
// entered, in natural name order), an archive (its images, in natural name
// order), or a text file naming one path per line (relative to the list's
// folder; blank lines and lines starting with '#' are skipped; a list
// that names itself, directly or through others, is refused).  A file
// that is none of these is taken as an image: reading it gives the device
// error of an unreadable diskette.
struct changer_expansion {
  std::vector<changer_image> images;
  std::vector<std::string> problems;  // "PATH: why" for each path that gave no image
  std::vector<std::string> notes;     // repeats left out, archive members that are no files
};
changer_expansion changer_expand(const std::vector<std::string>& paths);

// Natural order of names: runs of digits compare by their value, so DISK2
// comes before DISK10; letters compare without regard to case.
bool changer_natural_less(const std::string& a, const std::string& b);

// The state of a drive's changer.
struct drive_changer {
  std::vector<changer_image> images;
  std::size_t current = 0;  // images.size(): the drive is empty
  bool taken = false;       // the image in the drive has been taken at a prompt
  // The image in the drive when it comes from an archive: its bytes, or
  // why it cannot be read (the INT 24h code and a reason).
  std::shared_ptr<const std::vector<uint8_t>> data;
  int failure = 0;
  std::string problem;
};

// Gives a drive (0 = A) a changer with these images, the first in the
// drive.  0, or -1 for a bad letter.
int changer_load(int drive, std::vector<changer_image> images);
// The drive's changer, or null.
drive_changer* changer_of(int drive);
// Puts image `index` of the sequence in the drive (the empty drive for an
// index past the last).
void changer_insert(int drive, std::size_t index);
// The image in the drive, or null (no changer, or the drive is empty).
const changer_image* changer_current(int drive);
// Why the image in the drive cannot be read, when that is known before
// reading it (an archive member that failed to come out, a container
// libdsk cannot read or whose geometry is no DOS diskette's); "" otherwise.
std::string changer_problem(int drive);

// At the diskette prompt: puts the next image in when the one in the drive
// has been taken, and returns the line to show the user ("A: DISK07.IMG
// (7 of 30)", "A: empty -- all 30 images done"); "" for a drive without
// a changer.
std::string changer_prompt(int drive);
// The user has answered the prompt: the image in the drive is being read.
void changer_taken(int drive);
// A Retry after "Drive not ready": the next image goes in.
void changer_retry(int drive);
