// dosfs_fault.cpp: the fault-injection hook of the file services (see
// dosfs_fault.h).
#include "platform/dosfs_fault.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool armed = false;
dos_fault fault_kind = dos_fault::none;
int64_t fire_at = 0;
int64_t changes = 0;
void (*each_change)(int64_t) = nullptr;
int64_t commits = 0;
int device_log = -1;  // the device log's file, or -1 while it is off

// Appends one record to the device log: the kind, then each path as its
// length (4 bytes) and its bytes, then `tail`.  Integers are in the host's
// byte order (the log is read back on the machine that wrote it).  The
// caller's errno is kept.
void log_record(char kind, const std::string& path, const std::string* second, const std::string& tail) {
  const int saved = errno;
  std::string record(1, kind);
  auto put_path = [&](const std::string& p) {
    const uint32_t length = static_cast<uint32_t>(p.size());
    record.append(reinterpret_cast<const char*>(&length), sizeof length);
    record += p;
  };
  put_path(path);
  if (second) put_path(*second);
  record += tail;
  std::size_t done = 0;
  while (done < record.size()) {
    ssize_t n = ::write(device_log, record.data() + done, record.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;  // a log that cannot be written: the test reading it finds it short
    }
  }
  errno = saved;
}

std::string log_integer(int64_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// Counts a change; true when the fault is due from this one on.
bool due() {
  ++changes;
  if (each_change) each_change(changes);
  if (fire_at <= 0 || changes < fire_at) return false;
  if (fault_kind == dos_fault::kill) ::kill(::getpid(), SIGKILL);
  return fault_kind == dos_fault::full_disk || fault_kind == dos_fault::io_error;
}

}  // namespace

void dos_fault_arm(dos_fault kind, int64_t n) {
  armed = true;
  fault_kind = kind;
  fire_at = n;
  changes = 0;
  commits = 0;
}

void dos_fault_call_each(void (*fn)(int64_t change)) { each_change = fn; }

int64_t dos_fault_changes() { return changes; }

int64_t dos_fault_commits() { return commits; }

void dos_fault_commit() {
  if (armed) ++commits;
}

void dos_fault_change() {
  if (armed) due();
}

int dos_fault_write(int fd, int64_t position, int32_t count) {
  if (!armed || !due()) return 0;
  if (fault_kind == dos_fault::io_error) return EIO;
  struct stat st;
  return fd < 0 || fstat(fd, &st) != 0 || position + count > st.st_size ? ENOSPC : 0;
}

bool dos_fault_log_device(const char* log_path) {
  if (device_log >= 0) ::close(device_log);
  device_log = -1;
  if (!log_path) return true;
  device_log = ::open(log_path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  return device_log >= 0;
}

void dos_fault_log_write(const std::string& host_path, int64_t offset, const void* data, int64_t count) {
  if (device_log < 0 || host_path.empty()) return;
  std::string tail = log_integer(offset) + log_integer(count);
  tail.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
  log_record('W', host_path, nullptr, tail);
}

void dos_fault_log_size(const std::string& host_path, int64_t size) {
  if (device_log >= 0 && !host_path.empty()) log_record('S', host_path, nullptr, log_integer(size));
}

void dos_fault_log_force(const std::string& host_path) {
  if (device_log >= 0 && !host_path.empty()) log_record('F', host_path, nullptr, "");
}

void dos_fault_log_create(const std::string& host_path) {
  if (device_log >= 0) log_record('C', host_path, nullptr, "");
}

void dos_fault_log_delete(const std::string& host_path) {
  if (device_log >= 0) log_record('D', host_path, nullptr, "");
}

void dos_fault_log_rename(const std::string& from, const std::string& to) {
  if (device_log >= 0) log_record('R', from, &to, "");
}
