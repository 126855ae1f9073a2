// Benchmark of what the program sends to a real terminal: the korvel
// binary runs on a pseudo-terminal (its controlling terminal, in a session
// of its own), keys are written to the master side as a terminal would
// send them, and every byte the program writes back is counted and timed.
//
// Three figures, each the median (and the smallest) over several runs:
//   start-up   everything sent from exec until the main menu stands still
//              (the first full paint of the desktop, bottom window and menu),
//              in a new directory (the first start: no korvl.ini, no
//              catalogue) and again in one that has both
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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty_program.h"

using namespace pty_bench;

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

  // The start as it is made every day: korvl.ini and a catalogue (made by
  // korvel-db beside the binary) already there; the first run of the five
  // more, which writes korvl.ini, is not counted.
  figures again;
  {
    char tmpl[] = "/tmp/korvel-bench-XXXXXX";
    if (::mkdtemp(tmpl)) {
      const std::string dir = tmpl;
      const std::string tool = binary.substr(0, binary.rfind('/') + 1) + "korvel-db";
      const std::string make = "cd '" + dir + "' && '" + tool + "' create-catalogue ./KORVEL >/dev/null 2>&1";
      if (std::system(make.c_str()) == 0) {
        for (int run = 0; run <= runs; ++run) {
          program p;
          const auto t0 = clock_type::now();
          if (!p.start(binary, dir)) break;
          const answer a = p.until("UIT To DOS", t0);
          if (run > 0 && a.text.find("UIT To DOS") != std::string::npos) again.add(a);
        }
      }
      std::filesystem::remove_all(dir);
    }
  }

  std::printf("korvel on a pseudo-terminal, 80 x 25, TERM=xterm: %d runs, %d keys each\n", runs,
              keys_per_run);
  std::printf("  %-28s %10s %10s %10s %12s\n", "", "bytes", "least", "most", "ms (median)");
  auto line = [](const char* name, const figures& f) {
    std::printf("  %-28s %10ld %10ld %10ld %12.2f\n", name, figures::median(f.bytes), f.least(), f.most(),
                figures::median(f.millis));
  };
  line("start-up to the main menu", startup);
  if (!again.millis.empty()) line("  with korvl.ini and catalogue", again);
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
