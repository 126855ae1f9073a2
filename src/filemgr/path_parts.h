// path_parts.h: DOS paths taken apart into drive, directory, name and
// extension, and joined again, as the file manager rewrites its filter and
// builds the paths of the entries it acts on.
//
// split: "C:\GAMES\OLD\*.EXE" -> drive "C:", directory "\GAMES\OLD\", name
// "*", extension ".EXE" (the extension keeps its dot).  join puts them back
// together with a "\" between a directory that does not end in one and a
// name or extension that follows it.
#pragma once
#include <string>

struct path_parts {
  std::string drive;      // "C:" or ""
  std::string directory;  // "\GAMES\" or "GAMES\" or ""
  std::string name;       // up to the last "." of the last component
  std::string extension;  // from the last "." on, or ""
};

path_parts split_path(const std::string& path);
std::string join_path(const path_parts& parts);

// The directory part made absolute: a relative one (not beginning with
// "\") is put after the current directory of its drive; the file pattern is
// otherwise unchanged.  A drive that is not mapped leaves it as it is.
std::string absolute_pattern(const std::string& file_pattern);

// The file pattern for a sub-directory of the pattern's directory (name:
// its full name), and for the parent directory; the wildcards stay (""
// becomes "*" and ".*").
std::string pattern_into(const std::string& file_pattern, const std::string& name);
std::string pattern_up(const std::string& file_pattern);

// The drive and directory of the file pattern followed by "base" and, when
// ext is not empty, "." and ext: the path of an entry of the listing.
std::string entry_path(const std::string& file_pattern, const std::string& base, const std::string& ext);
// The drive and directory of the file pattern without its final "\" ("\"
// for the root): the directory to change into.
std::string pattern_directory(const std::string& file_pattern);

// Case-insensitive (ASCII) equality.
bool same_text(const std::string& a, const std::string& b);
