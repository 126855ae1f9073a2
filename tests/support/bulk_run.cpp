// `korvel catalogue` and shell commands for tests (see bulk_run.h).
#include "support/bulk_run.h"

#include <sys/wait.h>

#include <cstdio>

#include "support/catalogue_tool.h"

// Tests start child processes here in two ways: shell() hands a command line to popen and gathers
// the output itself, while run_bulk and run_subcommand leave the run to the korvel_ functions and
// repack their result.
std::string quoted_list(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& n : words) out += " " + shell_quote(n);
  return out;
}

int shell(const std::string& command, std::string* out) {
  // Exported first, so that the settings reach each command of a list or pipeline.
  std::string full = "export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C; " + command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  int status = pclose(p);
  if (out) *out = text;
  // A shell killed by a signal gives -1, as a failed popen does, but *out is already set.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bulk_result run_bulk(const temp_dir& dir, const std::vector<std::string>& args) {
  catalogue_tool_result t = korvel_catalogue(dir.path, args);
  return {t.status, t.out, t.err};
}

bulk_result run_subcommand(const temp_dir& dir, const std::string& subcommand,
                           const std::vector<std::string>& args) {
  catalogue_tool_result t = korvel_subcommand(dir.path, subcommand, args);
  return {t.status, t.out, t.err};
}
