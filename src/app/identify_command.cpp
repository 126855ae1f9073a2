// identify_command.cpp: `korvel identify --dat FILE.dat... IMAGE...`: for
// each image (image files, folders, lists and archives, expanded as for
// `korvel catalogue`), whether its bytes are a dump a DAT file knows -- by
// size and CRC32, confirmed by SHA-1 where the DAT gives one -- and the
// name the DAT gives it.
//
// One line per image on standard output:
//   NAME: known: GAME NAME (rom ROM.IMG, SHA-1 confirmed)
//   NAME: not known (a known dump of this size has another CRC32: GAME)
//   NAME: not known
// An image that cannot be read (a FIFO, a device, a damaged archive) is
// told on standard error.  Nothing is written anywhere else: DATs and
// images are only read.
// Exit status: 0 every image known, 1 some not known or not readable,
// 2 bad options or a DAT that cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dat_options.h"
#include "dumps/dat_file.h"
#include "dumps/image_bytes.h"
#include "platform/changer.h"

namespace {

const char* const identify_usage =
    "Usage: korvel identify --dat FILE.dat [--dat FILE.dat]... IMAGE...\n"
    "\n"
    "Tells for each diskette image whether its bytes are a known dump of one of\n"
    "the DAT files (the XML lists of known-good images: <datafile> with <game> or\n"
    "<machine> entries holding <rom name size crc sha1>), matched by size and\n"
    "CRC32 and confirmed by SHA-1 where the DAT gives one, and the name the DAT\n"
    "gives it.  Each IMAGE is an image file, a folder, an archive or a list file,\n"
    "as for korvel catalogue.\n"
    "\n"
    "Exit status: 0 every image is known, 1 some are not (or cannot be read),\n"
    "2 wrong options or a DAT file that cannot be read.\n";

}  // namespace

int identify_command(int argc, char** argv) {
  std::vector<std::string> dat_paths, paths;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      paths.push_back(arg);
      continue;
    }
    std::string value;
    bool missing = false;
    if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(identify_usage, stdout);
      return 0;
    } else if (dat_option(argc, argv, i, value, missing)) {
      if (missing) return identify_usage_error("--dat needs a file");
      dat_paths.push_back(value);
    } else {
      return identify_usage_error("unknown option '" + arg + "'");
    }
  }
  if (dat_paths.empty()) return identify_usage_error("--dat FILE.dat is needed");
  if (paths.empty()) return identify_usage_error("no images named");
  known_dumps dumps;
  if (!load_dats(dat_paths, dumps, "korvel identify")) return 2;

  changer_expansion e = changer_expand(paths);
  for (const std::string& note : e.notes) std::fprintf(stderr, "korvel identify: %s\n", printable(note).c_str());
  bool all_known = e.problems.empty();
  for (const std::string& problem : e.problems)
    std::fprintf(stderr, "korvel identify: %s\n", printable(problem).c_str());
  for (const changer_image& image : e.images) {
    image_digest digest;
    std::string why;
    if (!image_digest_of(image, digest, why)) {
      std::fflush(stdout);
      std::fprintf(stderr, "korvel identify: %s: %s\n", printable(image.name).c_str(), printable(why).c_str());
      all_known = false;
      continue;
    }
    dat_verdict v = dat_lookup(dumps, digest);
    all_known = all_known && v.match;
    std::printf("%s: %s\n", printable(image.name).c_str(), dat_verdict_text(dumps, v).c_str());
  }
  archive_close_reader();
  return std::fflush(stdout) == 0 && all_known ? 0 : 1;
}
