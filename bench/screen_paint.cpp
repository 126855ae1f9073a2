// Benchmark of what the program sends to a real terminal: the korvel
// binary runs on a pseudo-terminal (its controlling terminal, in a session
// of its own), keys are written to the master side as a terminal would
// send them, and every byte the program writes back is counted and timed.
//
// Three figures, each the median (and the smallest) over several runs:
//   start-up   everything sent from exec until the main menu stands still
//              (the first full paint of the desktop, bottom window and menu)
//   bar move   the answer to one Down in the main menu
//   field key  the answer to one keystroke in the field editor (the disk
//              number field of the cataloguing form; "1" and Backspace in
//              turn, so the field never fills up)
// A bar move must send only the cells that changed (two menu rows), not
// the screen: the program checks that and exits with 1 when it does not.
//
// The clock in the bottom window writes a few bytes every second; a round
// that caught one shows in the largest figure, not in the smallest, which
// is why both are printed.  Timings include the sanitizers when the build
// has them: build with -DCMAKE_BUILD_TYPE=Release and without
// KORVEL_SANITIZE for timings that mean something; byte counts are the
// same in every build.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

struct answer {
  long bytes = 0;
  double millis = 0;  // from the write (or the start) to the last byte
  std::string text;
};

struct program {
  int master = -1;
  pid_t pid = -1;
  std::string dir;

  ~program() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status;
      ::waitpid(pid, &status, 0);
    }
    if (master >= 0) ::close(master);
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  bool start(const std::string& binary) {
    char tmpl[] = "/tmp/korvel-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    dir = tmpl;
    int slave;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::close(master);
      ::setsid();
      if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(120);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(slave, 2);
      if (slave > 2) ::close(slave);
      if (::chdir(dir.c_str()) != 0) ::_exit(121);
      ::setenv("TERM", "xterm", 1);
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(122);
    }
    ::close(slave);
    return true;
  }

  // Reads until the program has been quiet for quiet_ms (or max_ms pass).
  answer collect(clock_type::time_point since, int quiet_ms = 60, int max_ms = 10000) {
    answer a;
    auto last = since;
    const auto end = since + std::chrono::milliseconds(max_ms);
    for (;;) {
      pollfd p{master, POLLIN, 0};
      const int ready = ::poll(&p, 1, quiet_ms);
      if (ready <= 0) {
        if (a.bytes > 0 || clock_type::now() > end) break;
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      last = clock_type::now();
      a.bytes += n;
      a.text.append(buffer, static_cast<std::size_t>(n));
      if (last > end) break;
    }
    a.millis = std::chrono::duration<double, std::milli>(last - since).count();
    return a;
  }

  // Lets whatever is still on its way (a clock update) go by.
  void drain(int quiet_ms = 60) {
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) return;
      char buffer[65536];
      if (::read(master, buffer, sizeof buffer) <= 0) return;
    }
  }

  answer key(const std::string& bytes) {
    drain();
    const auto t0 = clock_type::now();
    if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return {};
    return collect(t0);
  }

  // Collects until the text has appeared (and output then stopped).
  answer until(const std::string& wanted, clock_type::time_point since, int max_ms = 10000) {
    answer all;
    const auto end = since + std::chrono::milliseconds(max_ms);
    while (all.text.find(wanted) == std::string::npos && clock_type::now() < end) {
      answer more = collect(since, 60, max_ms);
      all.bytes += more.bytes;
      all.text += more.text;
      all.millis = std::max(all.millis, more.millis);
      if (more.bytes == 0) break;
    }
    return all;
  }
};

struct figures {
  std::vector<long> bytes;
  std::vector<double> millis;
  void add(const answer& a) {
    bytes.push_back(a.bytes);
    millis.push_back(a.millis);
  }
  template <class T>
  static T median(std::vector<T> v) {
    if (v.empty()) return T{};
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  long least() const { return bytes.empty() ? 0 : *std::min_element(bytes.begin(), bytes.end()); }
  long most() const { return bytes.empty() ? 0 : *std::max_element(bytes.begin(), bytes.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : KORVEL_BINARY_DIR "/korvel";
  const int runs = 5, keys_per_run = 10;
  figures startup, bar, field;
  for (int run = 0; run < runs; ++run) {
    program p;
    const auto t0 = clock_type::now();
    if (!p.start(binary)) {
      std::perror("cannot start korvel on a pseudo-terminal");
      return 2;
    }
    const answer first = p.until("UIT To DOS", t0);
    if (first.text.find("UIT To DOS") == std::string::npos) {
      std::fprintf(stderr, "no main menu from %s (%ld bytes)\n", binary.c_str(), first.bytes);
      return 2;
    }
    startup.add(first);
    for (int k = 0; k < keys_per_run; ++k) bar.add(p.key("\x1b[B"));
    // To the field editor: Home, "c" (Catalog a Diskette), any key past
    // the missing-catalogue message, "y" to create it; the form opens on
    // the disk number.
    p.key("\x1b[H");
    p.key("c");
    p.key("x");
    std::string form = p.key("y").text;
    if (form.find("Diskette Number") == std::string::npos)
      form += p.until("Diskette Number", clock_type::now(), 3000).text;
    if (form.find("Diskette Number") == std::string::npos) {
      std::fprintf(stderr, "the cataloguing form did not open\n");
      return 2;
    }
    for (int k = 0; k < keys_per_run; ++k) field.add(p.key(k % 2 ? "\x7f" : "1"));
  }

  std::printf("korvel on a pseudo-terminal, 80 x 25, TERM=xterm: %d runs, %d keys each\n", runs,
              keys_per_run);
  std::printf("  %-28s %10s %10s %10s %12s\n", "", "bytes", "least", "most", "ms (median)");
  auto line = [](const char* name, const figures& f) {
    std::printf("  %-28s %10ld %10ld %10ld %12.2f\n", name, figures::median(f.bytes), f.least(), f.most(),
                figures::median(f.millis));
  };
  line("start-up to the main menu", startup);
  line("bar move (Down)", bar);
  line("field editor keystroke", field);

  // Two menu rows of 27 cells, with their colour changes and cursor
  // positioning, come to a few hundred bytes; the whole screen to several
  // thousand.
  const long limit = std::min<long>(600, figures::median(startup.bytes) / 8);
  const bool small = bar.least() > 0 && bar.least() <= limit;
  std::printf("  bar move sends %s (%ld bytes at the least, limit %ld)\n",
              small ? "only the changed cells" : "TOO MUCH", bar.least(), limit);
  return small ? 0 : 1;
}
