// "Dos Shell": the command processor, run interactively with the terminal
// handed back to it, and the screen rebuilt when the user types EXIT.
//
// The command processor is $COMSPEC when set, else $SHELL, else /bin/sh.
// It is started directly (fork and exec, no command string; a name without
// a slash is looked up on PATH, as a shell would), with the interrupt
// signal back at its default so that Ctrl-C works inside it.  A
// close-on-exec pipe tells a processor that could not be started at all
// from one that merely ended with a non-zero status (the last command the
// user typed failed): only the first is reported.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/video.h"
#include "screen/keys.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/shell.h"
#include "shell/status.h"
#include "shell/templates.h"

namespace {

std::string command_processor() {
  for (const char* name : {"COMSPEC", "SHELL"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "/bin/sh";
}

// Runs the command processor and waits for it; false when it could not be
// started.
bool run_command_processor() {
  std::string program = command_processor();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (pid == 0) {
    ::close(report[0]);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    char* argv[] = {program.data(), nullptr};
    ::execvp(program.c_str(), argv);
    int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return got <= 0;
}

}  // namespace

void dos_shell() {
  win_hide(main_menu);
  win_hide(desktop_window);
  win_hide(bottom_window);
  screen_fill(colour_white, colour_black);
  video_flush();
  video_suspend();
  std::fputs("\nType 'EXIT' to return to Korvel\n", stdout);
  std::fflush(stdout);
  bool started = run_command_processor();
  video_resume();
  screen_fill(colour_white, colour_black);
  if (!started) {
    beep();
    status_show("Unable to execute Command.com... Press any key");
    wait_key();
  }
  win_show(desktop_window, 0, 1, 1);
  win_show(bottom_window, 0, 22, 1);
  win_show(main_menu, 40 - main_menu->width / 2, 4, 1);
  mode_line_clear();
  printer_line_show();
  set_blink(0);
}
