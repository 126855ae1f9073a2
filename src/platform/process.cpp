// process.cpp: starting the command processor with fork and exec.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>


std::string command_processor() {
  for (const char* name : {"COMSPEC", "SHELL"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "/bin/sh";
}

bool process_run_command_processor() {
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
    // SIGPIPE too: the printer ignores it, and an ignored signal would
    // stay ignored across exec.
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGPIPE, &action, nullptr);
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

