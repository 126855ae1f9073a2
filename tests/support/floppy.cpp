// make_floppy: a FAT12 image from a list of files, through mkfs.fat and
// mtools run directly (fork and exec, no shell), so no file name needs
// quoting.
#include "support/floppy.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_korvel.h"

namespace {

std::string find_tool(const std::string& name) {
  std::vector<std::string> dirs = {"/sbin", "/usr/sbin", "/usr/local/sbin"};
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    std::size_t start = 0;
    while (start <= p.size()) {
      std::size_t end = p.find(':', start);
      if (end == std::string::npos) end = p.size();
      if (end > start) dirs.push_back(p.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const auto& dir : dirs) {
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

bool run_tool(const std::vector<std::string>& args) {
  std::string tool = find_tool(args[0]);
  if (tool.empty()) return false;
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ::setenv("MTOOLS_NO_VFAT", "1", 1);
    // Entry dates are the files' times in UTC, whatever the test's zone.
    ::setenv("TZ", "UTC", 1);
    if (int null_fd = ::open("/dev/null", O_WRONLY); null_fd >= 0) {
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
    }
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string mtools_path(const std::string& dos_name) {
  std::string path = "::/";
  for (char c : dos_name) path += c == '\\' ? '/' : c;
  return path;
}

}  // namespace

bool floppy_tools_available() {
  return !find_tool("mkfs.fat").empty() && !find_tool("mcopy").empty() &&
         !find_tool("mmd").empty();
}

bool make_floppy(const std::string& image, const std::vector<floppy_file>& files,
                 const std::string& label, int kilobytes) {
  ::unlink(image.c_str());
  std::vector<std::string> mkfs = {"mkfs.fat", "-C", "-F", "12"};
  if (!label.empty()) {
    mkfs.push_back("-n");
    mkfs.push_back(label);
  }
  mkfs.push_back(image);
  mkfs.push_back(std::to_string(kilobytes));
  if (!run_tool(mkfs)) return false;

  temp_dir staging;
  int counter = 0;
  for (const auto& f : files) {
    if (f.directory) {
      if (!run_tool({"mmd", "-i", image, mtools_path(f.name)})) return false;
      continue;
    }
    std::string source = staging.file("f" + std::to_string(counter++));
    write_file(source, f.content);
    if (f.mtime) {
      struct utimbuf times {f.mtime, f.mtime};
      ::utime(source.c_str(), &times);
    }
    if (!run_tool({"mcopy", "-m", "-i", image, source, mtools_path(f.name)})) return false;
  }
  return true;
}
