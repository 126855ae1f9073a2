// The real korvel binary in a real terminal: a tmux pane of its own, for
// tests of the terminal itself (its modes before and after, colours, raw
// bytes).  For a program's text alone, tmux_session.h is the lighter one.
//
// Every pane runs in a tmux server of its own (a socket named after the
// test process), so tests can run side by side and a failed test leaves
// nothing behind: the server is killed when the pane object goes.  The pane
// runs a small shell wrapper that records `stty -a`, waits until the test
// says go, runs korvel in a fresh directory (its C:), writes the exit code
// to a file and records `stty -a` again.  start() reads the pane's modes
// while the wrapper still waits, before it says go: once it has, korvel
// may be on the alternate screen before a test's next tmux command runs.
//
// The screen is read back with `capture-pane -p -e -N` and parsed into
// cells: the character and the colours in force, as ANSI colour numbers
// 0-15.  tmux re-encodes the program's SGR sequences in its capture, so
// colours are compared by meaning, never byte for byte.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/run_korvel.h"
#include "support/tmux_session.h"

namespace realterm {

struct cell {
  std::string ch;   // one character, UTF-8
  int fg = -1;      // -1: the terminal's default colour; else 0-15
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

struct screen {
  std::vector<std::vector<cell>> rows;

  std::string row_text(int row) const;
  std::string text() const;  // rows joined by '\n'
  const cell& at(int column, int row) const;  // a blank default cell when outside
  // Column of the first cell where text starts on that row, -1 when absent.
  int find(int row, const std::string& text) const;
  // The whole screen, characters and colours, as one comparable string,
  // with the clock's eight cells (row 22, columns 36-43) blanked out.
  std::string without_clock() const;
};

screen parse_capture(const std::string& capture);

// The ANSI colour number a DOS colour number is shown as (red and blue
// bits swapped; 8-15 stay bright).
int ansi_of_dos(int dos);

struct pane {
  temp_dir dir;       // control files; C: is dir + "/c"
  std::string c_dir;
  std::string socket;
  std::string socket_path;

  // Starts the server with one columns x rows window whose shell waits for
  // start().  env is put before the korvel command (e.g. "TZ=UTC").
  pane(const std::string& term, int columns = 80, int rows = 25, const std::string& env = "");
  ~pane();
  pane(const pane&) = delete;
  pane& operator=(const pane&) = delete;

  // Waits for the wrapper to be ready, reads the pane's modes (modes_before),
  // then lets it start korvel.
  bool start();
  // The pane's own modes, as start() read them before korvel ran.
  std::string modes_before;

  std::string tmux(const std::string& args) const;  // output of a tmux command
  std::string capture_raw() const;
  screen capture() const;
  // The pane modes that a program may change and must give back.
  std::string modes() const;
  void keys(const std::string& tmux_keys) const;     // send-keys with key names
  void bytes(const std::string& raw) const;          // send-keys -H, byte for byte

  // Polls the screen until pred holds (true) or seconds pass (false).
  bool wait_screen(const std::function<bool(const screen&)>& pred, double seconds = 10) const;
  bool wait_text(const std::string& text, double seconds = 10) const;
  // The exit code written by the wrapper; -1 when korvel has not ended
  // within the time.
  int wait_exit(double seconds = 10) const;
  bool has_exited() const;
  // Bells: after count_bells(), bells() is the number the program rang
  // (tmux's alert-bell hook writes one line per bell to a file of dir);
  // wait_bells polls until there are at least `count`.
  void count_bells() const;
  int bells() const;
  bool wait_bells(int count, double seconds = 10) const;
  std::string stty_before() const { return read_file(dir.file("stty.before")); }
  std::string stty_after() const { return read_file(dir.file("stty.after")); }
};

// The main menu on a screen: where its caption rows are and which item
// the bar is on.
struct main_menu {
  int row = -1;     // screen row of item 0
  int column = -1;  // screen column of the first client cell
  bool found() const { return row >= 0; }
  // The item whose whole row shows bar colours (light green on black);
  // -1 when no row, or more than one, does.
  int bar(const screen& s) const;
};
main_menu find_main_menu(const screen& s);

constexpr int main_menu_items = 8;
constexpr int main_menu_width = 27;  // client width: the longest caption

}  // namespace realterm
