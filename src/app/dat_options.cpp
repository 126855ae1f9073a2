// dat_options.cpp: the --dat option and DAT loading of korvel identify and
// korvel catalogue (dat_options.h).
#include "app/dat_options.h"

#include <cstdio>

#include "platform/command_line.h"
#include "platform/host_files.h"

// Loads DAT files into one known_dumps and puts the result of a lookup into words. A verdict must
// be worded with the same known_dumps it was looked up in, because the names it carries are
// indexes into that object's list. Text from a DAT passes through printable before it goes into a
// message.
std::string printable(const std::string& text) { return host_text_printable(text); }

bool dat_option(int argc, char** argv, int& i, std::string& value, bool& missing) {
  return option_value("--dat", argc, argv, i, value, missing);
}

bool load_dats(const std::vector<std::string>& paths, known_dumps& dumps, const char* program) {
  for (const std::string& path : paths) {
    std::string why;
    // The first bad file ends the loading before dat_ready is called, so after false the caller
    // must not look anything up in dumps.
    if (!dat_load(path, dumps, why)) {
      std::fprintf(stderr, "%s: %s\n", program, printable(why).c_str());
      return false;
    }
  }
  dat_ready(dumps);
  return true;
}

std::string dat_verdict_text(const known_dumps& dumps, const dat_verdict& v) {
  // The order matters: a match decides first, then a differing SHA-1, then a dump that shares only
  // the size.
  if (v.match)
    return "known: " + printable(dumps.names[v.match->name]) + " (rom " + printable(v.match->rom) +
           (v.sha1_confirmed ? ", SHA-1 confirmed)" : ", no SHA-1 in the DAT)");
  if (v.sha1_differs) return "not known (size and CRC32 of a known dump, but another SHA-1)";
  if (v.same_size)
    return "not known (a known dump of this size has another CRC32: " + printable(dumps.names[v.same_size->name]) +
           ")";
  return "not known";
}

int identify_usage_error(const std::string& text) {
  std::fprintf(stderr, "korvel identify: %s\nTry 'korvel identify --help'.\n", text.c_str());
  return 2;
}
