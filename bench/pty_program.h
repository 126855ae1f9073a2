// The korvel binary on a pseudo-terminal, for the benchmarks: it runs as
// the controlling terminal's only program (in a session of its own), keys
// are written to the master side as a terminal would send them, and every
// byte the program writes back is counted and timed.
//
// An answer is what came back after a key: the bytes until the program has
// been quiet for a while, and the time from the write to the last byte.
#pragma once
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

namespace pty_bench {

using clock_type = std::chrono::steady_clock;

struct answer {
  long bytes = 0;
  double millis = 0;  // from the write (or the start) to the last byte
  std::string text;
};

// Starts binary with the arguments in dir on a new pseudo-terminal of 80 x
// 25, as its controlling terminal's only program (in a session of its
// own, TERM=xterm): the master side in master, the child in pid.  False
// when the terminal or the process could not be made.
inline bool spawn_on_pty(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& dir, int& master, pid_t& pid) {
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
    std::vector<std::string> all = {binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(122);
  }
  ::close(slave);
  return true;
}

struct program {
  int master = -1;
  pid_t pid = -1;
  std::string dir;
  bool own_dir = false;

  ~program() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status;
      ::waitpid(pid, &status, 0);
    }
    if (master >= 0) ::close(master);
    if (own_dir && !dir.empty()) std::filesystem::remove_all(dir);
  }

  // Starts the binary in a new temporary directory (its C:), or in `in`
  // when given (which is then left alone at the end).
  bool start(const std::string& binary, const std::string& in = "") {
    if (in.empty()) {
      char tmpl[] = "/tmp/korvel-bench-XXXXXX";
      if (!::mkdtemp(tmpl)) return false;
      dir = tmpl;
      own_dir = true;
    } else {
      dir = in;
    }
    return spawn_on_pty(binary, {}, dir, master, pid);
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

  // Tells the program its terminal was resized (to the same size), which
  // makes it paint the whole screen again; the answer is that paint.
  answer repaint() {
    drain();
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ::ioctl(master, TIOCSWINSZ, &ws);
    const auto t0 = clock_type::now();
    ::kill(pid, SIGWINCH);
    return collect(t0);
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

}  // namespace pty_bench
