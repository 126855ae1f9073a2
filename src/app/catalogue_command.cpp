// catalogue_command.cpp: `korvel catalogue ...`, the command line of bulk
// cataloguing: its options are read and checked here, and the work is
// cataloguing/bulk.cpp's.  Texts typed on the command line are UTF-8 and
// become code page 437 field values, checked against the form's widths.
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/dat_options.h"
#include "cataloguing/bulk.h"
#include "dumps/dat_file.h"
#include "platform/command_line.h"
#include "platform/cp437.h"
#include "platform/drives.h"

namespace {

// Reads the arguments in one pass into a single bulk_request, then makes the checks that need the
// whole command line, loads the DAT files and passes the request to bulk_catalogue, whose result
// becomes the exit status. A wrong option ends the run through usage_error as soon as it is met,
// so the first mistake is the one reported. Drive mappings are the exception to the gathering:
// they go to drives_map while the arguments are still being read.
const char* const catalogue_usage =
    "Usage: korvel catalogue [--detail|--summary] --tray T [--first N] [--title-from-name]\n"
    "                        [--dat FILE.dat... --title-from-dat]\n"
    "                        [--category C] [--subject S] [--replace] [--drive X:=PATH]...\n"
    "                        [--buffers N] IMAGE...\n"
    "\n"
    "Catalogues diskette images into the catalogue of the data directory (korvl.ini\n"
    "in the current directory, as korvel finds it; created when there is none),\n"
    "without the full-screen interface.  Each IMAGE is an image file, a folder (its\n"
    "images in natural name order), an archive (.zip, .7z, .tar, .tar.gz, .gz ...)\n"
    "or a text file naming one path per line.\n"
    "\n"
    "  --detail           one record per file as well as the disk record (default)\n"
    "  --summary          the disk record only\n"
    "  --tray T           the tray number (1 to 3 digits)\n"
    "  --first N          the first disk number (default: one above the tray's\n"
    "                     highest); each image that reads takes the next, and after\n"
    "                     999 comes 100 as in the form\n"
    "  --title-from-name  titles from the image names (cut to 30 characters)\n"
    "  --dat FILE.dat     a DAT file of known dumps (repeatable), for --title-from-dat\n"
    "  --title-from-dat   the title of an image a DAT knows (by size and CRC32,\n"
    "                     confirmed by SHA-1 where given) is the DAT's name for it\n"
    "                     (cut to 30 characters); other images keep their\n"
    "                     --title-from-name title, or none\n"
    "  --category C       the category of every diskette (at most 15 characters)\n"
    "  --subject S        the subject of every diskette (at most 15 characters)\n"
    "  --replace          replace a diskette already on file (same disk and tray);\n"
    "                     without it such a diskette is skipped\n"
    "  --drive X:=PATH    a drive for the data directory (A: holds the images)\n"
    "  --buffers N        the database engine's buffer pool: N index blocks of 512\n"
    "                     bytes, 4 to 32767 (default 4096, two megabytes)\n"
    "\n"
    "An image that cannot be read takes no disk number; the others are catalogued\n"
    "all the same.  Each finished image is written out at once, so an interrupted\n"
    "run keeps every image it had finished; Ctrl-C stops after the image in hand.\n"
    "Progress goes to standard error, one line per image to standard output.\n"
    "Exit status: 0 all done, 1 some images failed (listed at the end), 2 wrong\n"
    "options, 3 the catalogue is open in another program, 4 the catalogue could\n"
    "not be opened or written, 5 stopped by Ctrl-C.\n";

// Hands back 2, the status the usage text gives for wrong options, so that a caller can report and
// leave in one return statement.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "korvel catalogue: %s\nTry 'korvel catalogue --help'.\n", text.c_str());
  return 2;
}

// An empty value fails as well, and so does a sign or a blank, which leaves the callers with
// digits alone once this returns true.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A field value from the command line: code page 437, at most width cells.
bool field_text(const char* option, const std::string& value, std::size_t width, std::string& out,
                std::string& error) {
  // The width is measured after the conversion because the form counts cells: an e with an acute
  // accent is two bytes in UTF-8 but one in code page 437, so it counts once. A value that is too
  // long is still left in out, so the caller must give up on false.
  out = cp437_from_utf8(value);
  if (out.size() <= width) return true;
  error = std::string(option) + " takes at most " + std::to_string(width) + " characters";
  return false;
}

}  // namespace

int catalogue_command(int argc, char** argv) {
  bulk_request request;
  bool tray_given = false, detail_given = false, summary_given = false;
  bool options_done = false, title_from_dat = false;
  std::vector<std::string> dat_paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" and an empty argument are taken as paths. After "--" everything is, which allows
    // an image whose name begins with a dash.
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      request.paths.push_back(arg);
      continue;
    }
    // Both start afresh for each argument. The option helpers fill them and move i past a value
    // given separately, so the loop's own increment lands on the next argument: with --tray at 1
    // and 12 at 2, i becomes 2 and the loop goes on at 3.
    std::string value, error;
    bool missing = false;
    if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help is given when the loop reaches it, so a wrong option standing before it still ends
      // the run with 2.
      std::fputs(catalogue_usage, stdout);
      std::fflush(stdout);
      return 0;
    } else if (arg == "--detail") {
      // request.detail holds just the last choice made, so a separate flag for each option is
      // needed to notice that both were typed.
      detail_given = true;
      request.detail = true;
    } else if (arg == "--summary") {
      summary_given = true;
      request.detail = false;
    } else if (arg == "--title-from-name") {
      request.title_from_name = true;
    } else if (arg == "--title-from-dat") {
      title_from_dat = true;
    } else if (dat_option(argc, argv, i, value, missing)) {
      if (missing) return usage_error("--dat needs a file");
      dat_paths.push_back(value);
    } else if (arg == "--replace") {
      request.replace = true;
    } else if (option_value("--tray", argc, argv, i, value, missing)) {
      if (missing) return usage_error("--tray needs a value");
      if (!all_digits(value) || value.size() > 3)
        return usage_error("--tray wants a tray number of 1 to 3 digits, not '" + value + "'");
      // The tray stays text, so "01" keeps its leading zero here, unlike the disk number of
      // --first.
      request.tray = value;
      tray_given = true;
    } else if (option_value("--first", argc, argv, i, value, missing)) {
      if (missing) return usage_error("--first needs a value");
      if (!all_digits(value) || value.size() > 3)
        return usage_error("--first wants a disk number from 0 to 999, not '" + value + "'");
      // At most three digits get this far, so atoi cannot overflow and the result lies from 0 to
      // 999; "007" gives 7.
      request.first = std::atoi(value.c_str());
    } else if (option_value("--category", argc, argv, i, value, missing)) {
      if (missing) return usage_error("--category needs a value");
      if (!field_text("--category", value, 15, request.category, error)) return usage_error(error);
    } else if (option_value("--subject", argc, argv, i, value, missing)) {
      if (missing) return usage_error("--subject needs a value");
      if (!field_text("--subject", value, 15, request.subject, error)) return usage_error(error);
    } else if (option_value("--drive", argc, argv, i, value, missing)) {
      if (missing) return usage_error("--drive needs a value");
      char letter = drive_assignment_letter(value);
      // The comparison also turns away A:, which holds the images and must not be mapped
      // elsewhere.
      if (letter < 'B')
        return usage_error("--drive wants X:=PATH for a drive from B: to Z:, not '" + value + "'");
      // Drives count from A: as 0, and the path begins after the three characters of "X:=", so
      // "C:=/data" maps drive 2 to "/data".
      drives_map(letter - 'A', value.substr(3));
    } else if (option_value("--buffers", argc, argv, i, value, missing)) {
      if (missing) return usage_error("--buffers needs a value");
      if (!buffer_count_parse(value, request.buffers, error)) return usage_error(error);
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  // These checks wait for the end of the loop because options may come in any order, even after
  // the images.
  if (detail_given && summary_given) return usage_error("--detail and --summary exclude each other");
  if (!tray_given) return usage_error("--tray is needed");
  if (request.paths.empty()) return usage_error("no images named");
  // --dat and --title-from-dat are accepted only together, so past these two lines a DAT list that
  // is not empty means titles were asked for.
  if (title_from_dat && dat_paths.empty()) return usage_error("--title-from-dat needs --dat FILE.dat");
  if (!dat_paths.empty() && !title_from_dat) return usage_error("--dat is for --title-from-dat");
  // Every DAT is read before the catalogue is touched: a bad one stops the
  // run with nothing done.
  known_dumps dats;
  if (!dat_paths.empty()) {
    // load_dats has already printed the reason, so only the status is left to give.
    if (!load_dats(dat_paths, dats, "korvel catalogue")) return 2;
    // The request holds a pointer to the local dats, not a copy, so dats must outlive the
    // bulk_catalogue call; being declared at function level, it does.
    request.title_dats = &dats;
  }
  return bulk_catalogue(request);
}
