// The drive map: which host source stands behind each DOS drive letter, the
// current drive and each drive's current directory, and the parsing of DOS
// paths into a drive and a list of directory components.
//
// A source is a host directory or a FAT12/FAT16 image (an image file or a
// block device such as a USB floppy drive), or an image changer holding a
// sequence of images (platform/changer.h), one of them in the drive.  What a source is, is decided at
// each access from what is at its path, so an image that appears later, or
// a diskette that is changed, is simply seen at the next access.  C: is the
// directory the process was in when the map was first used, unless it is
// mapped to something else.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct drive_changer;

enum class drive_kind { none, host_dir, image };

struct drive_source {
  std::string path;                 // host path as given, made absolute
  std::vector<std::string> cwd;     // current directory: DOS names, upper case
  bool mapped = false;
  // An image changer: path is then the image in the drive (or its archive).
  std::shared_ptr<drive_changer> changer;
};

// Maps a letter (0 = A) to a host path.  Returns 0, or -1 for a bad letter.
int drives_map(int drive, const std::string& host_path);
// The source of a drive (0 = A); null for a letter outside A..Z.
drive_source* drives_source(int drive);
bool drives_mapped(int drive);
// What is at a mapped drive's path right now: a directory, an image file or
// block device, or none (nothing there, the drive is not mapped, or its
// changer is empty).
drive_kind drives_kind(int drive);
// The highest mapped letter + 1 (3 at least, for A, B and C).
int drives_count();
int drives_current();
void drives_set_current(int drive);
// The host directory the process started in (where C: points by default).
const std::string& drives_start_directory();
// One line per mapped drive, "A: = /path (kind)", for --help.
std::vector<std::string> drives_describe();
// Forgets the map and starts again from the process's current directory
// (used by tests).
void drives_reset();

// A DOS path taken apart: the drive and the components from the root, with
// "." and ".." already applied and the drive's current directory prefixed
// for a relative path.  Separators are '\' or '/'.  Case is kept as given.
struct dos_path {
  int drive = 0;
  std::vector<std::string> parts;
  bool trailing_separator = false;   // the path ended in '\'
};
// 0 on success; -1 with a DOS error (15 invalid drive, 3 path not found).
int dos_path_parse(const char* path, dos_path& out, int& error);
