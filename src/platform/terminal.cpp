// The terminal device: opening /dev/tty, taking it over and giving it back.
//
// While the program runs the terminal is in raw mode (no echo, no line
// editing, no signals from the keyboard, so Ctrl-C arrives as a key), shows
// the alternate screen with autowrap off (so the bottom-right cell can be
// written without scrolling) and has bracketed paste on.  Everything the
// program draws goes through terminal_paint (terminal_paint.cpp) from the
// grid.  The terminal's own modes are given back on every way out: at exit
// (an atexit handler), around child programs (suspend and resume), and from
// the signal handlers of terminal_signals.cpp.
//
// A terminal smaller than the grid shows a notice instead of the grid until
// it is made large enough (keys typed meanwhile are dropped with a bell, see
// terminal_input.cpp, since nothing they would do could be seen); a larger
// one shows the grid in its middle.  A terminal whose TERM says it has no
// colour (dumb, the vt100 family) gets the monochrome rendering, and
// video_monochrome() tells the screen library to use its monochrome colour
// table.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/notes.h"
#include "platform/video.h"

const char terminal_restore_sequence[] = "\x1b[0m\x1b[?2004l\x1b[?7h\x1b[?25h\x1b[?1049l";

namespace {

constexpr char take_over_sequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h\x1b[0m\x1b[2J";

struct terminal_state {
  int fd = -1;
  termios saved{};
  bool suspended = false;
  bool monochrome = false;
  bool too_small = false;
  bool notice_shown = false;
  int need_columns = 80;
  int need_rows = 25;
  int columns = 0;  // the terminal's size
  int rows = 0;
  terminal_painter painter;
  std::string out;
};

terminal_state term;

void write_all(const char* data, std::size_t size) {
  while (size > 0 && term.fd >= 0) {
    const ssize_t n = write(term.fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        usleep(1000);
        continue;
      }
      return;  // the terminal has gone; nothing more can be shown
    }
    data += n;
    size -= std::size_t(n);
  }
}

void write_str(const std::string& s) { write_all(s.data(), s.size()); }

bool query_size() {
  winsize ws{};
  if (ioctl(term.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  term.columns = ws.ws_col;
  term.rows = ws.ws_row;
  return true;
}

bool raw_mode() {
  termios raw = term.saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(term.fd, TCSAFLUSH, &raw) == 0;
}

bool colourless_term(const char* name) {
  if (!name || !*name) return true;
  if (std::strcmp(name, "dumb") == 0) return true;
  return std::strncmp(name, "vt", 2) == 0 && std::strncmp(name, "vte", 3) != 0;
}

void show_notice() {
  // Auto-wrap is off while the grid is shown; turn it on for the notice so
  // that a terminal narrower than the text still shows all of it.
  std::string text = "\x1b[0m\x1b[2J\x1b[1;1H\x1b[?7h";
  text += "The terminal is too small: it must show at least ";
  text += std::to_string(term.need_columns) + " x " + std::to_string(term.need_rows);
  text += " (it shows " + std::to_string(term.columns) + " x " + std::to_string(term.rows) + ").";
  text += "\x1b[?7l";
  write_str(text);
  term.notice_shown = true;
  term.painter.valid = false;
}

void check_size() {
  if (!query_size()) return;
  term.too_small = term.columns < term.need_columns || term.rows < term.need_rows;
  if (term.too_small)
    show_notice();
  else
    term.painter.valid = false;  // repaint everything from the grid
}

void take_over() {
  raw_mode();
  write_all(take_over_sequence, sizeof take_over_sequence - 1);
  term.painter.valid = false;
}

void give_back() {
  write_all(terminal_restore_sequence, sizeof terminal_restore_sequence - 1);
  tcsetattr(term.fd, TCSADRAIN, &term.saved);
}

void close_at_exit() { terminal_close(); }

}  // namespace

namespace {
std::string open_failure;
}  // namespace

const std::string& terminal_open_failure() { return open_failure; }

int terminal_open(int columns, int rows) {
  if (term.fd >= 0) terminal_close();
  open_failure.clear();
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    open_failure = "there is no terminal to show the screen on (/dev/tty: " +
                   std::string(std::strerror(errno)) + ")";
    return -1;
  }
  term.fd = fd;
  if (!isatty(fd) || tcgetattr(fd, &term.saved) != 0 || !query_size() || term.columns < columns ||
      term.rows < rows) {
    if (term.columns > 0 && term.rows > 0 && (term.columns < columns || term.rows < rows))
      open_failure = "the terminal shows " + std::to_string(term.columns) + " x " +
                     std::to_string(term.rows) + "; Korvel needs at least " +
                     std::to_string(columns) + " x " + std::to_string(rows);
    else
      open_failure = "/dev/tty is not a terminal whose size can be read";
    close(fd);
    term.fd = -1;
    return -1;
  }
  term.need_columns = columns;
  term.need_rows = rows;
  term.too_small = false;
  term.suspended = false;
  term.monochrome = colourless_term(std::getenv("TERM"));
  term.painter = terminal_painter{};
  term.painter.monochrome = term.monochrome;
  static bool exit_handler = false;
  if (!exit_handler) {
    std::atexit(close_at_exit);
    exit_handler = true;
  }
  terminal_signals_install(term.fd, &term.saved);
  take_over();
  terminal_input_reset();
  return 0;
}

void terminal_close() {
  if (term.fd < 0) return;
  terminal_signals_remove();
  if (!term.suspended) give_back();
  close(term.fd);
  term.fd = -1;
  platform_write_notes();
}

bool terminal_is_open() { return term.fd >= 0; }

bool terminal_owns_fd(int fd) {
  if (term.fd < 0 || term.suspended || !isatty(fd)) return false;
  // The program draws on /dev/tty, the controlling terminal.  fstat of
  // /dev/tty names /dev/tty itself, not the terminal behind it, so ask the
  // terminal instead: only the controlling terminal has a foreground
  // process group for this process to read.
  return tcgetpgrp(fd) >= 0;
}

bool terminal_monochrome() { return term.monochrome; }
bool terminal_too_small() { return term.fd >= 0 && !term.suspended && term.too_small; }
int terminal_fd() { return term.fd; }

void terminal_flush(const uint8_t* grid, int columns, int rows) {
  if (term.fd < 0 || term.suspended || term.too_small) return;
  term.out.clear();
  // A larger terminal shows the grid in its middle.
  const int origin_column = term.columns > columns ? (term.columns - columns) / 2 : 0;
  const int origin_row = term.rows > rows ? (term.rows - rows) / 2 : 0;
  if (origin_column != term.painter.origin_column || origin_row != term.painter.origin_row ||
      term.columns != term.painter.terminal_columns || term.rows != term.painter.terminal_rows) {
    term.painter.origin_column = origin_column;
    term.painter.origin_row = origin_row;
    term.painter.terminal_columns = term.columns;
    term.painter.terminal_rows = term.rows;
    term.painter.valid = false;
  }
  terminal_paint(term.painter, grid, columns, rows, video_cursor_column(), video_cursor_row(),
                 video_cursor_is_visible(), term.out);
  if (!term.out.empty()) write_str(term.out);
}

void terminal_bell() {
  if (term.fd >= 0 && !term.suspended) write_all("\a", 1);
}

void terminal_suspend(bool blank) {
  if (term.fd < 0 || term.suspended) return;
  give_back();
  if (blank) write_str("\x1b[0m\x1b[H\x1b[2J");
  term.suspended = true;
  platform_write_notes();
}

void terminal_wait_key_suspended() {
  if (term.fd < 0 || !term.suspended) return;
  termios wait_modes = term.saved;
  wait_modes.c_lflag &= ~tcflag_t(ECHO | ICANON | ISIG | IEXTEN);
  wait_modes.c_cc[VMIN] = 1;
  wait_modes.c_cc[VTIME] = 0;
  tcsetattr(term.fd, TCSANOW, &wait_modes);
  char buf[64];
  for (;;) {
    pollfd p{term.fd, POLLIN, 0};
    int r = poll(&p, 1, 50);
    terminal_check_signals();
    if (r > 0 && (p.revents & POLLIN)) {
      if (read(term.fd, buf, sizeof buf) > 0) break;
    } else if (r > 0) {
      break;  // hung up: nothing more to wait for
    }
  }
  // The rest of a key that sends several bytes (an escape sequence).
  for (pollfd p{term.fd, POLLIN, 0}; poll(&p, 1, 30) > 0 && (p.revents & POLLIN);)
    if (read(term.fd, buf, sizeof buf) <= 0) break;
  tcsetattr(term.fd, TCSANOW, &term.saved);
}

void terminal_resume() {
  if (term.fd < 0 || !term.suspended) return;
  term.suspended = false;
  take_over();
  terminal_input_reset();
  check_size();
}

void terminal_repaint_all() {
  if (term.fd < 0 || term.suspended) return;
  check_size();
}

// After a stop and continue (SIGTSTP, SIGCONT) the modes were given back by
// the handler; take the terminal again.
void terminal_continued() {
  if (term.fd < 0 || term.suspended) return;
  take_over();
  check_size();
}
