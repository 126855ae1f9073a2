// make_floppy: mkfs.fat and mtools run directly (fork and exec, no shell,
// so no name needs quoting) in a fixed environment, from a staging
// directory of host files and directories whose times were set first; the
// label entry's times are written into the image afterwards.  See floppy.h.
#include "support/floppy.h"
#include "support/words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Outside programs are started through run_tool, which finds them with find_tool and returns exit
// status and merged output. make_floppy checks the times first, formats the image, patches the
// label entry in place with stamp_label, then stages, copies, flags and perhaps deletes one entry
// after another. The order matters, since each step works on what the one before left in the
// image. Functions that return a message use "" for success, and the first failure ends the work
// with the image left as it is then.
std::string find_tool(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream in(path);
    std::string dir;
    while (std::getline(in, dir, ':'))
      if (!dir.empty()) dirs.push_back(dir);
  }
  // mkfs.fat lives in sbin, which is not on every user's PATH.
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/local/sbin"}) dirs.push_back(dir);
  // The PATH directories come first, so a tool found there wins over one in the sbin directories.
  for (const auto& dir : dirs) {
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs a tool with TZ=UTC, LC_ALL=C, MTOOLS_SKIP_CHECK=1, SOURCE_DATE_EPOCH
// (when epoch is not empty) and standard input from /dev/null; out gets
// what it printed on standard output and error.
int run_tool(const std::vector<std::string>& args, const std::string& epoch, std::string* out) {
  // Looked up before the fork, so that a missing tool gives a readable message instead of the
  // child's status 127.
  std::string tool = find_tool(args[0]);
  if (tool.empty()) {
    if (out) *out = args[0] + ": not installed (bash tools/install-deps.sh)";
    return -1;
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return -1;
  }
  if (pid == 0) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv = argv_of(copy);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C", 1);
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    // An inherited value is removed too, so an empty epoch means none, whatever environment the
    // test was started in.
    if (epoch.empty())
      ::unsetenv("SOURCE_DATE_EPOCH");
    else
      ::setenv("SOURCE_DATE_EPOCH", epoch.c_str(), 1);
    if (int null_fd = ::open("/dev/null", O_RDONLY); null_fd >= 0) ::dup2(null_fd, 0);
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  // Read to the end before waiting: a tool that prints more than the pipe holds would block, and
  // waitpid would never return. The end comes only because the parent has closed its own write
  // end. An interrupted read goes round again and appends nothing.
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (out) *out = text;
  // A tool ended by a signal gives -1; a failed execv shows as 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Joined without quoting, so the text suits messages but not running again.
std::string command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
  return line;
}

// "YYYY-MM-DD HH:MM:SS" as seconds since the epoch, the text read as UTC;
// false for anything else or a moment FAT cannot hold.
bool parse_time(const std::string& text, std::time_t* seconds) {
  int year, month, day, hour, minute, second, used = 0;
  // %n is not counted among the 6 conversions. It stores how many characters were read, so
  // trailing text is refused: "1991-03-07 13:05:00Z" has 20 characters, but used is 19.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &used) != 6 ||
      used != static_cast<int>(text.size()))
    return false;
  // FAT keeps the year as seven bits counted from 1980, 0 to 127.
  if (year < 1980 || year > 2107) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  *seconds = ::timegm(&tm);
  // timegm normalises 02-30 into March: such a date was not a date.
  return tm.tm_year == year - 1900 && tm.tm_mon == month - 1 && tm.tm_mday == day &&
         tm.tm_hour == hour && tm.tm_min == minute && tm.tm_sec == second;
}

void set_mtime(const std::string& path, std::time_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string mtools_path(const std::string& path) {
  // "GAMES\CHESS.EXE" becomes "::/GAMES/CHESS.EXE" and "UTIL/" becomes "::/UTIL". The first three
  // characters are never trimmed, so an empty path still names the root.
  std::string out = "::/";
  for (char c : path) out += is_separator(c) ? '/' : c;
  while (out.size() > 3 && out.back() == '/') out.pop_back();
  return out;
}

// A private staging directory, removed with what is in it.
struct staging_dir {
  // Stays empty when mkdtemp fails; make_floppy tests for that, and the destructor then removes
  // nothing.
  std::string path;
  staging_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvel-floppy-XXXXXX";
    if (char* made = ::mkdtemp(templ.data())) path = made;
  }
  ~staging_dir() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// Little-endian, as FAT stores numbers: bytes 00 02 give 512. Without the unsigned casts a byte
// from 0x80 up would be sign-extended and spoil the upper bits.
uint16_t read16(const std::string& b, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

void write16(std::string& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

// Gives the volume label entry of the root directory the date and time
// (modified, created and accessed).  mkfs.fat stamps it with the current
// time, or with its own fixed one under --invariant.
std::string stamp_label(const std::string& image, std::time_t seconds) {
  // Opening for both reading and writing keeps the existing bytes; output alone would truncate the
  // image.
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  std::string boot(512, '\0');
  if (!f.read(boot.data(), 512)) return "cannot read the boot sector of " + image;
  const uint16_t bytes_per_sector = read16(boot, 11), reserved = read16(boot, 14);
  const uint16_t root_entries = read16(boot, 17), fat_sectors = read16(boot, 22);
  const int fats = static_cast<unsigned char>(boot[16]);
  // FAT32 has zero in both the root entry count and the 16-bit FAT size, so it is refused here;
  // its root directory has no fixed place.
  if (bytes_per_sector == 0 || root_entries == 0 || fat_sectors == 0 || fats == 0)
    return "no FAT12/16 boot sector in " + image;
  // The root directory follows the reserved sectors and all FATs: 1 reserved and 2 FATs of 9
  // sectors at 512 bytes put it at 19 * 512 = 9728.
  const std::streamoff root =
      static_cast<std::streamoff>(reserved + fats * fat_sectors) * bytes_per_sector;
  std::string dir(static_cast<std::size_t>(root_entries) * 32, '\0');
  f.seekg(root);
  if (!f.read(dir.data(), static_cast<std::streamsize>(dir.size())))
    return "cannot read the root directory of " + image;
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  // Hours, minutes and two-second steps in 5, 6 and 5 bits: 09:26:52 gives 9, 26 and 26, which is
  // 0x4B5A. An odd second is rounded down.
  const uint16_t time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  // tm_year counts from 1900 and FAT from 1980, hence the 80; tm_mon starts at 0. 2015-03-14 gives
  // 35, 3 and 14, which is 0x466E.
  const uint16_t date = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  for (std::size_t at = 0; at < dir.size(); at += 32) {
    const unsigned char first = static_cast<unsigned char>(dir[at]);
    // A zero first byte marks the end of the used entries.
    if (first == 0) break;
    // Skips deleted entries (0xE5) and everything but a plain label. Long-name entries carry
    // attribute 0x0F, which includes the label bit, so testing that bit alone would match them.
    if (first == 0xE5 || (dir[at + 11] & 0x3F) != 0x08) continue;
    // The fine part of the creation time, below FAT's two-second step; cleared so it adds nothing
    // to the chosen time.
    dir[at + 13] = 0;
    write16(dir, at + 14, time);
    write16(dir, at + 16, date);
    write16(dir, at + 18, date);
    write16(dir, at + 22, time);
    write16(dir, at + 24, date);
    f.seekp(root + static_cast<std::streamoff>(at));
    f.write(dir.data() + at, 32);
    return f ? "" : "cannot write the label entry of " + image;
  }
  return "no volume label entry in " + image;
}

}  // namespace

int floppy_tool(const std::vector<std::string>& args, std::string* out) {
  // run_tool reads args[0], so an empty list must stop here.
  if (args.empty()) return -1;
  return run_tool(args, "", out);
}

bool floppy_tools_available() {
  for (const char* tool : {"mkfs.fat", "mcopy", "mattrib", "mdel", "mdir"})
    if (find_tool(tool).empty()) return false;
  return true;
}

std::string make_floppy(const std::string& image, const std::vector<floppy_entry>& entries,
                        const floppy_format& format) {
  std::time_t label_seconds = 0;
  if (!parse_time(format.label_time, &label_seconds)) return "bad label time: " + format.label_time;
  // All times are parsed before the old image is unlinked, so a bad one leaves that file alone.
  // seconds[i] belongs to entries[i].
  std::vector<std::time_t> seconds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!parse_time(entries[i].time, &seconds[i]))
      return "bad time for " + entries[i].path + ": " + entries[i].time;

  // Runs one tool at a moment; on failure, says what and why.
  std::string error;
  auto run = [&](const std::vector<std::string>& args, std::time_t moment) {
    std::string out;
    if (run_tool(args, std::to_string(moment), &out) == 0) return true;
    error = command_line(args) + ": " + out;
    return false;
  };

  ::unlink(image.c_str());
  // -C makes mkfs.fat create the image file itself, which is why any old one is unlinked first.
  std::vector<std::string> mkfs = {"mkfs.fat", "--invariant", "-C", "-F", std::to_string(format.fat_bits)};
  if (!format.label.empty()) mkfs.insert(mkfs.end(), {"-n", format.label});
  if (!format.volume_id.empty()) mkfs.insert(mkfs.end(), {"-i", format.volume_id});
  mkfs.insert(mkfs.end(), format.mkfs_options.begin(), format.mkfs_options.end());
  // Image and size are positional words, so they follow all the options.
  mkfs.insert(mkfs.end(), {image, std::to_string(format.kilobytes)});
  if (!run(mkfs, label_seconds)) return error;
  // Without a label there is no entry to stamp, and stamp_label would report that as an error.
  if (!format.label.empty())
    if (std::string e = stamp_label(image, label_seconds); !e.empty()) return e;

  staging_dir staging;
  if (staging.path.empty()) return "cannot make a staging directory";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const floppy_entry& e = entries[i];
    const std::string target = mtools_path(e.path);
    // Host names are just numbers (e0, e1), so image paths with separators or repeated names
    // cannot clash in the staging directory; target alone carries the name.
    const std::string source = staging.path + "/e" + std::to_string(i);
    if (!e.path.empty() && is_separator(e.path.back())) {
      if (::mkdir(source.c_str(), 0755) != 0) return "cannot make " + source;
      set_mtime(source, seconds[i]);
      if (!run({"mcopy", "-s", "-m", "-i", image, source, target}, seconds[i])) return error;
    } else {
      {
        // The inner block closes the file before set_mtime; buffered bytes written later would
        // change the mtime again.
        std::ofstream f(source, std::ios::binary);
        // size counts only when content is empty; with both unset the file has no bytes.
        f << (e.content.empty() ? std::string(e.size, 'x') : e.content);
        if (!f) return "cannot write " + source;
      }
      set_mtime(source, seconds[i]);
      if (!run({"mcopy", "-m", "-i", image, source, target}, seconds[i])) return error;
    }
    // Flags are split at blanks, so "+r +h" reaches mattrib as two words.
    if (!e.attributes.empty()) {
      std::vector<std::string> mattrib = {"mattrib", "-i", image};
      std::stringstream flags(e.attributes);
      for (std::string flag; flags >> flag;) mattrib.push_back(flag);
      mattrib.push_back(target);
      if (!run(mattrib, seconds[i])) return error;
    }
    // Deletion comes last, because mattrib needs the live entry.
    if (e.deleted && !run({"mdel", "-i", image, target}, seconds[i])) return error;
  }
  return "";
}

std::string convert_floppy(const std::string& raw, const std::string& out, const std::string& type,
                           const std::string& format_name) {
  std::vector<std::string> args = {"dsktrans", "-itype", "raw"};
  // Without a name, dsktrans gets no -format option and settles the geometry itself.
  if (!format_name.empty()) args.insert(args.end(), {"-format", format_name});
  args.insert(args.end(), {raw, out, "-otype", type});
  ::unlink(out.c_str());
  std::string said;
  if (run_tool(args, "", &said) != 0) return command_line(args) + ": " + said;
  return "";
}

bool dsktrans_available() { return !find_tool("dsktrans").empty(); }
