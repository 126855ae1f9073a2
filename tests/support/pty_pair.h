// pty_pair.h: a pseudo-terminal for a test: the master side the test reads
// and writes, the slave side a program uses as its terminal.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

struct pty_pair {
  int master = -1;
  int slave = -1;
};

// Opens both sides (neither becomes a controlling terminal); false, with
// nothing left open, when the system gives no pseudo-terminal.
inline bool open_pty_pair(pty_pair& p) {
  p.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (p.master >= 0 && grantpt(p.master) == 0 && unlockpt(p.master) == 0)
    p.slave = open(ptsname(p.master), O_RDWR | O_NOCTTY);
  if (p.slave >= 0) return true;
  if (p.master >= 0) close(p.master);
  p.master = -1;
  return false;
}
