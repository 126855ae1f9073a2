// files.cpp: names, sizes, free space, committing and quiet copies of the
// data directory's files (see files.h).
#include "maintenance/files.h"

#include <cctype>
#include <vector>

#include "platform/dosfs.h"
#include "screen/keys.h"
#include "toolkit/settings.h"
#include "toolkit/status.h"

std::string data_file_path(const char* name) { return data_directory + "\\" + name; }

std::string data_file_of(const std::string& database) { return database + ".DB"; }
std::string index_file_of(const std::string& database) { return database + ".IDX"; }

bool file_exists(const std::string& path) { return dos_access(path.c_str(), 0) == 0; }

int64_t file_size(const std::string& path) {
  int h = dos_open(path.c_str(), 0);
  if (h < 0) return -1;
  int32_t size = dos_seek(h, 0, 2);
  dos_close(h);
  return size < 0 ? -1 : size;
}

int64_t database_size(const std::string& database) {
  int64_t total = 0;
  for (const std::string& f : {data_file_of(database), index_file_of(database)}) {
    int64_t s = file_size(f);
    if (s > 0) total += s;
  }
  return total;
}

bool file_commit(const std::string& path) {
  int h = dos_open(path.c_str(), 2);
  if (h < 0) return false;
  bool ok = dos_commit(h) == 0;
  return dos_close(h) == 0 && ok;
}

bool database_commit(const std::string& database) {
  if (!file_commit(data_file_of(database))) return false;
  std::string index = index_file_of(database);
  return !file_exists(index) || file_commit(index);
}

bool file_copy_quiet(const std::string& source, const std::string& target) {
  int in = dos_open(source.c_str(), 0);
  if (in < 0) return false;
  int out = dos_create(target.c_str(), 0);
  if (out < 0) {
    dos_close(in);
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  bool ok = true;
  for (;;) {
    int32_t n = dos_read(in, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // A short count is a full disk.
    if (dos_write(out, buffer.data(), n) != n) {
      ok = false;
      break;
    }
  }
  if (ok && dos_commit(out) != 0) ok = false;
  if (dos_close(out) != 0) ok = false;
  dos_close(in);
  if (!ok) dos_delete(target.c_str());
  return ok;
}

bool space_enough(int64_t bytes) {
  int drive = 0;
  if (data_directory.size() >= 2 && data_directory[1] == ':')
    drive = std::toupper(static_cast<unsigned char>(data_directory[0])) - 'A' + 1;
  int64_t free_bytes = dos_free_space(drive);
  if (free_bytes < 0 || free_bytes >= bytes) return true;
  beep();
  status_wait("Not enough disk space available .. Press any key");
  return false;
}
