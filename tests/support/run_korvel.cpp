// run_korvel: the whole program, headless, in a forked child.
//
// The child sends what it saw back through one results file in a private
// temporary directory: a record per <snap=NAME> screen, written by the
// headless snapshot sink as it is taken, and a final record written by an
// exit handler (so it is there after korvel_main returns, after
// platform_exit, and after the headless backend ran out of keys).  Its
// standard output and error go to files in the same directory.  Records
// are length-prefixed fields, so no screen text can break the framing.
#include "support/run_korvel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/app.h"
#include "platform/cp437.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "platform/video.h"
#include "support/words.h"

namespace {

// The child's results file, opened once before the program starts, so that
// a test may drop the child's rights (run it as an ordinary user) and the
// results still come back.
int results_fd = -1;

void put_field(std::string& out, const std::string& field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

bool get_field(const std::string& in, std::size_t& pos, std::string& field) {
  std::size_t colon = in.find(':', pos);
  if (colon == std::string::npos) return false;
  std::size_t length = std::strtoul(in.substr(pos, colon - pos).c_str(), nullptr, 10);
  if (colon + 1 + length > in.size()) return false;
  field = in.substr(colon + 1, length);
  pos = colon + 1 + length;
  return true;
}

std::string current_screen() {
  std::string out, chars, attrs;
  int columns = video_columns(), rows = video_rows();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      chars += static_cast<char>(headless_char(c, r));
      attrs += static_cast<char>(headless_attr(c, r));
    }
  put_field(out, headless_screen_text());
  put_field(out, chars);
  put_field(out, attrs);
  put_field(out, std::to_string(columns));
  put_field(out, std::to_string(rows));
  put_field(out, std::to_string(headless_bell_count()));
  return out;
}

void append_record(const std::string& record) {
  int fd = results_fd;
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < record.size()) {
    ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void write_final_record() {
  std::string record;
  put_field(record, "F");
  record += current_screen();
  std::string dir;
  int drive = dos_get_drive();
  std::string cwd;
  if (drive >= 0 && dos_get_cwd(0, dir) == 0)
    cwd = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
  put_field(record, cwd);
  append_record(record);
}

[[noreturn]] void run_child(const korvel_options& options, const std::string& work) {
  // Opened above the standard descriptors: when the test runs with one of
  // them closed, a file opened here would otherwise take its number and be
  // overwritten by the dup2 below.
  auto above_standard = [](int fd) {
    if (fd < 0) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
  };
  int out = above_standard(::open((work + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  int err = above_standard(::open((work + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  int null_in = above_standard(::open("/dev/null", O_RDONLY));
  if (out < 0 || err < 0 || null_in < 0) ::_exit(120);
  ::dup2(null_in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(null_in);
  ::close(out);
  ::close(err);
  ::alarm(static_cast<unsigned>(options.timeout_seconds > 0 ? options.timeout_seconds : 60));
  if (::chdir(options.dir.c_str()) != 0) ::_exit(121);
  if (options.papersize.empty()) ::unsetenv("PAPERSIZE");
  else ::setenv("PAPERSIZE", options.papersize.c_str(), 1);
  // C: is the directory the child runs in, even when the test process had
  // already used the drive map in a directory of its own.
  drives_reset();

  results_fd = above_standard(
      ::open((work + "/results").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC, 0600));
  headless_enable(80, 25, options.monochrome);
  headless_set_ticks(options.ticks);
  headless_push_keys(options.keys);
  headless_set_snapshot_sink([](const std::string& name, const std::string&) {
    std::string record;
    put_field(record, "S");
    put_field(record, name);
    record += current_screen();
    append_record(record);
  });
  std::atexit(write_final_record);
  if (options.in_child) options.in_child();

  std::vector<std::string> args = {"korvel"};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = argv_of(args);
  int code = korvel_main(static_cast<int>(args.size()), argv.data());
  std::fflush(stdout);
  std::exit(code);
}

bool parse_screen(const std::string& in, std::size_t& pos, korvel_screen& s) {
  std::string chars, attrs, columns, rows, bells;
  if (!get_field(in, pos, s.text) || !get_field(in, pos, chars) || !get_field(in, pos, attrs) ||
      !get_field(in, pos, columns) || !get_field(in, pos, rows) || !get_field(in, pos, bells))
    return false;
  s.chars.assign(chars.begin(), chars.end());
  s.attrs.assign(attrs.begin(), attrs.end());
  s.columns = std::atoi(columns.c_str());
  s.rows = std::atoi(rows.c_str());
  s.bells = std::atoi(bells.c_str());
  return true;
}

void parse_results(const std::string& in, korvel_run& run) {
  std::size_t pos = 0;
  std::string tag;
  while (pos < in.size() && get_field(in, pos, tag)) {
    if (tag == "S") {
      std::string name;
      korvel_screen screen;
      if (!get_field(in, pos, name) || !parse_screen(in, pos, screen)) return;
      run.snaps[name] = std::move(screen);
    } else if (tag == "F") {
      if (!parse_screen(in, pos, run.final_screen) || !get_field(in, pos, run.dos_cwd)) return;
    } else {
      return;
    }
  }
}

}  // namespace

std::string korvel_screen::row(int r) const {
  std::size_t start = 0;
  for (int i = 0; i < r; ++i) {
    start = text.find('\n', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  std::size_t end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

uint8_t korvel_screen::attr(int column, int r) const {
  std::size_t i = static_cast<std::size_t>(r * columns + column);
  return column >= 0 && column < columns && r >= 0 && i < attrs.size() ? attrs[i] : 0;
}

uint8_t korvel_screen::ch(int column, int r) const {
  std::size_t i = static_cast<std::size_t>(r * columns + column);
  return column >= 0 && column < columns && r >= 0 && i < chars.size() ? chars[i] : 0;
}

std::string korvel_screen::cells(int column, int r, int length) const {
  std::string bytes;
  for (int c = column; c < column + length && c < columns; ++c)
    bytes += static_cast<char>(ch(c, r));
  return cp437_to_utf8(bytes);
}

const korvel_screen& korvel_run::snap(const std::string& name) const {
  static const korvel_screen none;
  auto it = snaps.find(name);
  return it == snaps.end() ? none : it->second;
}

korvel_run run_korvel(const korvel_options& options) {
  korvel_run run;
  temp_dir work;
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) run_child(options, work.path);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = read_file(work.file("stdout"));
  run.err = read_file(work.file("stderr"));
  parse_results(read_file(work.file("results")), run);
  return run;
}

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvel-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data())) path = buffer.data();
}

temp_dir::~temp_dir() {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " </dev/null 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string visible_bytes(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

std::function<void()> later_pieces(const std::vector<std::string>& pieces,
                                   std::function<void(std::size_t)> before) {
  std::vector<std::string> rest(pieces.begin() + (pieces.empty() ? 0 : 1), pieces.end());
  return [rest, before]() {
    auto next = std::make_shared<std::size_t>(0);
    headless_set_idle([rest, before, next]() {
      if (*next >= rest.size()) return false;
      if (before) before(*next + 1);
      headless_push_keys(rest[(*next)++]);
      return true;
    });
  };
}
