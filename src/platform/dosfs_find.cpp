// Directory search: find first / find next with DOS wildcards and the DOS
// attribute mask.
//
// Wildcards are matched the way DOS matches them: the pattern and each
// name are laid out as the 11 characters of a file control block (8 of
// name, 3 of extension, blank-padded); "*" fills the rest of its field
// with "?", and "?" matches any character, a padding blank included.  So
// "*.*" matches everything, "*" only names without an extension, and
// "A*.B?" names beginning with A whose extension is B or B and one more.
//
// The mask: read-only and archive entries are always returned; hidden,
// system, directory and volume-label entries only when the mask has their
// bit; a mask of the volume bit alone returns the volume label only.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/dosfs.h"
#include "platform/drives_access.h"
#include "platform/hostfs.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void fill_field(const std::string& text, char* field, std::size_t width) {
  std::memset(field, ' ', width);
  for (std::size_t i = 0, j = 0; i < text.size() && j < width; ++i) {
    if (text[i] == '*') {
      while (j < width) field[j++] = '?';
      break;
    }
    field[j++] = text[i];
  }
}

bool wanted(uint8_t attributes, int mask) {
  if ((mask & 0x3F) == dos_attr_volume) return attributes & dos_attr_volume;
  int special = attributes & (dos_attr_hidden | dos_attr_system | dos_attr_directory | dos_attr_volume);
  return (special & ~mask) == 0;
}

void dos_fcb_pattern(const std::string& pattern, char fcb[11]) {
  std::string p = upper(pattern);
  if (p == "." || p == "..") {
    fill_field(p, fcb, 8);
    std::memset(fcb + 8, ' ', 3);
    return;
  }
  std::size_t dot = p.find('.');
  fill_field(dot == std::string::npos ? p : p.substr(0, dot), fcb, 8);
  fill_field(dot == std::string::npos ? std::string() : p.substr(dot + 1), fcb + 8, 3);
}

bool dos_fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

}  // namespace

bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
  char p[11], n[11];
  dos_fcb_pattern(pattern, p);
  dos_fcb_pattern(name, n);
  return dos_fcb_match(p, n);
}

int dos_find_first(const char* file_pattern, int attributes, dos_find* find) {
  if (!find) {
    access_set_error(dos_err_function);
    return -1;
  }
  *find = dos_find{};
  dos_path parsed;
  int error = 0;
  if (dos_path_parse(file_pattern, parsed, error) != 0) {
    access_set_error(error);
    return -1;
  }
  if (parsed.parts.empty() || parsed.trailing_separator) {
    // A directory with no name to look for: nothing matches.  The drive is
    // still looked at, so that "B:" alone on an empty or unmapped drive
    // raises "Drive not ready" as "B:\*.*" does.
    int rc = access_run(parsed.drive, false, [&]() {
      access_target t;
      return access_locate(file_pattern, t);
    });
    access_set_error(rc != 0 ? rc : 2);
    return -1;
  }
  std::vector<dos_entry> found;
  int rc = access_run(parsed.drive, false, [&]() {
    found.clear();
    access_target t;
    int r = access_locate(file_pattern, t);
    if (r != 0) return r;
    std::vector<std::string> dir(t.path.parts.begin(), t.path.parts.end() - 1);
    char pattern[11];
    dos_fcb_pattern(t.path.parts.back(), pattern);
    if (t.kind == drive_kind::host_dir) {
      std::string host;
      int e = 0;
      if (hostfs_resolve(t.root, dir, host, nullptr, e) != 0) return e == dos_err_access_denied ? dos_err_access_denied : dos_err_path_not_found;
      std::vector<host_entry> entries;
      int err = hostfs_list(host, !dir.empty(), entries);
      if (err != 0) return err == ENOTDIR || err == ENOENT ? 3 : 5;
      for (const host_entry& he : entries) {
        char name[11];
        dos_fcb_pattern(he.entry.name, name);
        if (wanted(he.entry.attributes, attributes) && dos_fcb_match(pattern, name)) found.push_back(he.entry);
      }
      return 0;
    }
    fat_volume volume;
    r = access_mount(t, volume);
    if (r != 0) return r;
    fat_entry directory;
    r = fat_resolve(volume, dir, directory);
    if (r >= access_device) return r;
    if (r != 0 || !(directory.entry.attributes & dos_attr_directory)) return dos_err_path_not_found;
    std::vector<fat_entry> entries;
    r = fat_read_dir(volume, directory.cluster, entries);
    if (r != 0) return r;
    for (const fat_entry& fe : entries) {
      if (!wanted(fe.entry.attributes, attributes)) continue;
      char name[11];
      if (fe.entry.attributes & dos_attr_volume) std::memcpy(name, fe.raw_name, 11);
      else dos_fcb_pattern(fe.entry.name, name);
      if (dos_fcb_match(pattern, name)) found.push_back(fe.entry);
    }
    return 0;
  });
  if (rc != 0) {
    access_set_error(rc);
    return -1;
  }
  if (found.empty()) {
    access_set_error(dos_err_file_not_found);
    return -1;
  }
  find->pending = std::move(found);
  find->entry = find->pending[0];
  find->next = 1;
  access_set_error(0);
  return 0;
}

int dos_find_next(dos_find* find) {
  if (!find || find->next >= find->pending.size()) {
    access_set_error(dos_err_no_more_files);
    return -1;
  }
  find->entry = find->pending[find->next++];
  access_set_error(0);
  return 0;
}
