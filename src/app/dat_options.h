// dat_options.h: what `korvel identify` and `korvel catalogue
// --title-from-dat` share: the --dat option, loading the DAT files named
// (every one, before any image is looked at, so a bad DAT stops the run
// before anything is done) and the text of a verdict.
#pragma once
#include <string>
#include <vector>

#include "dumps/dat_file.h"

// A host name or a DAT's text as it may go to a terminal: control
// characters as '?'.
std::string printable(const std::string& text);
// --dat FILE or --dat=FILE at argv[i] (i moves past a separate value).
bool dat_option(int argc, char** argv, int& i, std::string& value, bool& missing);
// Loads the DATs into dumps; false after a message on standard error
// ("PROGRAM: FILE: why").
bool load_dats(const std::vector<std::string>& paths, known_dumps& dumps, const char* program);
// "korvel identify: MESSAGE" and the help hint on standard error; 2.
int identify_usage_error(const std::string& text);
// "known: NAME (rom ROM, SHA-1 confirmed)", "not known ...".
std::string dat_verdict_text(const known_dumps& dumps, const dat_verdict& v);
