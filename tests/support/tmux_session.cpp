// tmux_session: a program under tmux for a test (see tmux_session.h).
#include "support/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/run_korvel.h"

bool tmux_available() { return std::system("tmux -V >/dev/null 2>&1 </dev/null") == 0; }

tmux_session::tmux_session(const std::string& dir, const std::string& command) {
  static int counter = 0;
  // The process id keeps test processes running side by side apart, and the counter does the same
  // for sessions within one process, so no two share a server.
  socket = "korvel-t-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  // The exec puts the command in the shell's place, so pane_pid() gives the command's own id. Only
  // dir is quoted here: command must already be valid shell text.
  std::string line = "cd " + shell_quote(dir) + " && TERM=xterm-256color exec " + command;
  // The empty configuration keeps the user's tmux settings out. The escaped semicolon reaches tmux
  // as its command separator, and remain-on-exit keeps the last screen readable after the command
  // ends.
  std::system(("tmux -L " + socket + " -f /dev/null new-session -d -x 80 -y 25 " +
               shell_quote(line) + " \\; set-option remain-on-exit on </dev/null >/dev/null 2>&1")
                  .c_str());
}

tmux_session::~tmux_session() {
  std::system(("tmux -L " + socket + " kill-server >/dev/null 2>&1").c_str());
}

std::string tmux_session::screen() const {
  return command_output("tmux -L " + socket + " capture-pane -p");
}

void tmux_session::send(const std::string& keys) const {
  std::system(("tmux -L " + socket + " send-keys " + keys + " >/dev/null 2>&1").c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

void tmux_session::type(const std::string& text) const {
  std::system(("tmux -L " + socket + " send-keys -l " + shell_quote(text) + " >/dev/null 2>&1")
                  .c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

bool tmux_session::wait_for(const std::string& text, int seconds) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // Looks before it sleeps, so text already shown costs no pause; with seconds at 0 the result
    // is false without a look.
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int tmux_session::pane_pid() const {
  return std::atoi(command_output("tmux -L " + socket + " list-panes -F '#{pane_pid}'").c_str());
}
