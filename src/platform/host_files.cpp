// host_files.cpp: reading and writing plain host files (host_files.h).
#include "platform/host_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Resets the caller's descriptor to -1, so a second call on the same variable closes nothing. The
// result of close is dropped, which is why host_output_commit calls close itself.
void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Gives "out" for "out/a.pdf", "." for "a.pdf" and "/" for "/a.pdf", where cutting at the slash
// would leave an empty string.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// Standard input is not owned, so it stays open for the rest of the process.
host_input::~host_input() {
  if (owned) close_quietly(fd);
}

bool host_input_open_file(host_input& in, const std::string& path, unsigned long long& size,
                          std::string& why) {
  // What the path names is looked at before it is opened (opening some
  // devices acts on them), and again on the open file; O_NONBLOCK: a FIFO
  // put there in between must not make the open wait for a writer.
  auto what = [](mode_t mode) {
    return S_ISFIFO(mode)   ? "a FIFO, not a file"
           : S_ISCHR(mode)  ? "a character device, not a file"
           : S_ISBLK(mode)  ? "a block device, not a file"
           : S_ISDIR(mode)  ? "a directory, not a file"
           : S_ISSOCK(mode) ? "a socket, not a file"
                            : "not a regular file";
  };
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    in.error = errno;
    why = host_error_text(errno);
    return false;
  }
  if (!S_ISREG(named.st_mode)) {
    // The stat succeeded and left no errno to report, so EINVAL stands for a wrong kind of file
    // and `why` carries the detail.
    in.error = EINVAL;
    why = what(named.st_mode);
    return false;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    in.error = errno;
    why = host_error_text(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved before the close, which may overwrite it.
    in.error = errno;
    why = host_error_text(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    in.error = EINVAL;
    why = what(st.st_mode);
    return false;
  }
  // Reads block from here on, as for any file.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  in.fd = fd;
  in.owned = true;
  size = static_cast<unsigned long long>(st.st_size);
  return true;
}

bool host_input_open(host_input& in, const std::string& path) {
  if (path == "-") {
    in.fd = STDIN_FILENO;
    in.owned = false;
    return true;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    in.error = errno;
    return false;
  }
  struct stat st {};
  // Opening a directory read-only succeeds and only the later read would fail, so it is refused
  // here. FIFOs and devices are accepted, unlike in host_input_open_file.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    in.error = EISDIR;
    return false;
  }
  in.fd = fd;
  in.owned = true;
  return true;
}

// A call interrupted by a signal is retried. The count may be smaller than n before the end of the
// file, so callers loop until they get 0.
long host_read(host_input& in, char* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(in.fd, buffer, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    in.error = errno;
    return -1;
  }
}

host_output::~host_output() { host_output_abandon(*this); }

bool host_output_create(host_output& out, const std::string& path) {
  out.target = path;
  out.error = 0;
  if (path == "-") {
    out.fd = STDOUT_FILENO;
    out.owned = false;
    return true;
  }
  struct stat st {};
  // When stat fails, as for a new name, control goes on to the temporary file, and a missing
  // directory is then reported by mkostemp.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      out.error = EISDIR;
      return false;
    }
    // A device or a FIFO: written straight through.
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      out.error = errno;
      return false;
    }
    out.fd = fd;
    out.owned = true;
    return true;
  }
  std::string name = path;
  std::size_t slash = name.rfind('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // For "out/a.pdf" the pattern is "out/.a.pdf.XXXXXX". Staying in the target's directory keeps
  // both names on one file system, which rename needs.
  std::string pattern = directory_of(path) + "/." + base + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkostemp replaces the X's in place, hence the writable, null-terminated buffer. It creates the
  // file with mode 0600, so the mode is widened below.
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    out.error = errno;
    return false;
  }
  // The new file gets the mode a plain create would give it.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  // Set only once the file exists, so host_output_abandon never unlinks a name that was not
  // created here.
  out.temp = buffer.data();
  out.fd = fd;
  out.owned = true;
  return true;
}

bool host_output_write(host_output& out, const void* data, std::size_t n) {
  // The first error sticks: later writes fail at once and keep its errno, and host_output_commit
  // then refuses to replace the target.
  if (out.error || out.fd < 0) {
    if (!out.error) out.error = EBADF;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t wrote = ::write(out.fd, p, n);
    if (wrote > 0) {
      // A write may take only part of the data: with n = 10 and 4 written, the loop goes on with
      // the remaining 6.
      p += wrote;
      n -= static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno; reporting it as EIO also keeps the loop from spinning.
    out.error = wrote < 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool host_output_commit(host_output& out) {
  if (out.error) {
    host_output_abandon(out);
    return false;
  }
  if (out.owned) {
    // Close can report a write error that was delayed until now. It is recorded before the rename,
    // so the old target then stays in place.
    if (::close(out.fd) != 0 && !out.error) out.error = errno;
    out.fd = -1;
  }
  out.owned = false;
  out.fd = -1;
  if (!out.temp.empty()) {
    if (!out.error && ::rename(out.temp.c_str(), out.target.c_str()) != 0) out.error = errno;
    if (out.error) ::unlink(out.temp.c_str());
    // With the name cleared and fd at -1, the destructor's call to host_output_abandon finds
    // nothing to close or unlink.
    out.temp.clear();
  }
  return out.error == 0;
}

// Runs from the destructor in every case, so it must be harmless after a commit or an earlier
// abandon.
void host_output_abandon(host_output& out) {
  if (out.owned) close_quietly(out.fd);
  out.owned = false;
  out.fd = -1;
  if (!out.temp.empty()) ::unlink(out.temp.c_str());
  out.temp.clear();
}

std::string host_temp_file(const std::string& prefix, const std::string& suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + "XXXXXX" + suffix;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkostemps needs the suffix length to find the X's: for "/tmp/pXXXXXX.txt" it is 4.
  int fd = ::mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return "";
  ::close(fd);
  return buffer.data();
}

void host_remove(const std::string& path) {
  // An empty path, as host_temp_file returns on failure, is skipped.
  if (!path.empty()) ::unlink(path.c_str());
}

std::string host_error_text(int error) { return std::strerror(error); }

std::string host_text_printable(const std::string& text) {
  std::string out = text;
  // Bytes are compared as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed
  // char and turn into '?'. "a\tb" becomes "a?b".
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}
