// Floppy images for tests, made with the real tools: mkfs.fat formats the
// image and mtools puts the files and directories on it.
//
//   floppy_file files[] = {{"README.TXT", "hello"}, {"GAMES", "", true},
//                          {"GAMES\\CHESS.EXE", std::string(5000, 'x')}};
//   ASSERT_TRUE(make_floppy(tmp.file("a.img"), {std::begin(files), std::end(files)}, "MYDISK"));
//
// Names are DOS paths inside the image (backslashes, 8.3 names); list a
// directory before the files in it.  A non-zero mtime (seconds since the
// epoch) is given to the file before it is copied, so the entry's date and
// time are known: that moment in UTC, whatever the time zone of the test.
#pragma once
#include <ctime>
#include <string>
#include <vector>

struct floppy_file {
  std::string name;     // "README.TXT", "SUB\\NOTES.TXT"
  std::string content;  // ignored for a directory
  bool directory = false;
  std::time_t mtime = 0;
};

// kilobytes: 360, 720, 1200 or 1440.  label: the volume label, "" for none.
bool make_floppy(const std::string& image, const std::vector<floppy_file>& files,
                 const std::string& label = "", int kilobytes = 1440);

// Whether mkfs.fat and mcopy are available (tests skip without them).
bool floppy_tools_available();
