// Helpers of the korvel-db tests: a scratch directory that removes itself,
// running the real korvel-db binary with a given standard input and
// capturing its output and exit code, a fixture with one database in a
// scratch directory, and small file utilities.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/words.h"

struct scratch_dir {
  std::filesystem::path path;
  scratch_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvel-dbtool-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    char* made = mkdtemp(buf.data());
    path = made ? made : tmpl;
  }
  ~scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::string& file, const std::string& data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << data;
}

struct tool_run {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string korvel_db_binary() { return KORVEL_BINARY_DIR "/korvel-db"; }

// Runs korvel-db with the arguments, `input` as standard input, in the
// directory `cwd` (empty: the test's own); in_child runs in the child just
// before the program starts (to set a limit, say).
inline tool_run run_tool(const std::vector<std::string>& args, const std::string& input = "",
                         const std::string& cwd = "", const std::function<void()>& in_child = {}) {
  scratch_dir io;
  spit(io / "in", input);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open((io / "in").c_str(), O_RDONLY);
    int out = open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    if (in_child) in_child();
    // A command that hangs is ended (the test then sees no exit code)
    // instead of holding up the whole run.
    alarm(60);
    std::vector<std::string> full{korvel_db_binary()};
    full.insert(full.end(), args.begin(), args.end());
    exec_words(full);
  }
  tool_run r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.out = slurp(io / "out");
  r.err = slurp(io / "err");
  return r;
}

// A test on one database, dir/shelf: tool({"add"}, input) runs
// `korvel-db add PATH` on it (the PATH goes after the command's name).
struct shelf_test : ::testing::Test {
  scratch_dir dir;
  std::string db = dir / "shelf";

  tool_run tool(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> full{args[0], db};
    full.insert(full.end(), args.begin() + 1, args.end());
    return run_tool(full, input);
  }
};

// The size of a file, 0 while it does not exist.
inline std::uintmax_t size_or_zero(const std::string& file) {
  std::error_code none;
  const std::uintmax_t size = std::filesystem::file_size(file, none);
  return none ? 0 : size;
}

// Kills the child `pid` with SIGKILL as soon as `reached()` is true, a
// point the test can see in the files (never a share of another run's
// time, which a loaded machine stretches), and reaps it.  False when the
// child ended by itself before that point was seen.
inline bool kill_when(pid_t pid, const std::function<bool()>& reached) {
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    if (reached()) break;
    usleep(200);
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return true;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}
