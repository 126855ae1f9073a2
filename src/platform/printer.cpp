// printer.cpp: printer 0 on a host file, device or command (printer.h).
//
// One target at a time.  `pending` holds, in order, every byte sent and not
// yet taken by the target; a write takes bytes off its front only as far as
// the target accepted them.  For a command, the write end of its pipe is
// non-blocking and the program keeps the reading end as well: a full pipe
// is then either a busy command (still running: wait) or a command that
// has gone (take back what it left in the pipe, put it in front of the
// pending bytes, time-out).  A rendered target spools the job to a
// temporary file and calls the registered renderer at the job's end.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/notes.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t buffer_limit = 4096;

enum class target_kind { closed, file, command, spool };

struct printer_state {
  target_kind kind = target_kind::closed;
  int fd = -1;          // file or device; for a command the pipe's write end
  int pipe_read = -1;   // a command: the program's own copy of the reading end
  pid_t pid = -1;       // a command: its process, until it has been waited for
  std::string pending;  // bytes sent and not yet taken by the target
  uint8_t fault = 0;    // latched error bits, 0 when none
  bool retry = false;   // the next status read tries the target again
  std::string spool;    // a rendered target: the job's spool file
};

printer_renderer the_renderer = nullptr;
std::string* capture = nullptr;  // printer_capture's sink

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
  if (s.kind == target_kind::spool) {
    host_remove(s.spool);
    s.spool.clear();
  }
  s.kind = target_kind::closed;
}

// Starts the command's words with standard input on in_fd, standard
// output and error on /dev/null and the signals in their default state
// (no way onto the program's screen).  The child's pid once the command
// runs; -1 when it could not be started at all (a command that cannot be
// run has been waited for).
pid_t start_command(std::vector<std::string>& words, int in_fd) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
    int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(in_fd, 0);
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
  if (pid < 0) {
    ::close(report[0]);
    return -1;
  }
  // The exec's failure comes back through the report pipe; a successful
  // exec closes it.
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

bool open_command(printer_state& s, const std::string& command) {
  std::vector<std::string> words = split_words(command);
  if (words.empty()) return false;
  int data[2];
  if (::pipe2(data, O_CLOEXEC) != 0) return false;
  pid_t pid = start_command(words, data[0]);
  if (pid < 0) {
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

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rendered target: the output must be writable (or the command's words
// there) and a renderer registered; the job goes to a new spool file.
bool open_spool(printer_state& s, const std::string& rest) {
  if (!the_renderer) return false;
  if (!rest.empty() && rest[0] == '|') {
    if (split_words(rest.substr(1)).empty()) return false;
  } else if (::access(directory_of(rest).c_str(), W_OK | X_OK) != 0) {
    platform_note("cannot write the pages to " + rest + ": " + host_error_text(errno));
    return false;
  }
  std::string spool = host_temp_file("korvel-job-", ".prn");
  if (spool.empty()) return false;
  int fd;
  do {
    fd = ::open(spool.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    host_remove(spool);
    return false;
  }
  s.fd = fd;
  s.spool = spool;
  s.kind = target_kind::spool;
  return true;
}

bool open_target(printer_state& s) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  const std::string& target = platform_printer_target();
  std::string rest;
  if (printer_target_rendered(target, nullptr, &rest)) return open_spool(s, rest);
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

// The status a renderer's failure gives: a full disk is out of paper, a
// path that cannot be made a target that cannot be opened.
uint8_t status_of_render_error(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return printer_status_out_of_paper;
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EROFS: return printer_status_time_out;
    default: return printer_status_io_error;
  }
}

// Runs the command's words with standard input on the file and waits for
// it: its exit status, or -1 when it could not be started.
int run_with_input(const std::string& command, const std::string& input) {
  std::vector<std::string> words = split_words(command);
  if (words.empty()) return -1;
  int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  pid_t pid = start_command(words, in);
  ::close(in);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The end of a rendered job whose bytes are all in the spool: the pages
// go to the file, or through a temporary PDF to the command.  0, or the
// error bits of the failure.
uint8_t render_spool(printer_state& s) {
  std::string format, rest;
  printer_target_rendered(platform_printer_target(), &format, &rest);
  if (!the_renderer) return printer_status_time_out;
  if (rest.empty() || rest[0] != '|') {
    int64_t pages = the_renderer(s.spool, format, rest);
    if (pages >= 0) return 0;
    platform_note("cannot write the pages to " + rest + ": " +
                  host_error_text(static_cast<int>(-pages)));
    return status_of_render_error(static_cast<int>(-pages));
  }
  std::string pdf = host_temp_file("korvel-pages-", ".pdf");
  if (pdf.empty()) return status_of_render_error(errno);
  int64_t pages = the_renderer(s.spool, "pdf", pdf);
  if (pages <= 0) {
    host_remove(pdf);
    if (pages == 0) return 0;
    platform_note("cannot render the pages: " + host_error_text(static_cast<int>(-pages)));
    return status_of_render_error(static_cast<int>(-pages));
  }
  int status = run_with_input(rest.substr(1), pdf);
  host_remove(pdf);
  if (status == 0) return 0;
  if (status < 0) platform_note("cannot start the printer command: " + rest.substr(1));
  else platform_note("the printer command " + rest.substr(1) + " ended with status " +
                     std::to_string(status));
  return printer_status_time_out;
}

}  // namespace

void printer_set_renderer(printer_renderer renderer) { the_renderer = renderer; }

bool printer_target_rendered(const std::string& target, std::string* format, std::string* rest) {
  if (target.compare(0, 4, "pdf:") != 0 && target.compare(0, 4, "png:") != 0) return false;
  if (format) *format = target.substr(0, 3);
  if (rest) *rest = target.substr(4);
  return true;
}

uint8_t printer_status() {
  if (capture) return printer_status_ready;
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
  if (capture) {
    *capture += static_cast<char>(ch);
    return printer_status_ready;
  }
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
  if (s.kind == target_kind::spool) {
    // Every byte of the job is in the spool: the pages go out, and the
    // spool stays until they have.
    if (uint8_t bits = render_spool(s)) return latch(s, bits);
    close_target(s);
    return printer_status_ready;
  }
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

void printer_capture(std::string* sink) { capture = sink; }
