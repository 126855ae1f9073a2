// SIGTERM and SIGHUP while the program is busy in a step that reaches no
// key wait or flush: the process still ends, with 128 + the signal, and the
// terminal gets its modes back.  Each case runs in a child on a pty that
// spins for far longer than the grace period after the signal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "platform/terminal.h"
#include "support/pty_pair.h"

namespace {

// Child: takes the pty's modes, makes them raw as the backend does,
// installs the handlers, sends itself the signal and spins for 30 s
// without looking at the flags.  Exits 0 when the spin ran out.
[[noreturn]] void busy_child(int slave, int sig) {
  termios saved;
  if (tcgetattr(slave, &saved) != 0) _exit(90);
  termios raw = saved;
  cfmakeraw(&raw);
  if (tcsetattr(slave, TCSANOW, &raw) != 0) _exit(91);
  terminal_signals_install(slave, &saved);
  kill(getpid(), sig);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
  }
  _exit(0);
}

}  // namespace

TEST(TerminalSignals, EndingSignalEndsABusyProgramAndGivesTheModesBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    pty_pair terminal;
    ASSERT_TRUE(open_pty_pair(terminal));
    const int master = terminal.master, slave = terminal.slave;
    termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) busy_child(slave, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
    close(slave);
    close(master);
  }
}
