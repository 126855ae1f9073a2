// Building a database's two file names from the caller's DOS path.
//
// The path is normalised so that every way of writing one database gives
// one string (the open-database check compares these strings): '/' becomes
// '\', the drive and the current directory of that drive are filled in,
// "." and ".." components are resolved, everything is upper-cased, and the
// last component's extension is replaced by ".DB" or ".IDX" (or they are
// appended when it has none).  Limits: directory 64 characters, base name 8,
// extension 4 with its dot, the joined name 78; one dot in the last
// component at most.  A failure is code 16.
#include <cctype>
#include <string>
#include <vector>

#include "engine/handles.h"
#include "platform/dosfs.h"

namespace {

bool bad_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"' ||
         c == ':';
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits "\A\B\" into components, resolving "." and "..".  False when ".."
// climbs above the root.
bool resolve(const std::string& dir, std::vector<std::string>& parts) {
  size_t i = 0;
  while (i < dir.size()) {
    size_t j = dir.find('\\', i);
    if (j == std::string::npos) j = dir.size();
    std::string c = dir.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
      continue;
    }
    for (char ch : c)
      if (bad_char(ch)) return false;
    parts.push_back(c);
  }
  return true;
}

}  // namespace

bool build_file_names(const char* path, std::string& data, std::string& index) {
  const int16_t saved = db_error;
  db_error = db_err_filename;
  if (!path) return false;
  std::string s = path;
  for (char& c : s)
    if (c == '/') c = '\\';

  // Drive.
  char drive;
  std::string rest;
  size_t colon = s.find(':');
  if (colon != std::string::npos) {
    if (colon != 1 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    rest = s.substr(2);
  } else {
    int d = dos_get_drive();
    if (d < 0 || d > 25) return false;
    drive = static_cast<char>('A' + d);
    rest = s;
  }

  // Directory and last component.
  std::string dir, name;
  size_t slash = rest.rfind('\\');
  if (slash == std::string::npos) {
    name = rest;
  } else {
    dir = rest.substr(0, slash + 1);
    name = rest.substr(slash + 1);
  }
  if (name == "." || name == "..") {
    dir += name + "\\";
    name.clear();
  }
  if (dir.size() > 64) return false;
  std::vector<std::string> parts;
  if (dir.empty() || dir[0] != '\\') {
    std::string cwd;
    if (dos_get_cwd(drive - 'A' + 1, cwd) != 0) return false;
    if (!resolve(cwd, parts)) return false;
  }
  if (!resolve(dir, parts)) return false;
  // The 64-character limit is on the directory as given; the absolute one
  // is bounded by the limit on the whole name below.
  std::string full_dir = "\\";
  for (const std::string& p : parts) full_dir += p + "\\";

  // Base name and extension.
  std::string base = name, ext;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    base = name.substr(0, dot);
    ext = name.substr(dot);
  }
  // A DOS name has one dot at most: "X.Y.Z" would name X.Y.DB.
  if (base.empty() || base.size() > 8 || ext.size() > 4 || base.find('.') != std::string::npos)
    return false;
  for (char c : name)
    if (bad_char(c) || c == '\\') return false;

  std::string joined = upper(std::string(1, drive) + ":" + full_dir + base + ext);
  if (joined.size() > 78) return false;
  std::string stem = joined.substr(0, joined.size() - ext.size());
  data = stem + ".DB";
  index = stem + ".IDX";
  db_error = saved;
  return true;
}
