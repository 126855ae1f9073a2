// dosfs_fault.cpp: the fault-injection hook of the file services (see
// dosfs_fault.h).
#include "platform/dosfs_fault.h"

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
