// Helpers shared by the shell's tests: a run of the program in a fresh
// start directory, and the screen positions the tests look at.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "screen/video.h"
#include "support/run_korvel.h"
#include "toolkit/templates.h"

// A start directory (drive C:) of its own for each test.
struct shell_fixture : ::testing::Test {
  temp_dir start;

  korvel_run run(const std::string& keys, std::vector<std::string> args = {}) {
    korvel_options o;
    o.dir = start.path;
    o.keys = keys;
    o.args = std::move(args);
    return run_korvel(o);
  }
  std::string ini() const { return read_file(start.file("korvl.ini")); }
};

// Attributes: foreground + 16 x background.
constexpr uint8_t attr(int foreground, int background) {
  return static_cast<uint8_t>(foreground + 16 * background);
}
constexpr int black = 0, blue = 1, green = 2, red = 4, lightgreen = 10, lightcyan = 11,
              yellow = 14, white = 15;

// Where the main menu lies: 30 x 11 (caption 27 + frame + shadow) at
// column 40 - 15 = 25, row 4; captions from column 27, item k on row 5 + k.
constexpr int menu_left = 25, menu_top = 4, caption_column = 27;
inline int item_row(int item) { return menu_top + 1 + item; }

// The status line's message row.
constexpr int status_row = 23;

// The screen templates built in this process, on the headless grid, for the
// tests that look into window buffers without running the program.  Built
// once: every later call finds them in place.
inline void build_templates_once() {
  static bool built = false;
  if (built) return;
  headless_enable();
  ASSERT_GE(screen_init(), 0);
  templates_build();
  built = true;
}
