// disk_container.cpp: reading container images through libdsk.
//
// The file's bytes go to a private copy that libdsk opens with the driver
// of the detected format; the geometry is libdsk's probe (the container's
// own track records, or the boot sector), and every logical sector is read
// with dsk_lread into one buffer.  A sector that does not read is kept as
// filler and flagged bad.  All of it runs in a forked child (see
// container_read at the end), which sends the result back through a pipe.
#include "platform/disk_container.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libdsk.h uses size_t without including what defines it.
#include <stddef.h>
#include <libdsk.h>

#include "platform/archive_image.h"
#include "platform/image_digest.h"

namespace {

bool capture_messages = true;

void quiet_report(const char*) {}
void quiet_report_end() {}

// libdsk's work-in-progress reports would go to standard output.
void silence_reports() {
  static bool done = false;
  if (done) return;
  dsk_reportfunc_set(quiet_report, quiet_report_end);
  done = true;
}

std::string thousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool write_all(int fd, const uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The copy libdsk reads: a memory file when there is one, otherwise a
// file from mkstemp, removed as soon as libdsk has opened it.
struct private_copy {
  int fd = -1;
  std::string path;
  bool named = false;  // a real file that must be removed

  bool make(const uint8_t* data, std::size_t size, std::string& why) {
    fd = memfd_create("korvel-image", MFD_CLOEXEC);
    if (fd >= 0) {
      path = "/proc/self/fd/" + std::to_string(fd);
      if (write_all(fd, data, size) && access(path.c_str(), R_OK) == 0) return true;
      close(fd);
      fd = -1;
    }
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/korvel-image-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd < 0) {
      why = std::string("no room for a private copy to read it from (") + std::strerror(errno) + ")";
      return false;
    }
    path = name.data();
    named = true;
    if (!write_all(fd, data, size)) {
      why = std::string("no room for a private copy to read it from (") + std::strerror(errno) + ")";
      release();
      return false;
    }
    return true;
  }

  void release() {
    if (named) unlink(path.c_str());
    named = false;
    if (fd >= 0) close(fd);
    fd = -1;
  }

  ~private_copy() { release(); }
};

// What libdsk writes to standard error while it works, kept in a memory
// file instead of reaching the terminal.
struct message_capture {
  int saved = -1, file = -1;

  message_capture() {
    if (!capture_messages) return;
    file = memfd_create("korvel-libdsk-messages", MFD_CLOEXEC);
    if (file < 0) return;
    std::fflush(stderr);
    saved = dup(2);
    if (saved < 0 || dup2(file, 2) < 0) {
      if (saved >= 0) close(saved);
      close(file);
      saved = file = -1;
    }
  }

  // Ends the capture; the messages on one line ("" for none).
  std::string finish() {
    if (file < 0) return "";
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    char buffer[512];
    ssize_t n = pread(file, buffer, sizeof buffer, 0);
    close(file);
    saved = file = -1;
    std::string text;
    for (ssize_t i = 0; i < n; ++i) {
      char c = buffer[i];
      if (c == '\n' || c == '\r') {
        if (!text.empty() && text.back() != ' ') text += "; ";
      } else if (static_cast<unsigned char>(c) >= 0x20) {
        text += c;
      }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ';')) text.pop_back();
    return text;
  }

  ~message_capture() { finish(); }
};

std::string open_failure(dsk_err_t e) {
  switch (e) {
    case DSK_ERR_NOTME: return "not recognised";
    case DSK_ERR_SYSERR: return "cut short or damaged";
    case DSK_ERR_COMPRESS: return "its compressed data is damaged";
    case DSK_ERR_CORRUPT: return "damaged";
    case DSK_ERR_NOMEM: return "out of memory";
    default: {
      std::string text = dsk_strerror(e);
      while (!text.empty() && text.back() == '.') text.pop_back();
      return text;
    }
  }
}

bool power_of_two(uint64_t v) { return v && !(v & (v - 1)); }

// Why a probed geometry cannot be a DOS diskette for the FAT reader, or "".
std::string geometry_problem(const DSK_GEOMETRY& g) {
  std::string shape = std::to_string(g.dg_cylinders) + " cylinders, " + std::to_string(g.dg_heads) +
                      (g.dg_heads == 1 ? " head, " : " heads, ") + std::to_string(g.dg_sectors) +
                      " sectors of " + std::to_string(g.dg_secsize) + " bytes";
  if (g.dg_cylinders == 0 || g.dg_heads == 0 || g.dg_sectors == 0 || g.dg_secsize == 0)
    return "no sectors in it (" + shape + ")";
  if (g.dg_heads > 2) return shape + ": more than two sides";
  if (g.dg_secsize < 128 || g.dg_secsize > 4096 || !power_of_two(g.dg_secsize))
    return shape + ": not a sector size of a DOS diskette";
  uint64_t total = static_cast<uint64_t>(g.dg_cylinders) * g.dg_heads * g.dg_sectors * g.dg_secsize;
  if (total > archive_image_limit)
    return shape + ": larger than the largest diskette (" + thousands(archive_image_limit) + " bytes)";
  return "";
}

// Reads the container in this process: what container_read does in its
// child.
int read_here(const uint8_t* data, std::size_t size, image_format format, container_image& out,
              std::string& why) {
  out = container_image{};
  const char* driver = image_format_driver(format);
  std::string kind = std::string(image_format_name(format)) + " image";
  if (!driver) {
    why = "not a container image";
    return fat_device + device_unknown_media;
  }
  if (size == 0) {
    why = "an empty file (0 bytes)";
    return fat_device + device_not_ready;
  }
  if (size > container_file_limit) {
    why = thousands(size) + " bytes, larger than any " + kind + " of a diskette (at most " +
          thousands(container_file_limit) + ")";
    return fat_device + device_not_ready;
  }
  silence_reports();
  private_copy copy;
  if (!copy.make(data, size, why)) return fat_device + device_not_ready;

  message_capture messages;
  DSK_PDRIVER disk = nullptr;
  dsk_err_t e = dsk_open(&disk, copy.path.c_str(), driver, nullptr);
  copy.release();
  if (e != DSK_ERR_OK || !disk) {
    std::string said = messages.finish();
    why = std::string("cannot be read as ") + image_format_name(format) + " (" + open_failure(e) +
          (said.empty() ? "" : ": " + said) + ")";
    if (disk) dsk_close(&disk);
    return fat_device + device_not_ready;
  }
  DSK_GEOMETRY g{};
  e = dsk_getgeom(disk, &g);
  if (e != DSK_ERR_OK) {
    dsk_close(&disk);
    std::string said = messages.finish();
    why = kind + " whose geometry libdsk cannot tell (" + open_failure(e) +
          (said.empty() ? "" : ": " + said) + ")";
    return fat_device + device_unknown_media;
  }
  // DOS numbers its sectors cylinder by cylinder, both sides of one before
  // the next; a probe that guessed another order of sides is set right.
  if (g.dg_sidedness != SIDES_EXTSURFACE) g.dg_sidedness = SIDES_ALT;
  std::string problem = geometry_problem(g);
  if (!problem.empty()) {
    dsk_close(&disk);
    messages.finish();
    why = kind + " of " + problem;
    return fat_device + device_unknown_media;
  }

  const uint32_t sector_size = static_cast<uint32_t>(g.dg_secsize);
  const uint64_t count = static_cast<uint64_t>(g.dg_cylinders) * g.dg_heads * g.dg_sectors;
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(count * sector_size), 0xF6);
  auto bad = std::make_shared<fat_bad_sectors>();
  bad->sector_size = sector_size;
  bool any_bad = false;
  for (uint64_t n = 0; n < count; ++n) {
    uint8_t* sector = bytes->data() + n * sector_size;
    if (dsk_lread(disk, &g, sector, static_cast<dsk_lsect_t>(n)) == DSK_ERR_OK) continue;
    std::memset(sector, 0xF6, sector_size);
    if (bad->flags.empty()) bad->flags.assign(static_cast<std::size_t>(count), 0);
    bad->flags[static_cast<std::size_t>(n)] = 1;
    any_bad = true;
  }
  dsk_close(&disk);
  messages.finish();

  // The FAT reader takes the sector size from the boot sector's BPB (512
  // where there is none); sectors of another size would be read at the
  // wrong places.
  if (sector_size != 512) {
    uint32_t named = (!any_bad || !bad->flags[0]) && sector_size >= 13
                         ? static_cast<uint32_t>((*bytes)[11] | ((*bytes)[12] << 8))
                         : 0;
    if (named != sector_size) {
      why = kind + " with sectors of " + std::to_string(sector_size) + " bytes, where " +
            (power_of_two(named) && named >= 128 && named <= 4096
                 ? "its boot sector says " + std::to_string(named)
                 : std::string("a DOS diskette has 512"));
      return fat_device + device_unknown_media;
    }
  }
  out.bytes = std::move(bytes);
  if (any_bad) out.bad = std::move(bad);
  out.cylinders = g.dg_cylinders;
  out.heads = g.dg_heads;
  out.sectors = g.dg_sectors;
  out.sector_size = sector_size;
  return 0;
}

// The result of a read as the child sends it: the code, the reason, the
// geometry, the sectors and the bad-sector flags, each length-prefixed.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_bytes(std::string& out, const void* data, std::size_t size) {
  put32(out, static_cast<uint32_t>(size));
  out.append(static_cast<const char*>(data), size);
}

struct reader {
  const std::string& in;
  std::size_t at = 0;
  bool ok = true;
  uint32_t get32() {
    if (at + 4 > in.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    at += 4;
    return v;
  }
  std::string get_bytes() {
    uint32_t n = get32();
    if (!ok || at + n > in.size()) {
      ok = false;
      return "";
    }
    std::string out = in.substr(at, n);
    at += n;
    return out;
  }
};

std::string encode(int code, const std::string& why, const container_image& image) {
  std::string out;
  put32(out, static_cast<uint32_t>(code));
  put_bytes(out, why.data(), why.size());
  put32(out, image.cylinders);
  put32(out, image.heads);
  put32(out, image.sectors);
  put32(out, image.sector_size);
  static const std::vector<uint8_t> none;
  const std::vector<uint8_t>& bytes = image.bytes ? *image.bytes : none;
  put_bytes(out, bytes.data(), bytes.size());
  const std::vector<uint8_t>& flags = image.bad ? image.bad->flags : none;
  put_bytes(out, flags.data(), flags.size());
  return out;
}

bool decode(const std::string& in, int& code, std::string& why, container_image& image) {
  reader r{in};
  code = static_cast<int>(r.get32());
  why = r.get_bytes();
  image.cylinders = r.get32();
  image.heads = r.get32();
  image.sectors = r.get32();
  image.sector_size = r.get32();
  std::string bytes = r.get_bytes(), flags = r.get_bytes();
  if (!r.ok || r.at != in.size()) return false;
  if (code == 0) {
    image.bytes = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    if (!flags.empty()) {
      auto bad = std::make_shared<fat_bad_sectors>();
      bad->sector_size = image.sector_size ? image.sector_size : 512;
      bad->flags.assign(flags.begin(), flags.end());
      image.bad = std::move(bad);
    }
  }
  return true;
}

// libdsk does not survive every damaged file (divisions by zero and wild
// reads were found by the fuzz harness in its drivers), so it reads in a
// child process: a crash or a hang there is a refusal of the file, never
// the end of the program.  The child goes within this many seconds.
constexpr unsigned child_seconds = 10;

bool isolate = true;

}  // namespace

void container_capture_messages(bool capture) { capture_messages = capture; }
void container_isolate(bool on) { isolate = on; }

int container_read(const uint8_t* data, std::size_t size, image_format format, container_image& out,
                   std::string& why) {
  out = container_image{};
  // What needs no libdsk is judged here.
  if (!image_format_driver(format) || size == 0 || size > container_file_limit || !isolate)
    return read_here(data, size, format, out, why);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    why = std::string("cannot start the reader (") + std::strerror(errno) + ")";
    return fat_device + device_not_ready;
  }
  std::fflush(nullptr);
  // No other thread may be running at the fork (the child, which goes on
  // to run libdsk, would inherit whatever lock one held): the images being
  // read ahead are let finish first.
  image_digest_ahead_settle();
  pid_t pid = fork();
  if (pid < 0) {
    why = std::string("cannot start the reader (") + std::strerror(errno) + ")";
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return fat_device + device_not_ready;
  }
  if (pid == 0) {
    // The program's own handlers (which restore the terminal) are not the
    // child's: it dies of what it meets, and of the alarm.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP, SIGINT, SIGALRM, SIGPIPE})
      signal(sig, SIG_DFL);
    close(pipe_fds[0]);
    // Nothing libdsk does may read the user's keys or write on the screen.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    alarm(child_seconds);
    container_image image;
    std::string reason;
    int code = read_here(data, size, format, image, reason);
    std::string message = encode(code, reason, image);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(message.data());
    _exit(write_all(pipe_fds[1], p, message.size()) ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string message;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    message.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int code = 0;
  std::string reason;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && decode(message, code, reason, out)) {
    why = reason;
    return code;
  }
  out = container_image{};
  std::string kind = image_format_name(format);
  if (WIFSIGNALED(status))
    why = "cannot be read as " + kind + " (libdsk failed on it: " + strsignal(WTERMSIG(status)) + ")";
  else
    why = "cannot be read as " + kind + " (libdsk failed on it)";
  return fat_device + device_not_ready;
}
