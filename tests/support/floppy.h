// The one maker of FAT images for tests: mkfs.fat formats the image and
// mtools puts the files and directories on it, and every date and time on
// the image is one the test chose, so a test gives the same image at any
// hour, date, time zone and locale.
//
//   const floppy_entry files[] = {
//       {.path = "README.TXT", .content = "hello"},
//       {.path = "GAMES/", .time = "1992-03-07 20:26:40"},
//       {.path = "GAMES/CHESS.EXE", .size = 5000, .attributes = "+r"}};
//   ASSERT_EQ(make_floppy(image, {std::begin(files), std::end(files)}, {.label = "MYDISK"}), "");
//
// Invariants of an image made here:
// - Every entry's date and time are its `time` (the seconds rounded down to
//   an even number, as FAT keeps them).  Files are copied with `mcopy -m`
//   from host files whose mtime was set; directories are copied with
//   `mcopy -s -m` from empty host directories whose mtime was set (so their
//   "." and ".." entries carry the same time).  The tools run with TZ=UTC and
//   the times are taken as UTC, so what the image holds is exactly the text
//   given.  SOURCE_DATE_EPOCH is set to the same moment as well, for
//   anything else mtools would stamp with the current time.
// - The volume label entry carries `label_time`; mkfs.fat runs with
//   --invariant, so the serial number is fixed too (1234-ABCD unless
//   `volume_id` says otherwise) and nothing in the boot sector comes from
//   the clock or from chance.
// - Entries go on the image in the order given (list a directory before
//   what is in it), so directory order is known.
// - The tools run with LC_ALL=C, MTOOLS_SKIP_CHECK=1 and standard input
//   from /dev/null, so no locale or question changes what they do.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The time every entry gets unless it says otherwise.
inline constexpr const char* floppy_default_time = "1991-03-07 13:05:00";
// The label time unless the format says otherwise: the time mkfs.fat
// --invariant writes, which the cataloguing tests show as 03/14/15 09:26 am.
inline constexpr const char* floppy_default_label_time = "2015-03-14 09:26:52";

struct floppy_entry {
  // A path inside the image, '/' or '\' between names; a directory ends in
  // one of them ("UTIL/").  Names that are no 8.3 upper-case names get
  // long-name entries as mtools makes them.
  std::string path{};
  // The file's bytes: `content` when not empty, else `size` bytes of 'x'.
  std::size_t size = 0;
  std::string time = floppy_default_time;  // "YYYY-MM-DD HH:MM:SS", 1980-2107
  std::string attributes{};                // for mattrib: "+r +h +s -a"
  std::string content{};
  bool deleted = false;  // copied and then deleted: a deleted entry stays
};

struct floppy_format {
  int kilobytes = 1440;  // 160 ... 2880 for diskettes; larger for FAT16
  std::string label{};   // the volume label; "" for none
  std::string label_time = floppy_default_label_time;
  int fat_bits = 12;                       // 12 or 16
  std::string volume_id{};                 // 8 hex digits for mkfs.fat -i; "" for 1234ABCD
  std::vector<std::string> mkfs_options{}; // more mkfs.fat options (geometry)
};

// Makes the image (replacing any file there).  Returns "" on success, else
// what failed: the command and what it printed.
std::string make_floppy(const std::string& image, const std::vector<floppy_entry>& entries,
                        const floppy_format& format = {});

// Runs one of the image tools (mdir, mattrib, mkfs.fat ...) directly, with
// the environment the maker uses, and returns its exit status (-1 when it
// could not run); out gets its standard output and error.
int floppy_tool(const std::vector<std::string>& args, std::string* out = nullptr);

// Whether mkfs.fat and mtools are installed.
bool floppy_tools_available();

// Converts a raw image made here into one of libdsk's container formats
// with its dsktrans (type: imd, tele, copyqm, cfi, ldbs, dsk, edsk ...;
// `-format NAME` in format_name forces a geometry such as acorn160), the
// tool run as the others are.  Returns "" on success, else what failed.
// (dsktrans writes its own version and the time of day into some headers;
// compare what the images hold, never the containers' bytes.)
std::string convert_floppy(const std::string& raw, const std::string& out, const std::string& type,
                           const std::string& format_name = "");

// Whether dsktrans (libdsk-utils) is installed.
bool dsktrans_available();
