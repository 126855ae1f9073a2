// Another program's lock on a file, for the tests of locked catalogues: a
// child process takes an exclusive flock on the file and holds it until
// release() (or the object going) kills it.  Header only, so that the
// low-level test areas, which link no application, can use it too.
//
//   lock_holder other(dir.file("KORVEL.DB"));
//   ASSERT_TRUE(other.held);
//   ...                      // the file is locked by another process
//   other.release();
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

struct lock_holder {
  pid_t pid = -1;
  bool held = false;  // the child has the lock

  explicit lock_holder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      int fd = ::open(path.c_str(), O_RDONLY);
      char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    char answer = 0;
    held = pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~lock_holder() { release(); }
  lock_holder(const lock_holder&) = delete;
  lock_holder& operator=(const lock_holder&) = delete;

  // The child killed and waited for: the lock is gone with it.
  void release() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
    held = false;
  }
};
