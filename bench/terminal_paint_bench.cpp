// Benchmark of the terminal backend: bytes sent and time taken by
// video_flush for a first full paint of an 80 x 25 grid, for changing two
// rows, and for changing one cell.  The backend writes to a pseudo-terminal
// that this program makes its controlling terminal; a reader thread drains
// the other side and counts the bytes.
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/terminal.h"
#include "platform/video.h"

namespace {

std::atomic<long> received{0};
std::atomic<bool> stop{false};

void drain(int master) {
  char buf[65536];
  while (!stop) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) received += n;
    if (n <= 0 && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits until the bytes written so far have all been read.
long settle() {
  long last = -1;
  while (received != last) {
    last = received;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return last;
}

void put_row(int row, const char* text, uint8_t attr) {
  uint8_t* cell = video_memory() + 2 * row * video_columns();
  for (int c = 0; c < video_columns(); ++c) {
    cell[2 * c] = uint8_t(text[c % 40]);
    cell[2 * c + 1] = attr;
  }
}

// A screen like the program's: frames, shadows, several colours per row.
void fill_screen(int variant) {
  uint8_t* g = video_memory();
  for (int r = 0; r < video_rows(); ++r)
    for (int c = 0; c < video_columns(); ++c) {
      uint8_t* cell = g + 2 * (r * video_columns() + c);
      const bool frame = r == 2 || r == 20 || c == 5 || c == 74;
      cell[0] = frame ? 0xCD : uint8_t('A' + (r * 7 + c + variant) % 26);
      cell[1] = uint8_t(frame ? 0x1F : (c < 40 ? 0x70 : 0x4E) + (c % 8 == 0 ? 1 : 0));
    }
}

struct result {
  double micros;
  long bytes;
};

template <class Change>
result measure(int rounds, Change change) {
  double total = 0;
  long bytes = 0;
  for (int i = 0; i < rounds; ++i) {
    change(i);
    const long before = settle();
    const auto t0 = std::chrono::steady_clock::now();
    video_flush();
    const auto t1 = std::chrono::steady_clock::now();
    bytes += settle() - before;
    total += std::chrono::duration<double, std::micro>(t1 - t0).count();
  }
  return {total / rounds, bytes / rounds};
}

int run(int master) {
  std::thread reader(drain, master);
  if (video_open() != 0) {
    std::fprintf(stderr, "cannot open the pseudo-terminal as the terminal\n");
    stop = true;
    reader.join();
    return 1;
  }
  video_cursor_visible(false);
  const int rounds = 20;
  const result full = measure(rounds, [](int i) {
    fill_screen(i);
    terminal_repaint_all();
  });
  const result rows = measure(rounds, [](int i) {
    put_row(10, i % 2 ? "Disk 0001 Tray 01 Utilities and tools  " : "Disk 0002 Tray 01 Games and pastimes   ", 0x1E);
    put_row(11, i % 2 ? "  README.TXT   1234  01/02/93  12:00   " : "  SETUP.EXE   56789  03/04/94  13:30   ", 0x70);
  });
  const result cell = measure(rounds, [](int i) {
    video_memory()[2 * (12 * 80 + 40)] = uint8_t('0' + i % 10);
  });
  video_close();
  stop = true;
  reader.join();
  std::printf("terminal backend, 80 x 25 grid, average of %d flushes to a pseudo-terminal\n", rounds);
  std::printf("  first full paint : %6ld bytes  %8.1f us\n", full.bytes, full.micros);
  std::printf("  two rows changed : %6ld bytes  %8.1f us\n", rows.bytes, rows.micros);
  std::printf("  one cell changed : %6ld bytes  %8.1f us\n", cell.bytes, cell.micros);
  return 0;
}

}  // namespace

int main() {
  int master, slave;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  // The backend opens /dev/tty, so the pseudo-terminal must become the
  // controlling terminal: that takes a new session, in a child process.
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
    std::fflush(stdout);
    const int rc = run(master);
    std::fflush(stdout);
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
