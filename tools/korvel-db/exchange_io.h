// exchange_io.h: the byte streams of `korvel-db export` and `import`:
// standard output written in large blocks with every failure kept (a full
// disk, a closed pipe), and standard input read in large blocks.
//
// The sink never throws and never raises SIGPIPE's default action: the
// export ignores SIGPIPE, so a closed pipe is the error EPIPE here, and
// the command ends with a message instead of dying without one.  After the
// first failure the sink drops everything; `failed()` tells the command to
// stop walking the database.
#pragma once
#include <string>
#include <string_view>

struct output_sink {
  int fd = 1;
  std::string buffer;
  int error = 0;  // errno of the first failed write, 0 while all is well

  void put(std::string_view text) {
    if (error) return;
    buffer.append(text);
    if (buffer.size() >= 1 << 16) flush();
  }
  void put(char c) {
    if (error) return;
    buffer += c;
  }
  bool failed() const { return error != 0; }
  // Writes what is held; false (error set) when the output refused it.
  bool flush();
};

// Standard input (or another descriptor) byte by byte, through a buffer.
struct input_source {
  int fd = 0;
  char buffer[1 << 16];
  std::size_t at = 0, end = 0;
  bool eof = false;
  int error = 0;  // errno of a failed read

  // The next byte, or -1 at the end of the input (or after a read error).
  int get() {
    if (at == end && !fill()) return -1;
    return static_cast<unsigned char>(buffer[at++]);
  }
  // The next byte without taking it, or -1.
  int peek() {
    if (at == end && !fill()) return -1;
    return static_cast<unsigned char>(buffer[at]);
  }
  bool fill();
};
