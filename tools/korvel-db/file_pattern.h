// file_pattern.h: the DOS file patterns of `korvel-db find`: a name of at
// most 8 characters and an optional extension of at most 3 after one '.',
// either holding the wildcards '*' (the rest of its part) and '?' (one
// character, or none at the end of a part), letters matched without
// regard to case, as the file manager matches them.  A pattern without a
// '.' matches any extension, as DIR takes it ("GAME*" is "GAME*.*",
// "README" finds README and README.TXT).
//
// The fixed part of a pattern -- what comes before its first wildcard --
// is what the search through the file-name index starts from; a pattern
// that begins with a wildcard has none and is matched against every name.
#pragma once
#include <string>

// Whether the text (code page 437) is a valid pattern; why not otherwise.
bool file_pattern_valid(const std::string& pattern, std::string& why);
// What comes before the first wildcard (the whole pattern when there is
// none), without a '.' that ends it (names without an extension are
// stored without one), upper case.
std::string file_pattern_fixed_part(const std::string& pattern);
// Whether a stored file name matches the (valid) pattern.
bool file_pattern_match(const std::string& pattern, const std::string& name);
