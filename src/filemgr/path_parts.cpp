// path_parts.cpp: splitting and joining DOS paths (see path_parts.h).
#include "filemgr/path_parts.h"

#include <cctype>

#include "platform/dosfs.h"

namespace {

// Rewrites file patterns by splitting them, changing some parts and putting the parts back
// together, so the drive carries over. No state is kept between calls. Only absolute_pattern asks
// DOS for anything, namely a drive's current directory; the other functions work on the strings
// alone.
void default_patterns(path_parts& p) {
  if (p.name.empty()) p.name = "*";
  if (p.extension.empty()) p.extension = ".*";
}

}  // namespace

path_parts split_path(const std::string& path) {
  path_parts p;
  std::string rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    p.drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  std::size_t cut = rest.find_last_of("\\/");
  if (cut != std::string::npos) {
    p.directory = rest.substr(0, cut + 1);
    rest = rest.substr(cut + 1);
  }
  std::size_t dot = rest.rfind('.');
  // "." and ".." are names, not extensions.
  if (rest == "." || rest == "..") dot = std::string::npos;
  if (dot == std::string::npos) {
    p.name = rest;
  } else {
    p.name = rest.substr(0, dot);
    p.extension = rest.substr(dot);
  }
  return p;
}

std::string join_path(const path_parts& p) {
  std::string out = p.drive + p.directory;
  bool more = !p.name.empty() || !p.extension.empty();
  // A bare drive gets no separator: "C:" with "A.TXT" stays "C:A.TXT", relative to that drive's
  // current directory, where "C:\A.TXT" would mean the root.
  if (more && !p.directory.empty() && p.directory.back() != '\\' && p.directory.back() != '/')
    out += '\\';
  return out + p.name + p.extension;
}

std::string absolute_pattern(const std::string& file_pattern) {
  path_parts p = split_path(file_pattern);
  if (!p.directory.empty() && (p.directory[0] == '\\' || p.directory[0] == '/')) return file_pattern;
  // 0 stands for the default drive, and letters count from A = 1, so "c:" gives 3.
  int drive = p.drive.empty() ? 0 : std::toupper(static_cast<unsigned char>(p.drive[0])) - 'A' + 1;
  if (drive < 0 || drive > 26) return file_pattern;
  std::string cwd;
  if (dos_get_cwd(drive, cwd) != 0) return file_pattern;
  // cwd comes without a leading "\" and is empty at the root: "GAMES" and "OLD\" give
  // "\GAMES\OLD\", while the root gives "\OLD\".
  p.directory = "\\" + cwd + (cwd.empty() ? "" : "\\") + p.directory;
  return join_path(p);
}

std::string pattern_into(const std::string& file_pattern, const std::string& name) {
  path_parts p = split_path(file_pattern);
  if (p.directory.empty()) p.directory = "\\";
  if (p.directory.back() != '\\') p.directory += '\\';
  // No "\" is needed after name: default_patterns leaves a name and extension, so join_path adds
  // it.
  p.directory += name;
  default_patterns(p);
  return join_path(p);
}

std::string pattern_up(const std::string& file_pattern) {
  path_parts p = split_path(file_pattern);
  std::string dir = p.directory;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  std::size_t cut = dir.rfind('\\');
  // "\GAMES\OLD\" has lost its final "\" here, so the cut keeps "\GAMES\"; the root has become
  // empty and goes back to "\".
  p.directory = cut == std::string::npos ? "\\" : dir.substr(0, cut + 1);
  default_patterns(p);
  return join_path(p);
}

std::string entry_path(const std::string& file_pattern, const std::string& base, const std::string& ext) {
  path_parts p = split_path(file_pattern);
  p.name = base;
  p.extension = ext.empty() ? "" : "." + ext;
  return join_path(p);
}

std::string pattern_directory(const std::string& file_pattern) {
  path_parts p = split_path(file_pattern);
  std::string dir = p.directory;
  // A lone "\" stays, since "C:" without it would not mean the root.
  if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  return p.drive + dir;
}

bool same_text(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
