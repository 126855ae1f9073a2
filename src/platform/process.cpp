// process.cpp: children started with fork and exec, with the terminal's
// foreground handed to them while they run (see process.h).
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"

namespace {

// The signals Korvel ignores while a child has the terminal, and the ones a
// child starts with at their default action.
constexpr int ignored_while_child[] = {SIGINT, SIGQUIT, SIGTSTP};
constexpr int child_defaults[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGTERM,
                                  SIGHUP, SIGWINCH, SIGCONT, SIGPIPE, SIGCHLD};

// The terminal whose foreground is handed over: the one the terminal
// backend has open, when Korvel is its foreground group.
int foreground_terminal() {
  int fd = terminal_fd();
  if (fd < 0 || tcgetpgrp(fd) != getpgrp()) return -1;
  return fd;
}

void give_foreground(int fd, pid_t group) {
  // A process that is not in the foreground group is sent SIGTTOU when it
  // sets the foreground; blocked, the call simply works.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(fd, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Runs argv[0] (or program when given) with argv in cwd.  -1 when it could
// not be started, else its exit status.
int run_child(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& cwd, bool search_path) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> copy = arguments;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int terminal = foreground_terminal();
  struct sigaction ignore {}, previous[3];
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(ignored_while_child[i], &ignore, &previous[i]);

  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    if (terminal >= 0) {
      ::setpgid(0, 0);
      give_foreground(terminal, ::getpid());
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : child_defaults) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      error = errno;
    } else {
      if (search_path)
        ::execvp(program.c_str(), argv.data());
      else
        ::execv(program.c_str(), argv.data());
      error = errno;
    }
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = -1;
  if (pid > 0) {
    // Both sides set the group and the foreground, so that neither waits
    // on the other.
    if (terminal >= 0) {
      ::setpgid(pid, pid);
      give_foreground(terminal, pid);
    }
    int error = 0;
    ssize_t got;
    do {
      got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    int wstatus = 0;
    for (;;) {
      pid_t r = ::waitpid(pid, &wstatus, WUNTRACED);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) break;
      if (WIFSTOPPED(wstatus)) {
        if (terminal >= 0) give_foreground(terminal, pid);
        ::kill(terminal >= 0 ? -pid : pid, SIGCONT);
        continue;
      }
      break;
    }
    if (got <= 0)
      status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus)
                                  : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : 0;
    if (terminal >= 0) give_foreground(terminal, ::getpgrp());
  }
  ::close(report[0]);
  for (int i = 0; i < 3; ++i) ::sigaction(ignored_while_child[i], &previous[i], nullptr);
  return status;
}

}  // namespace

std::string command_processor() {
  for (const char* name : {"COMSPEC", "SHELL"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "/bin/sh";
}

bool process_run_command_processor() {
  std::string program = command_processor();
  return run_child(program, {program}, "", true) >= 0;
}

int process_run_program(const std::string& host_path, const std::vector<std::string>& arguments,
                        const std::string& cwd) {
  return run_child(host_path, arguments.empty() ? std::vector<std::string>{host_path} : arguments,
                   cwd, false);
}

int process_run_script(const std::string& host_path, const std::string& cwd) {
  std::string program = command_processor();
  return run_child(program, {program, host_path}, cwd, true);
}

bool process_is_executable(const std::string& host_path) {
  struct stat st {};
  return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}
