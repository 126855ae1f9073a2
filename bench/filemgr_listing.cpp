// Benchmark of the file manager on a real terminal: the korvel binary runs
// on a pseudo-terminal (as bench_screen_paint does), goes into the
// cataloguing form, and Ctrl-P opens the file manager on
//   - a host directory of 10,000 files with 8.3 names,
//   - a host directory of 10,000 files with long names (short aliases),
//   - the \DATA directory of a full 2.88 MB diskette image;
// each figure next to its peer listing the same directory in the same run:
// `ls -l` for the host directories, `mdir -a` for the image.
//
// Figures, each the median over several rounds:
//   first listing   from the Enter that chooses "by Filename" in the Sort
//                   Selection menu to the last byte of the painted listing
//                   (reading, sorting, building the listing, painting)
//   page step       from one PgDn to the last byte of its repaint
//   peer            the peer command run to its end, output to /dev/null
// Build with -DCMAKE_BUILD_TYPE=Release and without KORVEL_SANITIZE.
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
#include <fstream>
#include <string>
#include <vector>

#include "pty_program.h"

namespace {

using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_since(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs a program (no shell) with its output to /dev/null, MTOOLS_SKIP_CHECK
// set and, with fixed, the image tools' clock, zone and locale fixed (the
// entries of an image get one time, 1991-03-07 13:05:00, not the clock's,
// so every run lists the same image).  Its wait status.
int run_silently(const std::vector<std::string>& args, bool fixed) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    if (fixed) {
      ::setenv("SOURCE_DATE_EPOCH", "668351100", 1);
      ::setenv("TZ", "UTC", 1);
      ::setenv("LC_ALL", "C", 1);
    }
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// A peer command run to its end; milliseconds.
double run_quietly(const std::vector<std::string>& args) {
  const auto t0 = clock_type::now();
  run_silently(args, false);
  return ms_since(t0);
}

// An image tool; whether it succeeded.
bool run_ok(const std::vector<std::string>& args) {
  int status = run_silently(args, true);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct program {
  int master = -1;
  pid_t pid = -1;
  std::string dir;

  ~program() {
    // The master goes first: a program blocked writing to a full terminal
    // then sees the hang-up instead of waiting for a reader.
    if (master >= 0) ::close(master);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status;
      ::waitpid(pid, &status, 0);
    }
    if (!dir.empty()) fs::remove_all(dir);
  }

  bool start(const std::string& binary, const std::vector<std::string>& args) {
    char tmpl[] = "/tmp/korvel-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    dir = tmpl;
    return pty_bench::spawn_on_pty(binary, args, dir, master, pid);
  }

  // Reads until the program has been quiet for quiet_ms; the time from
  // `since` to the last byte, and the text.
  double collect(clock_type::time_point since, std::string* text = nullptr, int quiet_ms = 80,
                 int max_ms = 20000) {
    auto last = since;
    const auto end = since + std::chrono::milliseconds(max_ms);
    bool any = false;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) {
        if (any || clock_type::now() > end) break;
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      last = clock_type::now();
      any = true;
      if (text) text->append(buffer, static_cast<std::size_t>(n));
    }
    return std::chrono::duration<double, std::milli>(last - since).count();
  }

  void drain() { collect(clock_type::now(), nullptr, 80, 200); }

  double key(const std::string& bytes, std::string* text = nullptr) {
    drain();
    const auto t0 = clock_type::now();
    if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    return collect(t0, text);
  }

  bool wait_for(const std::string& wanted, int max_ms = 10000) {
    std::string text;
    const auto t0 = clock_type::now();
    while (text.find(wanted) == std::string::npos && ms_since(t0) < max_ms)
      collect(clock_type::now(), &text, 80, 1000);
    return text.find(wanted) != std::string::npos;
  }
};

struct result {
  std::vector<double> first, page, peer;
};

// One round: into the manager on filter, the listing by name, page steps.
bool round(const std::string& binary, const std::vector<std::string>& args, const std::string& filter,
           int pages, result& r) {
  program p;
  if (!p.start(binary, args) || !p.wait_for("UIT To DOS")) return false;
  p.key("c");  // Catalog a Diskette
  p.key("x");  // past "File not found .."
  std::string form;
  p.key("y", &form);  // create the catalogue
  if (form.find("CTRL-P") == std::string::npos && !p.wait_for("CTRL-P")) {
    std::fprintf(stderr, "no cataloguing form\n");
    return false;
  }
  p.key("\x10");
  p.key("\x1b[3~" + filter + "\r");
  std::string text;
  p.drain();
  r.first.push_back(p.key("\r", &text));
  if (text.find("Help") == std::string::npos) {
    std::fprintf(stderr, "no listing for %s: %zu bytes\n", filter.c_str(), text.size());
    return false;
  }
  for (int i = 0; i < pages; ++i) r.page.push_back(p.key("\x1b[6~"));
  return true;
}

void fill_host(const std::string& dir, bool long_names) {
  fs::create_directories(dir);
  for (int i = 0; i < 10000; ++i) {
    char name[64];
    if (long_names)
      std::snprintf(name, sizeof name, "/quarterly report %05d.text", i);
    else
      std::snprintf(name, sizeof name, "/F%07d.TXT", i);
    std::ofstream(dir + name) << i;
  }
}

// A 2.88 MB image whose \DATA directory holds 1 KB files until it is full
// (copied a hundred at a time: one mcopy of thousands of files gives up
// early).
bool make_full_image(const std::string& image, const std::string& staging) {
  fs::create_directories(staging);
  if (!run_ok({"mkfs.fat", "--invariant", "-C", image, "2880"}) || !run_ok({"mmd", "-i", image, "::/DATA"})) return false;
  for (int batch = 0; batch < 30; ++batch) {
    std::vector<std::string> copy = {"mcopy", "-i", image};
    for (int i = batch * 100; i < batch * 100 + 100; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/D%06d.DAT", i);
      std::ofstream(staging + name) << std::string(1000, 'd');
      copy.push_back(staging + name);
    }
    copy.push_back("::/DATA/");
    if (!run_ok(copy)) break;  // the disk is full: that is the point
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string binary = fs::absolute(argc > 1 ? argv[1] : KORVEL_BINARY_DIR "/korvel").string();
  const int rounds = 5, pages = 20;
  char tmpl[] = "/tmp/korvel-fmbench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  const std::string base = tmpl;
  fill_host(base + "/short", false);
  fill_host(base + "/long", true);
  if (!make_full_image(base + "/full.img", base + "/staging")) {
    std::fprintf(stderr, "cannot make the image (mkfs.fat, mtools)\n");
    return 2;
  }
  std::string count_text;
  struct target {
    const char* what;
    std::vector<std::string> args;
    std::string filter;
    std::vector<std::string> peer;
    const char* peer_name;
  } targets[] = {
      {"host, 10,000 files, 8.3 names", {"--drive", "D:=" + base + "/short"}, "D:\\*.*",
       {"ls", "-l", base + "/short"}, "ls -l"},
      {"host, 10,000 files, long names", {"--drive", "D:=" + base + "/long"}, "D:\\*.*",
       {"ls", "-l", base + "/long"}, "ls -l"},
      {"2.88 MB image, full \\DATA", {"--drive", "A:=" + base + "/full.img"}, "A:\\DATA\\*.*",
       {"mdir", "-a", "-i", base + "/full.img", "::/DATA"}, "mdir -a"},
  };
  std::printf("file manager on a pseudo-terminal, 80 x 25, TERM=xterm; medians of %d rounds\n", rounds);
  std::printf("  %-34s %14s %12s %14s %8s\n", "", "first listing", "peer", "ratio", "page");
  int status = 0;
  for (target& t : targets) {
    result r;
    for (int i = 0; i < rounds; ++i) {
      if (!round(binary, t.args, t.filter, pages, r)) {
        std::fprintf(stderr, "round failed: %s\n", t.what);
        status = 2;
        break;
      }
      run_quietly(t.peer);  // warm
      r.peer.push_back(run_quietly(t.peer));
    }
    double first = median(r.first), peer = median(r.peer), page = median(r.page);
    std::printf("  %-34s %11.1f ms %6.1f ms %-5s %5.2f x %6.2f ms\n", t.what, first, peer, t.peer_name,
                peer > 0 ? first / peer : 0, page);
  }
  std::printf("  goals: first listing within 2 x the peer, a page step within 16 ms\n");
  fs::remove_all(base);
  return status;
}
