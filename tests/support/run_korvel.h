// Runs the whole program headless, in a child process, for a test.
//
//   korvel_options o;
//   o.dir = tmp.path;                 // the start directory: drive C:
//   o.keys = "<snap=start>q";         // the key script (platform/headless.h)
//   o.args = {"--drive", "A:=" + image};
//   korvel_run r = run_korvel(o);
//   EXPECT_EQ(r.exit_code, 0);
//   EXPECT_NE(r.snap("start").row(4).find("Korvel Main"), std::string::npos);
//
// The child enables the headless backend, changes into o.dir, pushes the
// key script and calls korvel_main(argv).  Every <snap=NAME> screen comes
// back with its text, characters and attributes; so does the screen as it
// was when the process ended (after a normal quit that is the cleared,
// restored screen; on a run that ran out of keys, exit code 99, it is the
// screen that was waiting for a key, which is also printed on err).
// A run that takes longer than o.timeout_seconds is killed (signal set).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One screen as the test sees it.
struct korvel_screen {
  std::string text;            // rows joined by '\n', UTF-8
  std::vector<uint8_t> chars;  // code page 437 bytes, columns x rows
  std::vector<uint8_t> attrs;  // attribute bytes, columns x rows
  int columns = 80;
  int rows = 25;
  int bells = 0;  // bells rung so far when the screen was taken

  bool empty() const { return text.empty(); }
  std::string row(int r) const;  // one row of text, UTF-8
  uint8_t attr(int column, int row) const;
  uint8_t ch(int column, int row) const;
  // The text of `length` cells of a row from `column`, UTF-8.
  std::string cells(int column, int row, int length) const;
};

struct korvel_options {
  std::string dir;                // working directory of the child (C:); required
  std::string keys;               // key script
  std::vector<std::string> args;  // arguments after the program name
  uint32_t ticks = 0;             // tick count at start (0 = midnight)
  bool monochrome = false;
  int timeout_seconds = 60;
  // The system's paper size the child sees (PAPERSIZE), so that the
  // default paper of a pdf: or png: target does not depend on the
  // machine's /etc/papersize; "" leaves it unset.
  std::string papersize = "letter";
  // Runs in the child just before korvel_main (after the backend is set up),
  // for example to install an idle handler.
  std::function<void()> in_child;
};

struct korvel_run {
  int exit_code = -1;  // the child's exit code; -1 when it was killed
  int signal = 0;      // the signal that killed it, or 0
  std::string out;     // its standard output
  std::string err;     // its standard error
  std::map<std::string, korvel_screen> snaps;
  korvel_screen final_screen;  // the grid when the process ended
  std::string dos_cwd;  // DOS current drive and directory when it ended ("C:\")

  // The snapshot of that name; an empty screen when there is none.
  const korvel_screen& snap(const std::string& name) const;
};

korvel_run run_korvel(const korvel_options& options);

// A run's keys in pieces: pieces[0] is the run's o.keys (the caller sets
// it), and this in_child pushes each later piece when the program waits
// for a key again, before(n) running first for piece n (1: the second).
//
//   o.keys = pieces.front();
//   o.in_child = later_pieces(pieces);
std::function<void()> later_pieces(const std::vector<std::string>& pieces,
                                   std::function<void(std::size_t)> before = {});

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
struct temp_dir {
  std::string path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  // path + "/" + name
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Whole-file helpers for fixtures.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Whether text holds part.
inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
// Bytes with their control and high bytes shown as <1B>, for failure
// messages.
std::string visible_bytes(const std::string& bytes);

// A text quoted for /bin/sh ('...', with embedded quotes escaped).
std::string shell_quote(const std::string& text);
// What a shell command prints on standard output (stdin from /dev/null,
// standard error dropped).
std::string command_output(const std::string& command);
