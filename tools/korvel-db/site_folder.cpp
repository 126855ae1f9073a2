// site_folder.cpp: the staging folder, the marker and the move into place
// of a web catalogue (site_folder.h).
#include "site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Builds a new site in a staging folder inside DIR and swaps it in, with a marker that tells later
// runs which files belong to the export. The calls go prepare, then the writes (open, append and
// close, or site_write in one go), then commit. The site_folder passed along holds the paths, the
// old and new file lists and the first error, which stops the later steps. The marker is rewritten
// at the end of prepare and on both sides of the move; the destructor uses the same state to undo
// an export that stopped before the move.
const char* const marker_name = ".korvel-export";
const char* const marker_magic = "korvel-db html export 1";

std::string reason(int error) { return std::strerror(error); }

bool fail(site_folder& f, const std::string& what, int error) {
  // A later failure leaves the first message in place; the false result lets a caller report and
  // return in one statement.
  if (f.error.empty()) f.error = what + ": " + reason(error);
  return false;
}

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    // A write may take fewer bytes than asked: if 60 of 100 are taken, the next round offers the
    // other 40.
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      // A write of zero bytes sets no errno, and the callers build their message from it.
      errno = ENOSPC;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void sync_folder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The marker, replaced whole: written beside, forced out, renamed.
bool write_marker(site_folder& f, const std::string& state, const std::vector<const std::string*>& files) {
  std::string text = std::string(marker_magic) + "\n" + state + "\n";
  for (const std::string* p : files) text += *p + "\n";
  const std::string path = f.dir + "/" + marker_name;
  const std::string temp = path + ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(f, "cannot write " + temp, errno);
  if (!write_all(fd, text.data(), text.size()) || ::fsync(fd) != 0) {
    // Kept before close and unlink, which may change errno.
    int e = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(f, "cannot write " + temp, e);
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return fail(f, "cannot write " + path, e);
  }
  // The rename itself lasts through a crash only once the folder is synced.
  sync_folder(f.dir);
  return true;
}

// Reads an old marker: false when the file is not one.
bool read_marker(const std::string& path, std::string& state, std::set<std::string>& files) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t line_end = text.find('\n');
  // The whole first line must match, so "korvel-db html export 10" is refused, as is a file
  // without a newline.
  if (line_end == std::string::npos || text.compare(0, line_end, marker_magic) != 0) return false;
  std::size_t pos = line_end + 1;
  bool first = true;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      state = line;
      first = false;
    } else if (!line.empty() && line.find("..") == std::string::npos && line[0] != '/') {
      // Commit deletes old names below DIR, so a line that is absolute or contains ".." never gets
      // into the list.
      files.insert(line);
    }
  }
  // A magic line with no state line after it does not count as a marker.
  return !first;
}

// A staging folder named by an old marker's state ("building X"): only a
// name of our own form, directly inside DIR.
std::string staging_of_state(const std::string& state) {
  for (const char* word : {"building ", "replacing "}) {
    std::size_t n = std::strlen(word);
    if (state.compare(0, n, word) == 0) {
      std::string name = state.substr(n);
      // The prefix is 12 characters long. A name with a slash is refused because the caller
      // deletes this folder with all it holds.
      if (name.compare(0, 12, ".korvel-new-") == 0 && name.find('/') == std::string::npos) return name;
    }
  }
  return "";
}

bool folder_is_empty(const std::string& path, int& error) {
  DIR* d = ::opendir(path.c_str());
  if (!d) {
    error = errno;
    return false;
  }
  bool empty = true;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  ::closedir(d);
  // Zero tells the caller that the result is a real answer; after a failed opendir, false does not
  // mean "not empty".
  error = 0;
  return empty;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  // With ec given, a file system error is not thrown, which matters in the destructor; a path
  // already gone is no error.
  std::filesystem::remove_all(path, ec);
}

}  // namespace

site_folder::~site_folder() {
  // Empty when prepare never made the folder, or when commit has moved everything and cleared it.
  if (staging.empty()) return;
  remove_tree(staging);
  if (moving) return;
  if (old_state.empty()) {
    ::unlink((dir + "/" + marker_name).c_str());
    if (made_dir) ::rmdir(dir.c_str());
    return;
  }
  std::vector<const std::string*> files;
  for (const std::string& p : old) files.push_back(&p);
  write_marker(*this, old_state, files);
}

bool site_prepare(site_folder& f, const std::string& dir, const std::vector<std::string>& subfolders) {
  // Trailing slashes go, so "out//" becomes "out", but "/" stays. The later substr(f.dir.size() +
  // 1) relies on exactly one slash being added after dir.
  f.dir = dir;
  while (f.dir.size() > 1 && f.dir.back() == '/') f.dir.pop_back();
  struct stat st;
  if (::stat(f.dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(f, "cannot use " + f.dir, errno);
    if (::mkdir(f.dir.c_str(), 0777) != 0) return fail(f, "cannot make the folder " + f.dir, errno);
    f.made_dir = true;
  } else if (!S_ISDIR(st.st_mode)) {
    f.error = f.dir + " is not a folder";
    return false;
  } else {
    int error = 0;
    bool empty = folder_is_empty(f.dir, error);
    if (error) return fail(f, "cannot read the folder " + f.dir, error);
    if (!empty) {
      std::string state;
      if (!read_marker(f.dir + "/" + marker_name, state, f.old)) {
        f.error = f.dir + " is not empty and holds no earlier export (no " + marker_name +
                  " written by korvel-db); give a new or an empty folder";
        return false;
      }
      // A run that was stopped left its staging folder: it is ours.
      std::string left = staging_of_state(state);
      if (!left.empty()) remove_tree(f.dir + "/" + left);
      // The old state named a staging folder that is now removed, so "incomplete" is what the
      // destructor would put back.
      f.old_state = left.empty() ? state : "incomplete";
    }
  }
  std::string templ = f.dir + "/.korvel-new-XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) return fail(f, "cannot write in " + f.dir, errno);
  f.staging = name.data();
  // site_open makes no folders, so each one used must be listed here, a parent before its child.
  for (const std::string& sub : subfolders)
    if (::mkdir((f.staging + "/" + sub).c_str(), 0777) != 0)
      return fail(f, "cannot write in " + f.dir, errno);
  std::vector<const std::string*> files;
  for (const std::string& p : f.old) files.push_back(&p);
  return write_marker(f, "building " + f.staging.substr(f.dir.size() + 1), files);
}

bool site_open(site_folder& f, site_file& file, const std::string& path) {
  file.folder = &f;
  file.path = path;
  file.fd = -1;
  if (f.failed()) return false;
  const std::string full = f.staging + "/" + path;
  file.fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file.fd < 0) return fail(f, "cannot write " + f.dir + "/" + path, errno);
  // Open a path once per export: commit renames each entry, and a second entry for the same path
  // would find its source already moved.
  f.written.push_back(path);
  return true;
}

bool site_append(site_file& file, const void* data, std::size_t n) {
  site_folder& f = *file.folder;
  // After a failure nothing is written, but the descriptor stays open until site_close is called.
  if (f.failed() || file.fd < 0) return false;
  if (!write_all(file.fd, static_cast<const char*>(data), n)) return fail(f, "cannot write " + f.dir + "/" + file.path, errno);
  return true;
}

bool site_close(site_file& file) {
  if (file.fd < 0) return false;
  int fd = file.fd;
  // Cleared first, so a second site_close cannot close a descriptor number that has since been
  // reused.
  file.fd = -1;
  if (::close(fd) != 0) return fail(*file.folder, "cannot write " + file.folder->dir + "/" + file.path, errno);
  return !file.folder->failed();
}

bool site_write(site_folder& f, const std::string& path, std::string_view data) {
  site_file file;
  if (!site_open(f, file, path)) return false;
  bool ok = site_append(file, data.data(), data.size());
  // site_close stands first so that it runs even when the append failed.
  return site_close(file) && ok;
}

bool site_commit(site_folder& f) {
  if (f.failed()) return false;
  // Every new file out on the device before any old one goes.
  int sfd = ::open(f.staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sfd < 0 || ::syncfs(sfd) != 0) {
    int e = errno;
    if (sfd >= 0) ::close(sfd);
    return fail(f, "cannot write in " + f.dir, e);
  }
  ::close(sfd);
  // "d/12.html" gives "d/". The trailing slash marks a folder in the marker, and sorted order puts
  // "a/" before "a/b/", so parents are made first.
  std::set<std::string> folders;  // the sub-folders of the new files
  for (const std::string& p : f.written)
    for (std::string d = parent_of(p); !d.empty(); d = parent_of(d)) folders.insert(d + "/");
  // Nothing that another hand put in DIR is overwritten.
  for (const std::string& p : f.written) {
    struct stat st;
    // This loop ends before the first change to DIR. lstat also catches a symbolic link whose
    // target is missing.
    if (f.old.count(p) == 0 && ::lstat((f.dir + "/" + p).c_str(), &st) == 0) {
      f.error = f.dir + "/" + p + " was not written by korvel-db export; move it away and export again";
      return false;
    }
  }
  std::set<std::string> fresh(f.written.begin(), f.written.end());
  fresh.insert(folders.begin(), folders.end());
  std::vector<const std::string*> both;
  for (const std::string& p : f.old) both.push_back(&p);
  for (const std::string& p : fresh)
    if (!f.old.count(p)) both.push_back(&p);
  const std::string staging_name = f.staging.substr(f.dir.size() + 1);
  // Written before the first move: if the run is killed halfway, the next export finds the moved
  // files named here and does not take them for someone else's.
  if (!write_marker(f, "replacing " + staging_name, both)) return false;
  f.moving = true;
  for (const std::string& d : folders) {
    const std::string full = f.dir + "/" + d.substr(0, d.size() - 1);
    if (::mkdir(full.c_str(), 0777) != 0 && errno != EEXIST) return fail(f, "cannot make " + full, errno);
  }
  for (const std::string& p : f.written) {
    const std::string to = f.dir + "/" + p;
    // Staging lies inside DIR, so a rename normally stays on one file system and replaces an old
    // file in one step.
    if (::rename((f.staging + "/" + p).c_str(), to.c_str()) != 0) return fail(f, "cannot move " + to + " into place", errno);
  }
  // What the old site had and the new one has not: files first, then the
  // folders, deepest first, when nothing else is left in them.
  for (const std::string& p : f.old)
    if (!fresh.count(p) && p.back() != '/') ::unlink((f.dir + "/" + p).c_str());
  // Reverse order reaches "a/b/" before "a/". rmdir fails on a folder that still holds something,
  // and that failure is deliberately ignored.
  for (auto it = f.old.rbegin(); it != f.old.rend(); ++it)
    if (!fresh.count(*it) && it->back() == '/') ::rmdir((f.dir + "/" + it->substr(0, it->size() - 1)).c_str());
  remove_tree(f.staging);
  // From here the destructor has nothing to undo.
  f.staging.clear();
  int dfd = ::open(f.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::syncfs(dfd);
    ::close(dfd);
  }
  std::vector<const std::string*> now;
  for (const std::string& p : fresh) now.push_back(&p);
  // If this fails, the marker still says "replacing" and names both sites, so a later export can
  // start from it.
  if (!write_marker(f, "complete", now)) return false;
  f.old.clear();
  return true;
}
