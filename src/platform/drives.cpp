// The drive map and DOS path parsing.
//
// The map is one table of 26 letters.  It is filled lazily: the first use
// records the process's current directory as the start directory and maps
// C: to it, unless --drive has already given C: a source.  DOS keeps a
// current directory per drive and one current drive; both live here, as
// lists of upper-case DOS names, so that dos_get_cwd returns what DOS
// would ("CAT\DISKS") whatever case the host names have.
#include "platform/drives.h"

#include "platform/changer.h"
#include "platform/drive_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstring>

namespace {

struct drive_table {
  bool initialised = false;
  std::string start_directory;
  std::array<drive_source, 26> drives;
  int current = 2;
};

// Never destroyed, for the same reason as the open-file table: exit
// routines still reach files after static destructors have run.
drive_table& table() {
  static drive_table& t = *new drive_table;
  if (!t.initialised) {
    t.initialised = true;
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer)) t.start_directory = buffer;
    else t.start_directory = "/";
    if (!t.drives[2].mapped) {
      t.drives[2].path = t.start_directory;
      t.drives[2].mapped = true;
    }
  }
  return t;
}

std::string absolute_host_path(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const std::string& base = table().start_directory;
  if (base == "/") return "/" + path;
  return base + "/" + path;
}

}  // namespace

int drives_map(int drive, const std::string& host_path) {
  if (drive < 0 || drive >= 26 || host_path.empty()) return -1;
  drive_table& t = table();
  drive_source& d = t.drives[drive];
  d.path = absolute_host_path(host_path);
  while (d.path.size() > 1 && d.path.back() == '/') d.path.pop_back();
  d.cwd.clear();
  d.mapped = true;
  d.changer.reset();
  return 0;
}

drive_source* drives_source(int drive) {
  if (drive < 0 || drive >= 26) return nullptr;
  return &table().drives[drive];
}

bool drives_mapped(int drive) {
  drive_source* d = drives_source(drive);
  return d && d->mapped;
}

drive_kind drives_kind(int drive) {
  drive_source* d = drives_source(drive);
  if (!d || !d->mapped) return drive_kind::none;
  if (d->changer) {
    const drive_changer& c = *d->changer;
    if (c.current >= c.images.size()) return drive_kind::none;
    if (c.images[c.current].in_archive) return drive_kind::image;
  }
  struct stat st;
  if (stat(d->path.c_str(), &st) != 0) return drive_kind::none;
  if (S_ISDIR(st.st_mode)) return drive_kind::host_dir;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return drive_kind::image;
  return drive_kind::none;
}

int drives_count() {
  drive_table& t = table();
  int count = 3;
  for (int i = 0; i < 26; ++i)
    if (t.drives[i].mapped && i + 1 > count) count = i + 1;
  return count;
}

int drives_current() { return table().current; }

void drives_set_current(int drive) {
  if (drive >= 0 && drive < 26) table().current = drive;
}

const std::string& drives_start_directory() { return table().start_directory; }

std::vector<std::string> drives_describe() {
  std::vector<std::string> lines;
  drive_table& t = table();
  for (int i = 0; i < 26; ++i) {
    const drive_source& d = t.drives[i];
    if (!d.mapped) continue;
    std::string kind;
    struct stat st;
    if (d.changer) {
      const drive_changer& c = *d.changer;
      std::string count = std::to_string(c.images.size()) + " image" + (c.images.size() == 1 ? "" : "s");
      if (c.current >= c.images.size())
        kind = "image changer, " + count + ", empty";
      else
        kind = "image changer, " + count + ", " + c.images[c.current].name + " in the drive";
      lines.push_back(std::string(1, static_cast<char>('A' + i)) + ": = " + kind);
      continue;
    }
    if (stat(d.path.c_str(), &st) != 0) kind = "not ready";
    else if (S_ISDIR(st.st_mode)) kind = "directory";
    else if (S_ISBLK(st.st_mode)) kind = "block device, read-only";
    else if (const std::string described = image_describe(d.path); described.empty())
      kind = "diskette image, read-only";
    else
      kind = described + ", read-only";
    lines.push_back(std::string(1, static_cast<char>('A' + i)) + ": = " + d.path + " (" + kind + ")");
  }
  return lines;
}

void drives_reset() {
  drive_table& t = table();
  t = drive_table{};
  table();
}

int dos_path_parse(const char* path, dos_path& out, int& error) {
  out = dos_path{};
  error = 0;
  if (!path) {
    error = 3;
    return -1;
  }
  std::string p(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  std::size_t pos = 0;
  if (p.size() >= 2 && p[1] == ':') {
    unsigned char letter = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(p[0])));
    if (letter < 'A' || letter > 'Z') {
      error = 15;
      return -1;
    }
    out.drive = letter - 'A';
    pos = 2;
  } else {
    out.drive = drives_current();
  }
  drive_source* source = drives_source(out.drive);
  if (!source) {
    error = 15;
    return -1;
  }
  std::vector<std::string> parts;
  if (pos < p.size() && p[pos] == '\\') {
    ++pos;
  } else {
    parts = source->cwd;
  }
  std::string rest = p.substr(pos);
  if (!rest.empty() && rest.back() == '\\') out.trailing_separator = true;
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      // "A:\\X": an empty component, which DOS refuses; a single trailing
      // separator was handled above.
      if (end == rest.size()) break;
      error = 3;
      return -1;
    }
    if (part == ".") continue;
    if (part == "..") {
      if (parts.empty()) {
        error = 3;
        return -1;
      }
      parts.pop_back();
      continue;
    }
    // DOS ignores trailing dots and blanks in a name ("FILE." is "FILE").
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (part.empty()) {
      error = 3;
      return -1;
    }
    parts.push_back(part);
  }
  out.parts = std::move(parts);
  return 0;
}
