// dos_replace: renaming a file over another in one step (dosfs_replace.h).
#include "platform/dosfs_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dosfs.h"
#include "platform/drives_access.h"

int dos_replace(const char* from, const char* to) {
  if (dos_access(to, 0) != 0) return dos_rename(from, to);
  access_target a, b;
  if (access_locate(from, a) != 0 || access_locate(to, b) != 0) {
    access_set_error(3);
    return -1;
  }
  if (a.path.drive != b.path.drive) {
    access_set_error(17);
    return -1;
  }
  std::string host_from = dos_host_path(from), host_to = dos_host_path(to);
  if (host_from.empty()) {
    access_set_error(2);
    return -1;
  }
  if (host_to.empty()) {
    access_set_error(5);
    return -1;
  }
  if (std::rename(host_from.c_str(), host_to.c_str()) != 0) {
    access_set_error(errno == ENOENT ? 2 : 5);
    return -1;
  }
  // The rename lives in the directory: flush it so that a power cut does
  // not bring the old name back after the caller went on.
  std::size_t slash = host_to.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host_to.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  access_set_error(0);
  return 0;
}
