// The driver of bench/maintenance_bench.sh: runs the whole program on the
// headless backend in a directory (drive C:, with its catalogue) and times
// one database utility from the key that starts it to the screen that says
// it is done.
//
//   bench_maintenance_driver DIR BEFORE OPERATION DONE_TEXT
//
// BEFORE is the key script up to the operation (for example "d", the
// Database Utilities menu), OPERATION the keys that start it and answer
// its questions ("c", or "o7<Enter><Enter>"), DONE_TEXT a text of the
// screen that waits for a key when it has finished ("ALL DONE!").  The
// clock starts when the program has used up BEFORE and asks for the next
// key, and stops when it next asks for one; the screen must then show
// DONE_TEXT.  Prints the seconds on standard output; exit code 1 (and the
// screen on standard error) when the operation ended anywhere else.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "platform/headless.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DIR BEFORE OPERATION DONE_TEXT\n", argv[0]);
    return 2;
  }
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  const std::string operation = argv[3], done_text = argv[4];
  using clock_type = std::chrono::steady_clock;
  clock_type::time_point start, stop;
  int stage = 0;
  bool finished = false;
  headless_enable();
  headless_push_keys(argv[2]);
  headless_set_idle([&]() {
    if (stage == 0) {
      stage = 1;
      start = clock_type::now();
      headless_push_keys(operation);
      return true;
    }
    if (stage == 1) {
      stop = clock_type::now();
      stage = 2;
      if (headless_screen_text().find(done_text) == std::string::npos) {
        std::fprintf(stderr, "not done:\n%s\n", headless_screen_text().c_str());
        return false;
      }
      finished = true;
      // A key for the result, then out of the menus and the program.
      headless_push_keys(" rq");
      return true;
    }
    return false;
  });
  char name[] = "korvel";
  char* program_argv[] = {name, nullptr};
  korvel_main(1, program_argv);
  if (!finished) return 1;
  std::printf("%.3f\n", std::chrono::duration<double>(stop - start).count());
  return 0;
}
