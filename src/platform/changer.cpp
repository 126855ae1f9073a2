// changer.cpp: expanding image paths into a sequence of diskettes, and the
// changer of a drive that steps through them.
//
// A file is told apart by its name first (an image extension, an archive
// extension) and then by its first bytes: a small file of text is a list
// of paths, anything else is an image.  A FAT boot sector always holds NUL
// bytes, so no diskette image is ever taken for a list.  Lists may name
// folders, archives and further lists, to a depth of eight; a list that
// names itself, directly or through the lists it names, is a problem.
#include "platform/changer.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

#include "platform/drive_image.h"
#include "platform/drives.h"

namespace {

// A list given on the command line is read at depth 0 and its entries at depth 1, so lists at
// depths 0 to 7 are expanded and one met at depth 8 is reported instead.
constexpr int list_depth_limit = 8;
constexpr std::size_t list_size_limit = 1 << 20;

std::string base_name(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result can go straight to join: "lists/set.txt" gives "lists", "/set.txt" gives "/", and a
// bare "set.txt" gives ".", which join drops again.
std::string folder_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Only the last dot counts, and a leading dot is no extension: "DISK07.IMG" gives "DISK07", while
// ".IMG" stays whole so that a title is not left empty.
std::string without_extension(const std::string& name) {
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A small file of text: no NUL and no control bytes other than white space.
bool text_file(const std::string& path, std::string& content) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  content.clear();
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    content.append(buffer, n);
    // Reading stops once the content is past the limit, so a large image without an extension is
    // not pulled into memory whole; the size test below then refuses it.
    if (content.size() > list_size_limit) break;
  }
  std::fclose(f);
  // An empty file is not a list either, so add_file goes on to take it as an image.
  if (content.empty() || content.size() > list_size_limit) return false;
  for (unsigned char c : content)
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != '\v') return false;
  return true;
}

struct expander {
  changer_expansion out;
  // What has been taken already: (device, inode, archive position + 1, or
  // 0 for the file itself).
  std::set<std::tuple<dev_t, ino_t, uint64_t>> seen;
  // The lists being expanded, outermost first: a list that names one of
  // them (itself, or a list that names it) would name its own images again
  // and again, so it is refused.
  struct open_list {
    dev_t device;
    ino_t inode;
    std::string path;
  };
  std::vector<open_list> lists;

  void problem(const std::string& path, const std::string& why) {
    out.problems.push_back(path + ": " + why);
  }

  // Goes by device and inode, not by spelling, so the same file reached through a symbolic link or
  // another relative path still counts as a repeat. A repeat adds a note, not a problem.
  bool first_time(const struct stat& st, uint64_t position, const std::string& name) {
    if (seen.insert({st.st_dev, st.st_ino, position}).second) return true;
    out.notes.push_back(name + ": named twice; read once");
    return false;
  }

  void add_image(const std::string& path, const struct stat& st) {
    if (!first_time(st, 0, path)) return;
    changer_image image;
    image.path = path;
    image.name = path;
    image.short_name = base_name(path);
    image.title = without_extension(image.short_name);
    out.images.push_back(std::move(image));
  }

  void add_archive(const std::string& path, const struct stat& st) {
    std::vector<archive_member> members;
    std::vector<std::string> left_out, skipped;
    std::string why;
    int rc = archive_list(path, members, left_out, skipped, why);
    for (const std::string& line : left_out) problem(path, line);
    for (const std::string& line : skipped) out.notes.push_back(path + ": " + line);
    if (rc != 0) {
      problem(path, why);
      return;
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const archive_member& a, const archive_member& b) {
                       return changer_natural_less(a.name, b.name);
                     });
    for (const archive_member& m : members) {
      std::string name = base_name(path) + ":" + m.name;
      if (!first_time(st, m.position + 1, name)) continue;
      changer_image image;
      image.path = path;
      image.in_archive = true;
      image.member = m;
      image.name = path + ":" + m.name;
      image.short_name = base_name(m.name);
      image.title = without_extension(image.short_name);
      out.images.push_back(std::move(image));
    }
  }

  void add_folder(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
      problem(path, std::strerror(errno));
      return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.empty() || name[0] == '.') continue;
      if (!image_file_name(name) && !archive_file_name(name)) continue;
      names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), changer_natural_less);
    std::size_t before = out.images.size();
    std::size_t problems_before = out.problems.size();
    for (const std::string& name : names) {
      std::string full = join(path, name);
      struct stat st;
      if (stat(full.c_str(), &st) != 0) {
        problem(full, std::strerror(errno));
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;  // sub-folders are not entered
      add_file(full, st, 0, full);
    }
    if (out.images.size() == before && out.problems.size() == problems_before)
      problem(path, "no diskette images in this folder");
  }

  // Where the list of st is among those being expanded, or lists.size().
  std::size_t open_list_index(const struct stat& st) const {
    std::size_t i = 0;
    while (i < lists.size() && (lists[i].device != st.st_dev || lists[i].inode != st.st_ino)) ++i;
    return i;
  }

  void add_list(const std::string& path, const struct stat& st, const std::string& content, int depth,
                const std::string& shown) {
    if (std::size_t open = open_list_index(st); open < lists.size()) {
      std::string through;
      for (std::size_t j = open + 1; j < lists.size(); ++j) through += (through.empty() ? "" : ", ") + lists[j].path;
      problem(shown, through.empty() ? "the list names itself" : "the list names itself through " + through);
      return;
    }
    if (depth >= list_depth_limit) {
      problem(path, "lists nested too deep");
      return;
    }
    lists.push_back({st.st_dev, st.st_ino, path});
    std::size_t start = 0;
    int line_number = 0;
    while (start < content.size()) {
      std::size_t end = content.find('\n', start);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(start, end - start);
      start = end + 1;
      ++line_number;
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
      std::size_t first = 0;
      while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
      line.erase(0, first);
      if (line.empty() || line[0] == '#') continue;
      std::string target = line[0] == '/' ? line : join(folder_of(path), line);
      add_path(target, depth + 1, path + " line " + std::to_string(line_number));
    }
    lists.pop_back();
  }

  // `shown` is how messages name the path (add_path).
  void add_file(const std::string& path, const struct stat& st, int depth, const std::string& shown) {
    if (S_ISBLK(st.st_mode)) return add_image(path, st);
    std::string name = base_name(path);
    if (image_file_name(name)) return add_image(path, st);
    if (archive_file_name(name)) return add_archive(path, st);
    std::string content;
    if (S_ISREG(st.st_mode) && text_file(path, content)) {
      // A list named again from inside itself is refused by add_list, not
      // passed over as a repeat.
      if (open_list_index(st) == lists.size() && !first_time(st, 0, path)) return;
      return add_list(path, st, content, depth, shown);
    }
    add_image(path, st);
  }

  // `from` names where the path came from, for messages.
  void add_path(const std::string& path, int depth, const std::string& from = "") {
    const std::string shown = from.empty() ? path : from + ": " + path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      problem(shown, errno == ENOENT ? "no such file or folder" : std::strerror(errno));
      return;
    }
    if (S_ISDIR(st.st_mode)) return add_folder(path);
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
      problem(shown, "not a file, a folder or a block device");
      return;
    }
    add_file(path, st, depth, shown);
  }
};

}  // namespace

// Walks both names together, comparing a run of digits as one unit and any other character by its
// lower case. The result must be a strict ordering, because std::sort and std::stable_sort rely on
// it.
bool changer_natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (std::isdigit(x) && std::isdigit(y)) {
      std::size_t i_end = i, j_end = j;
      while (i_end < a.size() && std::isdigit(static_cast<unsigned char>(a[i_end]))) ++i_end;
      while (j_end < b.size() && std::isdigit(static_cast<unsigned char>(b[j_end]))) ++j_end;
      std::size_t i_lead = i, j_lead = j;
      while (i_lead + 1 < i_end && a[i_lead] == '0') ++i_lead;
      while (j_lead + 1 < j_end && b[j_lead] == '0') ++j_lead;
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text. Nothing is converted, so a run of any length cannot overflow: in DISK2
      // and DISK10 the lengths are 1 and 2, so DISK2 comes first. A run of zeros keeps its last
      // one.
      std::size_t i_len = i_end - i_lead, j_len = j_end - j_lead;
      if (i_len != j_len) return i_len < j_len;
      int c = a.compare(i_lead, i_len, b, j_lead, j_len);
      if (c != 0) return c < 0;
      i = i_end;
      j = j_end;
      continue;
    }
    int lx = std::tolower(x), ly = std::tolower(y);
    if (lx != ly) return lx < ly;
    ++i;
    ++j;
  }
  // Equal but for case and leading zeros: byte order keeps the sort strict.
  if (i == a.size() && j == b.size()) return a < b;
  // One name ran out first and is the start of the other, so the shorter sorts first: "DISK"
  // before "DISK1".
  return i == a.size();
}

changer_expansion changer_expand(const std::vector<std::string>& paths) {
  expander e;
  for (const std::string& path : paths) e.add_path(path, 0);
  return std::move(e.out);
}

int changer_load(int drive, std::vector<changer_image> images) {
  drive_source* source = drives_source(drive);
  if (!source) return -1;
  auto changer = std::make_shared<drive_changer>();
  changer->images = std::move(images);
  // The changer must be attached before changer_insert, which finds it through the drive.
  source->changer = changer;
  source->mapped = true;
  changer_insert(drive, 0);
  return 0;
}

drive_changer* changer_of(int drive) {
  drive_source* source = drives_source(drive);
  return source ? source->changer.get() : nullptr;
}

void changer_insert(int drive, std::size_t index) {
  drive_changer* c = changer_of(drive);
  if (!c) return;
  drive_source* source = drives_source(drive);
  // An index past the end is clamped to images.size(), the one value that stands for the empty
  // drive.
  c->current = std::min(index, c->images.size());
  c->taken = false;
  // The old image is let go before the next is decompressed, so the changer does not hold two at
  // once.
  c->data.reset();
  c->failure = 0;
  c->problem.clear();
  source->cwd.clear();
  if (c->current >= c->images.size()) {
    archive_close_reader();
    return;
  }
  const changer_image& image = c->images[c->current];
  source->path = image.path;
  if (!image.in_archive) return;
  std::string why;
  int rc = archive_read_member(image.path, image.member, c->data, why);
  if (rc != 0) {
    // Results from 100 up carry the INT 24h code above 100, so 104 becomes 4; any other failure is
    // given as 7. The image stays current with its failure recorded.
    c->failure = rc >= 100 ? rc - 100 : 7;
    c->problem = why;
  }
}

const changer_image* changer_current(int drive) {
  drive_changer* c = changer_of(drive);
  if (!c || c->current >= c->images.size()) return nullptr;
  return &c->images[c->current];
}

std::string changer_problem(int drive) {
  drive_changer* c = changer_of(drive);
  if (!c || c->current >= c->images.size()) return "";
  if (!c->problem.empty()) return c->problem;
  const changer_image& image = c->images[c->current];
  image_source source;
  source.path = image.path;
  source.memory = c->data;
  source.name = image.name;
  return image_problem(source);
}

// Moves on only if the current image was taken, so asking again without an answer shows the same
// diskette. changer_insert clears `taken`, so one answer advances one image.
std::string changer_prompt(int drive) {
  drive_changer* c = changer_of(drive);
  if (!c) return "";
  if (c->taken) changer_insert(drive, c->current + 1);
  std::string letter(1, static_cast<char>('A' + drive));
  if (c->current >= c->images.size())
    return letter + ": empty -- all " + std::to_string(c->images.size()) + " images done";
  return letter + ": " + c->images[c->current].short_name + " (" + std::to_string(c->current + 1) +
         " of " + std::to_string(c->images.size()) + ")";
}

void changer_taken(int drive) {
  drive_changer* c = changer_of(drive);
  // An empty drive is never marked as taken, so later prompts keep reporting that all images are
  // done.
  if (c && c->current < c->images.size()) c->taken = true;
}

// Unlike the prompt, this moves on whether or not the image was taken. After the last image the
// drive becomes empty, and further retries do nothing.
void changer_retry(int drive) {
  drive_changer* c = changer_of(drive);
  if (c && c->current < c->images.size()) changer_insert(drive, c->current + 1);
}
