// A program in a real terminal for a test: one tmux server of its own
// (a socket named after the test process), one window of 80 x 25 running
// the command in a directory, read back with capture-pane.  The server is
// killed when the object goes.
//
//   tmux_session t(dir.path, shell_quote(korvel) + " --drive A:=" + shell_quote(image));
//   ASSERT_TRUE(t.wait_for("Catalog a Diskette")) << t.screen();
//   t.send("Enter");
//   t.type("7");
#pragma once
#include <string>

bool tmux_available();

struct tmux_session {
  std::string socket;
  // command is a shell command line run in dir with TERM=xterm-256color.
  tmux_session(const std::string& dir, const std::string& command);
  ~tmux_session();
  tmux_session(const tmux_session&) = delete;
  tmux_session& operator=(const tmux_session&) = delete;

  std::string screen() const;  // the pane's text, rows joined by '\n'
  // tmux key names (Enter, Escape, F1, DC, Home ...), one send-keys each,
  // with a pause after it as a typist would make (it keeps Esc apart from
  // the next key).
  void send(const std::string& keys) const;
  void type(const std::string& text) const;  // literal text
  bool wait_for(const std::string& text, int seconds = 20) const;
  // The process id of the command in the pane (0 when there is none).
  int pane_pid() const;
};
