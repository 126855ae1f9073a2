// drive_image.cpp: telling a drive's image apart and mounting it, with the
// remembered results of container reads and the notes of refusals.
#include "platform/drive_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <set>

#include "platform/disk_container.h"
#include "platform/image_format.h"
#include "platform/notes.h"
#include "platform/source_identity.h"

namespace {

// What reading one container gave.
struct container_result {
  int code = 0;  // 0, or fat_device + code
  std::string why;
  container_image image;
};

// One remembered result: for a file by its identity and times, for an
// image in memory by the buffer (held weakly, so it goes with its owner).
struct remembered {
  source_identity source;
  std::shared_ptr<const container_result> result;
};

constexpr std::size_t remembered_count = 2;
std::deque<remembered> memory_of_reads;
uint64_t container_reads = 0;

// The refusals already reported ("name: why"), so that the many accesses
// of one cataloguing give one line; kept small.
std::set<std::string> reported;
constexpr std::size_t reported_limit = 256;

const remembered* recall_file(const struct stat& st) {
  for (const remembered& r : memory_of_reads)
    if (r.source.is_file(st)) return &r;
  return nullptr;
}

const remembered* recall_memory(const std::shared_ptr<const std::vector<uint8_t>>& memory) {
  for (const remembered& r : memory_of_reads)
    if (r.source.is_memory(memory.get())) return &r;
  return nullptr;
}

void remember(remembered r) {
  if (memory_of_reads.size() >= remembered_count) memory_of_reads.pop_front();
  memory_of_reads.push_back(std::move(r));
}

std::shared_ptr<const container_result> read_container(const uint8_t* data, std::size_t size,
                                                       image_format format) {
  auto result = std::make_shared<container_result>();
  result->code = container_read(data, size, format, result->image, result->why);
  ++container_reads;
  return result;
}

// What the source holds: its format, and for a container the result of
// reading it.  0, or a device code with why (the file cannot be opened).
struct looked_at {
  image_format format = image_format::raw;
  std::shared_ptr<const container_result> result;
  bool empty = false;  // a regular file of 0 bytes
  int fd = -1;         // a raw image or block device, open for the FAT reader
  looked_at() = default;
  looked_at(const looked_at&) = delete;
  looked_at& operator=(const looked_at&) = delete;
  ~looked_at() {
    if (fd >= 0) close(fd);
  }
};

int look_at_file(const std::string& path, looked_at& out, std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return fat_device + (errno == EIO ? device_data_error : device_not_ready);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // a block device is a drive: raw
    out.fd = fd;
    return 0;
  }
  if (st.st_size == 0) {
    out.fd = fd;
    out.empty = true;
    return 0;
  }
  uint8_t head[image_format_head_bytes];
  ssize_t n = pread(fd, head, sizeof head, 0);
  out.format = image_format_detect(head, n > 0 ? static_cast<std::size_t>(n) : 0, path);
  if (out.format == image_format::raw) {
    out.fd = fd;
    return 0;
  }
  if (const remembered* r = recall_file(st)) {
    close(fd);
    out.result = r->result;
    return 0;
  }
  if (static_cast<uint64_t>(st.st_size) > container_file_limit) {
    // Refused by its size, never read.
    out.result = read_container(nullptr, static_cast<std::size_t>(st.st_size), out.format);
  } else {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    out.result = read_container(bytes.data(), bytes.size(), out.format);
  }
  close(fd);
  // Only a file whose change time is old enough is known not to have been
  // written in the same clock tick as it was read.
  if (source_old_enough(st)) remember({source_identity::of_file(st), out.result});
  return 0;
}

void look_at_memory(const std::shared_ptr<const std::vector<uint8_t>>& memory, const std::string& name,
                    looked_at& out) {
  if (memory->empty()) {
    out.empty = true;
    return;
  }
  out.format = image_format_detect(memory->data(), memory->size(), name);
  if (out.format == image_format::raw) return;
  if (const remembered* r = recall_memory(memory)) {
    out.result = r->result;
    return;
  }
  out.result = read_container(memory->data(), memory->size(), out.format);
  remember({source_identity::of_memory(memory), out.result});
}

int look_at(const image_source& source, looked_at& out, std::string& why) {
  if (source.memory) {
    look_at_memory(source.memory, source.name, out);
    return 0;
  }
  return look_at_file(source.path, out, why);
}

std::string shown_name(const image_source& source) {
  return source.name.empty() ? source.path : source.name;
}

void report(const image_source& source, const std::string& why) {
  std::string line = shown_name(source) + ": " + why;
  if (reported.count(line)) return;
  if (reported.size() >= reported_limit) reported.clear();
  reported.insert(line);
  platform_note(line);
}

// Why a file that is no container and that the FAT reader refused as
// unknown media is not a diskette, when its name or size says more than
// the device error does; "" otherwise.
std::string raw_refusal(const image_source& source, const looked_at& what) {
  if (what.empty) return "an empty file (0 bytes), no diskette image";
  image_format claimed = image_format_claimed(source.memory ? source.name : source.path);
  if (claimed == image_format::raw) return "";
  return std::string("not ") + image_format_name(claimed) +
         " (it does not start with its signature) and not a DOS diskette";
}

}  // namespace

int image_mount(const image_source& source, fat_volume& volume) {
  looked_at what;
  std::string why;
  int rc = look_at(source, what, why);
  if (rc != 0) return rc;
  if (what.result) {
    const container_result& r = *what.result;
    if (r.code != 0) {
      report(source, r.why);
      return r.code;
    }
    return fat_mount_memory(r.image.bytes, volume, r.image.bad);
  }
  if (source.memory) {
    rc = fat_mount_memory(source.memory, volume);
  } else {
    rc = fat_mount_fd(what.fd, volume);
    what.fd = -1;
  }
  if (rc == fat_device + device_unknown_media) {
    std::string refusal = raw_refusal(source, what);
    if (!refusal.empty()) report(source, refusal);
  }
  return rc;
}

std::string image_problem(const image_source& source) {
  looked_at what;
  std::string why;
  if (look_at(source, what, why) != 0 || !what.result || what.result->code == 0) return "";
  std::string line = shown_name(source) + ": " + what.result->why;
  if (reported.size() >= reported_limit) reported.clear();
  reported.insert(line);
  return what.result->why;
}

std::string image_describe(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  uint8_t head[image_format_head_bytes];
  ssize_t n = pread(fd, head, sizeof head, 0);
  close(fd);
  if (n < 0) return "";
  image_format format = image_format_detect(head, static_cast<std::size_t>(n), path);
  if (format == image_format::raw) return "";
  return std::string(image_format_name(format)) + " diskette image";
}

uint64_t image_container_reads() { return container_reads; }
