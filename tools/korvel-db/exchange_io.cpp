// exchange_io.cpp: the blocking writes and reads behind output_sink and
// input_source (see exchange_io.h).
#include "exchange_io.h"

#include <unistd.h>

#include <cerrno>

// Turns short or interrupted system calls into whole-buffer writes and refills of at least one
// byte, and leaves the errno of a failure in the stream object, where the caller finds it later.
bool output_sink::flush() {
  std::size_t done = 0;
  while (!error && done < buffer.size()) {
    const ssize_t n = write(fd, buffer.data() + done, buffer.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that returns 0 sets no errno, so EIO stands for it and the loop ends.
      error = n < 0 ? errno : EIO;
    }
  }
  buffer.clear();
  return !error;
}

bool input_source::fill() {
  if (eof) return false;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      at = 0;
      end = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    // A read error sets eof too, so no later call reads again.
    eof = true;
    return false;
  }
}
