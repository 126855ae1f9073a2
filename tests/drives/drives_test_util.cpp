/*
 * Gives each drive test a scratch host directory as C: and moves whole files between the test and
 * either the host or the DOS services. Constructing a scratch_dir resets the drive map, so a test
 * maps any further drives after it. Writing through the host helpers and reading through the DOS
 * ones, or the reverse, checks one side against the other.
 */
#include "drives/drives_test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dosfs.h"
#include "platform/drives.h"

scratch_dir::scratch_dir() {
  char templ[] = "/tmp/korvel-drives-XXXXXX";
  char* made = mkdtemp(templ);
  EXPECT_NE(made, nullptr);
  path = made ? made : "/tmp";
  drives_reset();
  drives_map(2, path);
  drives_set_current(2);
}

scratch_dir::~scratch_dir() {
  // A test may have taken permissions away, so chmod restores the owner's before rm descends;
  // quotes keep the path one word.
  std::string command = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
  int rc = std::system(command.c_str());
  (void)rc;
  drives_reset();
}

int run_command(const std::string& command, std::string* out) {
  std::string full =
      "export TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1 SOURCE_DATE_EPOCH=668351100 PATH=\"$PATH:/sbin:/usr/sbin\"; " +
      command;
  FILE* p = popen(full.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  int status = pclose(p);
  if (out) *out = text;
  // A command ended by a signal has no exit status and gives -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_host_file(const std::string& path, const std::string& contents) {
  std::ofstream f(path, std::ios::binary);
  f << contents;
}

std::string read_host_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string dos_read_all(const std::string& dos_path) {
  int h = dos_open(dos_path.c_str(), 0);
  // The error number is put in the text, so a failed open shows up in a comparison: "<error 2>"
  // for a missing file.
  if (h < 0) return "<error " + std::to_string(dos_error()) + ">";
  std::string text;
  char buffer[1000];
  int32_t n;
  while ((n = dos_read(h, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  dos_close(h);
  return text;
}

std::vector<dos_entry> dos_list(const std::string& file_pattern, int mask) {
  std::vector<dos_entry> out;
  dos_find find;
  for (int rc = dos_find_first(file_pattern.c_str(), mask, &find); rc == 0; rc = dos_find_next(&find))
    out.push_back(find.entry);
  return out;
}
