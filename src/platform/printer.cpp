// printer.cpp: printer 0 on a host file, device or command (printer.h).
//
// One target at a time.  `pending` holds, in order, every byte sent and not
// yet taken by the target; a write takes bytes off its front only as far as
// the target accepted them.  For a command, the write end of its pipe is
// non-blocking and the program keeps the reading end as well: a full pipe
// is then either a busy command (still running: wait) or a command that
// has gone (take back what it left in the pipe, put it in front of the
// pending bytes, time-out).
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr std::size_t buffer_limit = 4096;

enum class target_kind { closed, file, command };

struct printer_state {
  target_kind kind = target_kind::closed;
  int fd = -1;          // file or device; for a command the pipe's write end
  int pipe_read = -1;   // a command: the program's own copy of the reading end
  pid_t pid = -1;       // a command: its process, until it has been waited for
  std::string pending;  // bytes sent and not yet taken by the target
  uint8_t fault = 0;    // latched error bits, 0 when none
  bool retry = false;   // the next status read tries the target again
};

// One printer for the whole run; a plain object (no guarded local static),
// since the status read and the send run once per printed byte.
printer_state the_printer;
inline printer_state& state() { return the_printer; }

uint8_t status_of_errno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return printer_status_out_of_paper;
    case EPIPE: return printer_status_time_out;
    default: return printer_status_io_error;
  }
}

// The words of "|command": blanks separate, quotes group, a backslash takes
// the next character as it is.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < text.size()) word += text[++i];
      else word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits for the command; `block` false only looks.  True when it has ended
// (or there is none).
bool command_ended(printer_state& s, bool block) {
  if (s.pid < 0) return true;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(s.pid, &status, block ? 0 : WNOHANG);
    if (r == s.pid || (r < 0 && errno == ECHILD)) {
      s.pid = -1;
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

// What the ended command left unread in its pipe goes back in front of the
// pending bytes.
void take_back_unread(printer_state& s) {
  if (s.pipe_read < 0) return;
  std::string unread;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(s.pipe_read, chunk, sizeof chunk);
    if (got > 0) {
      unread.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  s.pending.insert(0, unread);
}

void close_target(printer_state& s) {
  close_fd(s.fd);
  if (s.kind == target_kind::command) {
    command_ended(s, true);
    take_back_unread(s);
  }
  close_fd(s.pipe_read);
  s.kind = target_kind::closed;
}

bool open_command(printer_state& s, const std::string& command) {
  std::vector<std::string> words = split_words(command);
  if (words.empty()) return false;
  int data[2], report[2];
  if (::pipe2(data, O_CLOEXEC) != 0) return false;
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(data[0]);
    ::close(data[1]);
    return false;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {data[0], data[1], report[0], report[1]}) ::close(fd);
    return false;
  }
  if (pid == 0) {
    // The command gets the signals in their default state, its input from
    // the pipe and no way onto the program's screen.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
    int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(data[0], 0);
    if (null_fd >= 0) {
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
    }
    ::execvp(argv[0], argv.data());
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
  if (got > 0) {
    // It could not be started at all.
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(data[0]);
    ::close(data[1]);
    return false;
  }
  // Only the writing end is non-blocking: the reading end kept here shares
  // its open file (and so its flags) with the command's standard input.
  // It is read only after the writing end is closed and the command has
  // ended, when a read finds the end of what is left.
  ::fcntl(data[1], F_SETFL, ::fcntl(data[1], F_GETFL) | O_NONBLOCK);
  s.fd = data[1];
  s.pipe_read = data[0];
  s.pid = pid;
  s.kind = target_kind::command;
  return true;
}

bool open_target(printer_state& s) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  const std::string& target = platform_printer_target();
  if (!target.empty() && target[0] == '|') return open_command(s, target.substr(1));
  int fd;
  do {
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  s.fd = fd;
  s.kind = target_kind::file;
  return true;
}

// The command has gone: what it left behind is pending again, and the
// target is closed so that a retry starts the command anew.
uint8_t command_gone(printer_state& s) {
  close_fd(s.fd);
  command_ended(s, true);
  take_back_unread(s);
  close_fd(s.pipe_read);
  s.kind = target_kind::closed;
  return printer_status_time_out;
}

// Writes the pending bytes to the open target.  0 when all are taken, or
// the error bits of the fault (latched by the caller).
uint8_t deliver(printer_state& s) {
  std::size_t done = 0;
  uint8_t result = 0;
  if (s.kind == target_kind::command && command_ended(s, false)) {
    result = command_gone(s);
    return result;
  }
  while (done < s.pending.size()) {
    ssize_t wrote = ::write(s.fd, s.pending.data() + done, s.pending.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && s.kind == target_kind::command) {
      // A full pipe: a busy command is waited for; one that has ended owes
      // us back what it did not read.
      if (command_ended(s, false)) {
        s.pending.erase(0, done);
        return command_gone(s);
      }
      pollfd p{s.fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
      continue;
    }
    result = wrote < 0 ? status_of_errno(errno) : printer_status_io_error;
    break;
  }
  s.pending.erase(0, done);
  if (result == printer_status_time_out && s.kind == target_kind::command) command_gone(s);
  return result;
}

// A fault closes a file or device, so that the retry opens it afresh (a
// device that was unplugged and plugged in again is a new file).
uint8_t latch(printer_state& s, uint8_t bits) {
  s.fault = bits;
  s.retry = false;
  if (s.kind == target_kind::file) close_target(s);
  return bits;
}

}  // namespace

uint8_t printer_status() {
  printer_state& s = state();
  if (s.fault && !s.retry) return s.fault;
  if (s.kind == target_kind::closed && !open_target(s)) return latch(s, printer_status_time_out);
  if (s.fault) {
    // The user's retry: everything held back goes out first.
    s.fault = 0;
    s.retry = false;
    if (uint8_t bits = deliver(s)) return latch(s, bits);
  }
  return printer_status_ready;
}

uint8_t printer_send(uint8_t ch) {
  printer_state& s = state();
  s.pending += static_cast<char>(ch);
  if (s.fault) return s.fault;
  if (s.pending.size() < buffer_limit) return printer_status_ready;
  if (s.kind == target_kind::closed && !open_target(s)) return latch(s, printer_status_time_out);
  if (uint8_t bits = deliver(s)) return latch(s, bits);
  return printer_status_ready;
}

void printer_retry() {
  printer_state& s = state();
  if (s.fault) s.retry = true;
}

void printer_flush() {
  printer_state& s = state();
  if (s.fault || s.pending.empty()) return;
  if (s.kind == target_kind::closed && !open_target(s)) {
    latch(s, printer_status_time_out);
    return;
  }
  if (uint8_t bits = deliver(s)) latch(s, bits);
}

uint8_t printer_end_job() {
  printer_state& s = state();
  if (s.fault && s.pending.empty()) {
    // Nothing is owed: the next job tries the target afresh.
    printer_discard();
    return printer_status_ready;
  }
  if (s.fault) return s.fault;
  if (s.pending.empty() && s.kind == target_kind::closed) return printer_status_ready;
  if (s.kind == target_kind::closed && !open_target(s)) return latch(s, printer_status_time_out);
  if (uint8_t bits = deliver(s)) return latch(s, bits);
  // Closing a command's pipe ends its input; what it then leaves unread is
  // owed to the next try.
  close_target(s);
  if (!s.pending.empty()) return latch(s, printer_status_time_out);
  return printer_status_ready;
}

void printer_discard() {
  printer_state& s = state();
  close_target(s);
  s.pending.clear();
  s.fault = 0;
  s.retry = false;
}

std::size_t printer_pending() { return state().pending.size(); }
