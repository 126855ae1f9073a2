// The platform's command-line options: the drive map (--drive, and
// --changer for a sequence of images in drive A: or B:), the printer
// target (--printer) and the paper of a rendered one (--paper), the size
// of the database engine's buffer pool (--buffers), a directory listing
// through the program's own file services (--dir, for seeing what the
// program sees on a drive), --help and --version.  The program itself
// reads no other options.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/buffer_count.h"
#include "platform/changer.h"
#include "platform/command_line.h"
#include "platform/cp437.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "platform/version.h"

namespace {

// The accepted values named here are checked elsewhere: the paper names in platform_options, the
// buffer range by buffer_count_parse. A change on one side has to be made on the other.
const char* const usage_text =
    "Usage: korvel [--drive X:=PATH]... [--changer A:=PATH...] [--printer TARGET]\n"
    "              [--paper PAPER] [--buffers N] [--dir PATTERN] [--help] [--version]\n"
    "       korvel catalogue --tray T [OPTION]... IMAGE...   (korvel catalogue --help)\n"
    "       korvel identify --dat FILE.dat... IMAGE...      (korvel identify --help)\n"
    "\n"
    "  --drive X:=PATH   give drive X: a source: a host directory, a FAT12/FAT16\n"
    "                    diskette image (.img, .ima, .vfd, .dsk, .flp) or a block\n"
    "                    device such as a USB floppy drive (/dev/sdX).  Diskettes are\n"
    "                    only ever read.  C: is the start directory unless mapped here.\n"
    "  --changer A:=PATH...\n"
    "                    an image changer for drive A: (or B:): the images of the\n"
    "                    PATHs one after another.  A PATH is an image file, a folder\n"
    "                    (its images in natural name order: DISK2 before DISK10), an\n"
    "                    archive (.zip, .7z, .tar, .tar.gz, .gz ...; its images are\n"
    "                    read into memory, never extracted) or a text file naming one\n"
    "                    path per line.  The first image is in the drive at start;\n"
    "                    each \"Insert DISKETTE\" prompt after one was read puts the\n"
    "                    next in (its name shows under the prompt), as does Retry\n"
    "                    after \"Drive not ready\".  After the last the drive is empty.\n"
    "  --printer TARGET  where printer output goes: a file (appended to), a device\n"
    "                    such as /dev/usb/lp0, or '|command'.  Default: KORVEL.PRN\n"
    "                    in the start directory.  These print on today's printers:\n"
    "                      pdf:FILE.pdf    each print job's pages as a PDF (the\n"
    "                                      file is replaced at the end of the job)\n"
    "                      png:FILE.png    each page as a PNG image (FILE-1.png,\n"
    "                                      FILE-2.png ... when there are several)\n"
    "                      'pdf:|COMMAND'  the PDF on the command's standard input,\n"
    "                                      such as 'pdf:|lp' (its words are split by\n"
    "                                      Korvel, no shell is run)\n"
    "                    laid out as the selected printer type would print them.\n"
    "  --paper PAPER     the paper of a pdf: or png: target: letter, a4, or labels\n"
    "                    (sheets of 3.5 x 1 inch labels with cut marks).  Default:\n"
    "                    the system's paper size (PAPERSIZE, /etc/papersize), a4\n"
    "                    when that is A4, else letter.\n"
    "  --buffers N       the database engine's buffer pool: N index blocks of 512\n"
    "                    bytes, 4 to 32767 (default 4096, two megabytes).  The\n"
    "                    catalogue's files are the same whatever the count.\n"
    "  --dir PATTERN     list what the program sees for PATTERN (such as 'A:\\*.*'):\n"
    "                    name, attributes, date, time and size, then the free bytes.\n"
    "  --help            show this text and the drive map in force.\n"
    "  --version         show the version and the commit it was built from.\n";

// Turns the DOS error number that dos_error() reports into the message list_directory prints; a
// number without a case still gets a general text, so the result is never null.
const char* error_text(int error) {
  switch (error) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 5: return "Access denied";
    case 15: return "Invalid drive";
    case 18: return "No more files";
    case 19: return "Write protect error";
    case 21: return "Drive not ready";
    case 23: return "Data error (Bad CRC)";
    case 26: return "Unknown media type";
    case 27: return "Sector not found";
    default: return "DOS error";
  }
}

// option_value (command_line.h) that says so when the value is missing:
// bad is then set.
bool platform_option(const char* name, int argc, char** argv, int& i, std::string& value, bool& bad) {
  // False means the argument is some other option and the caller tries the next name. True claims
  // it, but the value may be used only after bad has been checked.
  if (!option_value(name, argc, argv, i, value, bad)) return false;
  if (bad) std::fprintf(stderr, "korvel: %s needs a value\n", name);
  return true;
}

// Prints one tab-separated line per entry, then a "free" line. Returns 0, or 1 when the search or
// the free-space query fails; entries already printed stay printed.
int list_directory(const std::string& file_pattern) {
  dos_find find;
  // The command line is taken as UTF-8 while the file services work in code page 437, so the
  // pattern is converted here and each name is converted back when printed.
  std::string dos_pattern = cp437_from_utf8(file_pattern);
  // 0x3F sets all six DOS attribute bits, so hidden, system, label and directory entries are asked
  // for as well as plain files.
  int rc = dos_find_first(dos_pattern.c_str(), 0x3F, &find);
  // Errors 2 and 18 only mean that nothing matched. They pass this test, the loop below is skipped
  // because rc is not 0, and the free space is still shown.
  if (rc != 0 && dos_error() != 2 && dos_error() != 18) {
    std::fprintf(stderr, "korvel: %s: %s\n", file_pattern.c_str(), error_text(dos_error()));
    return 1;
  }
  for (; rc == 0; rc = dos_find_next(&find)) {
    const dos_entry& e = find.entry;
    // The date word holds years since 1980, month and day in 7, 4 and 5 bits: 0x1A21 gives 13, 1
    // and 1, so 1993-01-01. The time word holds hours, minutes and two-second units: 0x63C5 gives
    // 12, 30 and 5, so 12:30:10.
    std::printf("%s\t%02X\t%04d-%02d-%02d\t%02d:%02d:%02d\t%u\n", cp437_to_utf8(e.name).c_str(), e.attributes,
                1980 + (e.date >> 9), (e.date >> 5) & 15, e.date & 31, e.time >> 11, (e.time >> 5) & 63,
                (e.time & 31) * 2, static_cast<unsigned>(e.size));
  }
  int drive = 0;
  // The mask 0xDF folds a lower-case letter to its capital, so "a:" and "A:" both give 1 and "B:"
  // gives 2. A pattern without a drive letter leaves 0.
  if (dos_pattern.size() >= 2 && dos_pattern[1] == ':') drive = (dos_pattern[0] & 0xDF) - 'A' + 1;
  int64_t free_bytes = dos_free_space(drive);
  if (free_bytes < 0) {
    std::fprintf(stderr, "korvel: %s: %s\n", file_pattern.c_str(), error_text(dos_error()));
    return 1;
  }
  std::printf("free\t%lld\n", static_cast<long long>(free_bytes));
  // Flushed here so that this listing is out before a later pattern's message goes to standard
  // error.
  std::fflush(stdout);
  return 0;
}

// Expands the paths of --changer and loads the drive's changer.  Any path
// that gives no image stops the start, so that a mistyped path is seen
// before the work begins; repeats left out are only noted.
int load_changer(int drive, const std::vector<std::string>& paths) {
  char letter = static_cast<char>('A' + drive);
  // Tested only now, with the whole command line read, so the clash is found whichever of the two
  // options came first.
  if (drives_mapped(drive)) {
    std::fprintf(stderr, "korvel: %c: has both --drive and --changer\n", letter);
    return -1;
  }
  changer_expansion e = changer_expand(paths);
  for (const std::string& note : e.notes) std::fprintf(stderr, "korvel: --changer %c: %s\n", letter, note.c_str());
  // All problems are printed before the return, so one run shows every bad path.
  for (const std::string& problem : e.problems)
    std::fprintf(stderr, "korvel: --changer %c: %s\n", letter, problem.c_str());
  if (!e.problems.empty()) return -1;
  if (e.images.empty()) {
    std::fprintf(stderr, "korvel: --changer %c: no diskette images\n", letter);
    return -1;
  }
  // The image list is moved into the call, so e.images must not be used after this line.
  changer_load(drive, std::move(e.images));
  return 0;
}

}  // namespace

// Works in two stages: the loop reads every argument, storing settings or collecting work, and the
// checks and actions that depend on several options follow it. Returns 2 for a bad command line, 0
// or 1 when an option did the whole job, and -1 to start the program.
int platform_options(int argc, char** argv) {
  bool help = false, version = false, bad = false, paper_given = false;
  std::vector<std::string> dirs;
  // Index 0 is drive A:, index 1 drive B:. Paths are gathered first and loaded after the loop, so
  // a repeated --changer for one drive adds to its sequence.
  std::vector<std::string> changer_paths[2];
  std::vector<std::string> drive_values;  // "X:=PATH" as given
  // The index is handed to platform_option by reference and the --changer branch advances it too,
  // so one pass may consume several arguments.
  for (int i = 1; i < argc && !bad; ++i) {
    std::string value;
    const char* arg = argv[i];
    if (platform_option("--drive", argc, argv, i, value, bad)) {
      if (bad) break;
      char letter = drive_assignment_letter(value);
      if (!letter) {
        std::fprintf(stderr, "korvel: --drive wants X:=PATH, not '%s'\n", value.c_str());
        bad = true;
        break;
      }
      // Drives count from 0 for A:, and the path starts after the three characters "X:=":
      // "C:=/tmp" maps drive 2 to "/tmp".
      drives_map(letter - 'A', value.substr(3));
      drive_values.push_back(value);
    } else if (platform_option("--changer", argc, argv, i, value, bad)) {
      if (bad) break;
      // A:=PATH, then more PATHs up to the next option.
      char letter = drive_assignment_letter(value);
      // Besides refusing other drives and malformed values, this keeps the index into
      // changer_paths at 0 or 1.
      if (letter != 'A' && letter != 'B') {
        std::fprintf(stderr, "korvel: --changer wants A:=PATH... or B:=PATH..., not '%s'\n",
                     value.c_str());
        bad = true;
        break;
      }
      std::vector<std::string>& paths = changer_paths[letter - 'A'];
      // The first path shares its argument with "A:="; the loop below adds the following arguments
      // until one starts with '-'. "--changer A:=one.img two.img --buffers 64" gives two paths.
      paths.push_back(value.substr(3));
      while (i + 1 < argc && argv[i + 1][0] != '-') paths.push_back(argv[++i]);
    } else if (platform_option("--printer", argc, argv, i, value, bad)) {
      if (bad) break;
      // An empty string must not reach platform_set_printer_target, where it means the default
      // target.
      if (value.empty()) {
        std::fprintf(stderr, "korvel: --printer needs a target\n");
        bad = true;
        break;
      }
      platform_set_printer_target(value);
    } else if (platform_option("--paper", argc, argv, i, value, bad)) {
      if (bad) break;
      // The comparison is exact, so "A4" is refused.
      if (value != "letter" && value != "a4" && value != "labels") {
        std::fprintf(stderr, "korvel: --paper wants letter, a4 or labels, not '%s'\n", value.c_str());
        bad = true;
        break;
      }
      // Whether the paper suits the target is judged after the loop, since --printer may still
      // follow.
      paper_given = true;
      platform_set_printer_paper(value);
    } else if (platform_option("--buffers", argc, argv, i, value, bad)) {
      if (bad) break;
      int16_t count = 0;
      std::string error;
      if (!buffer_count_parse(value, count, error)) {
        std::fprintf(stderr, "korvel: %s\nTry 'korvel --help'.\n", error.c_str());
        bad = true;
        break;
      }
      buffer_count_set(count);
    } else if (platform_option("--dir", argc, argv, i, value, bad)) {
      if (bad) break;
      if (value.empty()) {
        std::fprintf(stderr, "korvel: --dir needs a PATTERN (such as 'A:\\*.*')\nTry 'korvel --help'.\n");
        bad = true;
        break;
      }
      // Listed only at the end, when all drives and changers are in place, wherever --dir stood.
      dirs.push_back(value);
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      // Only noted here, so the drive map shown later includes drives given after --help, and a
      // bad option still wins over the help.
      help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      version = true;
    } else {
      std::fprintf(stderr, "korvel: unknown option '%s'\nTry 'korvel --help'.\n", arg);
      bad = true;
    }
  }
  if (!bad) {
    std::string format, rest;
    // Looks at the target finally in force, so the last --printer counts. Without one the default
    // is a plain file, and --paper alone is refused below.
    bool rendered = printer_target_rendered(platform_printer_target(), &format, &rest);
    // The rest is what follows "pdf:" or "png:"; "pdf:" leaves it empty and "pdf:|" leaves a bare
    // "|", neither of which names a destination.
    if (rendered && (rest.empty() || rest == "|")) {
      std::fprintf(stderr, "korvel: --printer %s: needs a file name or '|command'\n", format.c_str());
      bad = true;
    } else if (rendered && format == "png" && rest[0] == '|') {
      std::fprintf(stderr, "korvel: --printer png: writes files; a command takes 'pdf:|COMMAND'\n");
      bad = true;
    } else if (paper_given && !rendered) {
      std::fprintf(stderr, "korvel: --paper is for a pdf: or png: printer target\n");
      bad = true;
    }
  }
  if (bad) return 2;
  // Changers are loaded ahead of the help text, so a changer that cannot be loaded ends the run
  // with 2 even when --help was given.
  for (int drive = 0; drive < 2; ++drive) {
    if (changer_paths[drive].empty()) continue;
    if (load_changer(drive, changer_paths[drive]) != 0) return 2;
  }
  if (help) {
    std::fputs(usage_text, stdout);
    std::fputs("\nDrives:\n", stdout);
    for (const std::string& line : drives_describe()) std::printf("  %s\n", line.c_str());
    std::printf("Printer: %s\n", platform_printer_target().c_str());
    // Asked only for a rendered target, because platform_printer_paper looks up the system's paper
    // size when none was set.
    if (printer_target_rendered(platform_printer_target()))
      std::printf("Paper: %s\n", platform_printer_paper().c_str());
    std::fflush(stdout);
    return 0;
  }
  if (version) {
    std::printf("korvel %s\ncommit %s\n", korvel_version(), korvel_commit());
    std::fflush(stdout);
    return 0;
  }
  // A path that is not there (mistyped, a diskette image not made yet)
  // stops the start with the host's reason, before the work begins,
  // rather than meeting the user as "Drive not ready" later.  The help
  // still describes such a drive as not ready.
  for (const std::string& value : drive_values) {
    struct stat st;
    // Skips "X:=" to reach the host path. Only existence is tested, so a directory, an image and a
    // device all pass; changer paths were already examined by changer_expand.
    if (::stat(value.c_str() + 3, &st) != 0) {
      std::fprintf(stderr, "korvel: --drive %s: %s\n", value.c_str(), std::strerror(errno));
      return 2;
    }
  }
  if (!dirs.empty()) {
    // One failing pattern does not stop the others; it only turns the exit code into 1.
    int rc = 0;
    for (const std::string& file_pattern : dirs)
      if (list_directory(file_pattern) != 0) rc = 1;
    return rc;
  }
  return -1;
}
