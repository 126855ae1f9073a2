// Host directories as DOS directories.
//
// DOS knows only 8.3 names in upper case; the host has long names in any
// case.  A host name that already is an 8.3 name is shown upper-cased; any
// other gets a VFAT-style alias (NAME~1.EXT).  Aliases are computed afresh
// from the directory's contents whenever it is listed or searched, so they
// must come out the same every time: they depend only on the sorted host
// names that share their stem.  Looking a DOS name up accepts the host
// name itself (in any case) as well as the short name, so that names the
// program created itself are found as it wrote them.
#include "platform/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <map>
#include <set>

namespace {

bool short_name_char(unsigned char c) {
  if (std::isalnum(c)) return c < 0x80;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The stem and extension an alias is built from: leading dots and all
// blanks and inner dots dropped, other characters DOS does not allow
// replaced by '_', upper case.
void alias_parts(const std::string& name, std::string& stem, std::string& ext) {
  std::string n = name;
  std::size_t lead = n.find_first_not_of('.');
  n = lead == std::string::npos ? std::string() : n.substr(lead);
  std::size_t dot = n.rfind('.');
  std::string base = dot == std::string::npos ? n : n.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : n.substr(dot + 1);
  auto clean = [](const std::string& s, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < s.size() && out.size() < limit; ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == ' ' || c == '.') continue;
      if (c >= 0x80) {
        // One '_' for a whole UTF-8 sequence.
        while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
        out += '_';
        continue;
      }
      out += short_name_char(c) ? static_cast<char>(std::toupper(c)) : '_';
    }
    return out;
  };
  stem = clean(base, 6);
  ext = clean(extension, 3);
  if (stem.empty()) stem = "_";
}

}  // namespace

bool hostfs_is_short_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t dot = name.find('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : base)
    if (!short_name_char(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!short_name_char(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<std::string> hostfs_short_names(const std::vector<std::string>& host_names) {
  std::vector<std::size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  std::vector<std::string> result(host_names.size());
  std::set<std::string> taken;
  std::vector<std::size_t> need_alias;
  for (std::size_t i : order) {
    const std::string& name = host_names[i];
    if (hostfs_is_short_name(name)) {
      std::string s = upper(name);
      if (taken.insert(s).second) {
        result[i] = s;
        continue;
      }
    }
    need_alias.push_back(i);
  }
  // The next number to try for each stem and extension: every smaller one
  // was taken when it was tried, and taken names stay taken, so starting
  // there gives the same aliases as starting from 1, without going over
  // the same numbers again for each of many names that share a stem.
  std::map<std::pair<std::string, std::string>, unsigned> next_number;
  for (std::size_t i : need_alias) {
    std::string stem, ext;
    alias_parts(host_names[i], stem, ext);
    unsigned& next = next_number[{stem, ext}];
    for (unsigned n = next ? next : 1;; ++n) {
      next = n + 1;
      std::string tail = "~" + std::to_string(n);
      std::string s = stem.substr(0, std::min(stem.size(), 8 - tail.size())) + tail;
      if (!ext.empty()) s += "." + ext;
      if (taken.insert(s).second) {
        result[i] = s;
        break;
      }
    }
  }
  return result;
}

void hostfs_pack_time(time_t t, uint16_t* date, uint16_t* time) {
  struct tm tm {};
  int year = 0;
  if (localtime_r(&t, &tm)) year = tm.tm_year + 1900;
  if (year < 1980) {
    *date = (0 << 9) | (1 << 5) | 1;
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

time_t hostfs_unpack_time(uint16_t date, uint16_t time) {
  struct tm tm {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

dos_entry hostfs_entry(const std::string& dos_name, const std::string& host_name,
                       const std::string& host_path, const struct stat& st) {
  dos_entry e;
  e.name = dos_name;
  if (S_ISDIR(st.st_mode)) e.attributes |= dos_attr_directory;
  else e.attributes |= dos_attr_archive;
  if (faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0) e.attributes |= dos_attr_readonly;
  if (!host_name.empty() && host_name[0] == '.' && host_name != "." && host_name != "..")
    e.attributes |= dos_attr_hidden;
  hostfs_pack_time(st.st_mtime, &e.date, &e.time);
  if (S_ISDIR(st.st_mode)) e.size = 0;
  else if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) e.size = 0xFFFFFFFFu;
  else e.size = static_cast<uint32_t>(st.st_size);
  return e;
}

int hostfs_list(const std::string& dir, bool with_dots, std::vector<host_entry>& out) {
  out.clear();
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return errno ? errno : EIO;
  struct kept {
    std::string name;
    struct stat st;
  };
  std::vector<kept> items;
  errno = 0;
  while (struct dirent* de = readdir(d.get())) {
    std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (stat((dir + "/" + name).c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    items.push_back({name, st});
  }
  std::sort(items.begin(), items.end(), [](const kept& a, const kept& b) { return a.name < b.name; });
  std::vector<std::string> names;
  for (const kept& k : items) names.push_back(k.name);
  std::vector<std::string> shorts = hostfs_short_names(names);
  if (with_dots) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) out.push_back({".", hostfs_entry(".", ".", dir, st)});
    if (stat((dir + "/..").c_str(), &st) == 0) out.push_back({"..", hostfs_entry("..", "..", dir + "/..", st)});
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string path = dir + "/" + items[i].name;
    out.push_back({items[i].name, hostfs_entry(shorts[i], items[i].name, path, items[i].st)});
  }
  return 0;
}

int hostfs_lookup(const std::string& dir, const std::string& name, std::string& host_name,
                  std::string& dos_name, int& errno_out) {
  errno_out = 0;
  // Fast path: the name exists exactly as given and is its own DOS name.
  if (hostfs_is_short_name(name) && upper(name) == name) {
    struct stat st;
    if (stat((dir + "/" + name).c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
      host_name = name;
      dos_name = name;
      return 0;
    }
  }
  std::string wanted = upper(name);
  // A name that is not there at all, found so without a stat of every
  // entry: a DOS name without '~' is the upper case of a short host name,
  // so every match below is a host name equal to this one but for case.
  if (wanted.find('~') == std::string::npos) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (d) {
      bool near = false;
      while (struct dirent* de = readdir(d.get()))
        if (strcasecmp(de->d_name, name.c_str()) == 0) {
          near = true;
          break;
        }
      if (!near) return -1;
    }
  }
  std::vector<host_entry> entries;
  int rc = hostfs_list(dir, false, entries);
  if (rc != 0) {
    errno_out = rc;
    return -1;
  }
  const host_entry* found = nullptr;
  for (const host_entry& e : entries)
    if (e.host_name == name) {
      found = &e;
      break;
    }
  if (!found)
    for (const host_entry& e : entries)
      if (e.entry.name == wanted) {
        found = &e;
        break;
      }
  if (!found)
    for (const host_entry& e : entries)
      if (strcasecmp(e.host_name.c_str(), name.c_str()) == 0) {
        found = &e;
        break;
      }
  if (!found) return -1;
  host_name = found->host_name;
  dos_name = found->entry.name;
  return 0;
}

int hostfs_resolve(const std::string& root, const std::vector<std::string>& parts,
                   std::string& host_path, std::vector<std::string>* dos_names, int& error) {
  error = 0;
  std::string path = root;
  if (dos_names) dos_names->clear();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string host_name, dos_name;
    int err = 0;
    if (hostfs_lookup(path, parts[i], host_name, dos_name, err) != 0) {
      if (err == EACCES || err == EPERM) error = 5;
      else if (err != 0) error = 3;
      else error = i + 1 == parts.size() ? 2 : 3;
      return -1;
    }
    path = (path == "/" ? "" : path) + "/" + host_name;
    if (dos_names) dos_names->push_back(dos_name);
    if (i + 1 < parts.size()) {
      struct stat st;
      if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = 3;
        return -1;
      }
    }
  }
  host_path = path;
  return 0;
}
