// Signals while the terminal backend owns the terminal.
//
// Handlers only set flags; the key wait and video_flush look at them
// (terminal_check_signals) and act outside the handler:
//   SIGTERM, SIGHUP, SIGQUIT
//                    end the program through platform_exit(128 + signal),
//                    so that the exit handlers close the databases and the
//                    terminal is given back (SIGQUIT can only come from
//                    outside, since the keyboard is read raw, and would
//                    otherwise leave the terminal in raw mode);
//   SIGINT           (from outside: the keyboard sends Ctrl-C as a key) rings
//                    the bell and nothing more;
//   SIGWINCH         repaints at the new size, or shows the too-small notice;
//   SIGCONT          takes the terminal again after a stop.
// SIGTERM, SIGHUP and SIGQUIT must end the program within a second whatever
// it is doing, also when it is busy in a long step that reaches no key wait
// or flush: the first one starts a timer (SIGALRM after exit_grace_ms).  If
// the program has not taken the exit by then, the timer's handler restores
// the terminal with write(2) and ends the process with _exit(128 + signal);
// the descriptors close with the process, and the index file is then as
// after a kill (korvel-db reindex rebuilds it).  When the program does take
// the exit, the timer is set again for the exit handlers (closing the
// databases), so that the whole stays under a second.
// SIGTSTP from outside gives the terminal back before the process stops.
// The crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL) cannot wait:
// their handler writes the restore sequence with write(2), puts the saved
// modes back and lets the signal take its course with the handler that was
// there before (the default, or a sanitizer's).
#include <signal.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/terminal.h"

namespace {

volatile sig_atomic_t pending_exit = 0;
volatile sig_atomic_t pending_bell = 0;
volatile sig_atomic_t pending_resize = 0;
volatile sig_atomic_t pending_continue = 0;
volatile sig_atomic_t restore_fd = -1;
volatile sig_atomic_t exit_signal = 0;  // the ending signal, once one came

constexpr int exit_grace_ms = 500;      // to reach a key wait or a flush
constexpr int exit_handlers_ms = 450;   // for the exit handlers after that
termios restore_modes;

constexpr int flag_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH, SIGCONT, SIGTSTP};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
struct sigaction previous[NSIG];
bool installed = false;

void emergency_restore() {
  const int fd = restore_fd;
  if (fd < 0) return;
  const char* seq = terminal_restore_sequence;
  std::size_t left = std::strlen(seq);
  while (left > 0) {
    const ssize_t n = write(fd, seq, left);
    if (n <= 0) break;
    seq += n;
    left -= std::size_t(n);
  }
  tcsetattr(fd, TCSANOW, &restore_modes);
}

void arm_exit_timer(int ms) {
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
}

void on_exit_timer(int) {
  if (!exit_signal) return;
  emergency_restore();
  _exit(128 + exit_signal);
}

void on_flag_signal(int sig) {
  switch (sig) {
    case SIGTERM: case SIGHUP: case SIGQUIT:
      pending_exit = sig;
      if (!exit_signal) {
        exit_signal = sig;
        arm_exit_timer(exit_grace_ms);
      }
      break;
    case SIGINT: pending_bell = 1; break;
    case SIGWINCH: pending_resize = 1; break;
    case SIGCONT: pending_continue = 1; break;
    case SIGTSTP: {
      const int saved_errno = errno;
      emergency_restore();
      kill(getpid(), SIGSTOP);
      errno = saved_errno;
      break;
    }
  }
}

void on_crash_signal(int sig, siginfo_t* info, void*) {
  emergency_restore();
  restore_fd = -1;
  sigaction(sig, &previous[sig], nullptr);
  // A fault raised by the instruction itself happens again when the handler
  // returns, now meeting the previous handler; one sent by kill or abort is
  // sent again.
  if (sig == SIGABRT || !info || info->si_code <= 0) raise(sig);
}

}  // namespace

void terminal_signals_install(int fd, const void* saved_termios) {
  std::memcpy(&restore_modes, saved_termios, sizeof restore_modes);
  restore_fd = fd;
  if (installed) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_flag_signal;
  sa.sa_flags = SA_RESTART;
  for (int sig : flag_signals) sigaction(sig, &sa, &previous[sig]);
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = on_crash_signal;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (int sig : crash_signals) sigaction(sig, &sa, &previous[sig]);
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_exit_timer;
  sigaction(SIGALRM, &sa, &previous[SIGALRM]);
  installed = true;
}

void terminal_signals_remove() {
  restore_fd = -1;
  if (!installed) return;
  for (int sig : flag_signals) sigaction(sig, &previous[sig], nullptr);
  for (int sig : crash_signals) sigaction(sig, &previous[sig], nullptr);
  if (!exit_signal) sigaction(SIGALRM, &previous[SIGALRM], nullptr);
  installed = false;
}

void terminal_check_signals() {
  if (pending_exit) {
    const int sig = pending_exit;
    pending_exit = 0;
    arm_exit_timer(exit_handlers_ms);
    platform_exit(128 + sig);
  }
  if (pending_bell) {
    pending_bell = 0;
    terminal_bell();
  }
  if (pending_continue) {
    pending_continue = 0;
    terminal_continued();
  }
  if (pending_resize) {
    pending_resize = 0;
    terminal_repaint_all();
  }
}
