// korvel-db's progress line: with standard error on a terminal (a
// pseudo-terminal here) add, reindex, check, export (also the web
// catalogue's) and import draw it;
// with standard error on a file, or with --quiet, they write nothing
// there.  Standard output stays the command's own.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/catalogue_tool.h"
#include "support/run_korvel.h"
#include "support/words.h"

namespace {

// Runs korvel-db with standard error on a pseudo-terminal (standard input
// and output from and to files); what the terminal got.
std::string on_terminal(const std::vector<std::string>& args, const std::string& in, const std::string& out) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (!freopen(in.c_str(), "r", stdin) || !freopen(out.c_str(), "w", stdout)) _exit(127);
    std::vector<std::string> full{std::string(KORVEL_BINARY_DIR) + "/korvel-db"};
    full.insert(full.end(), args.begin(), args.end());
    exec_words(full);
  }
  std::string seen;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child is gone
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  return seen;
}

TEST(Progress, OnATerminalOnlyAndNotWithQuiet) {
  temp_dir dir;
  ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
  std::string rows;
  for (int i = 0; i < 600; ++i) rows += std::to_string(i % 999) + "\t1\t\t\t\t\t\t\t\t\t\t\t\tF" + std::to_string(i) + "\n";
  write_file(dir.file("rows.tsv"), rows);
  const std::string db = dir.file("KORVEL");
  const std::string none = "/dev/null";
  std::string seen = on_terminal({"add", db}, dir.file("rows.tsv"), none);
  EXPECT_NE(seen.find("600/600 records"), std::string::npos) << seen;
  seen = on_terminal({"export", db, "--format", "csv"}, none, dir.file("out.csv"));
  EXPECT_NE(seen.find("600/600 records"), std::string::npos) << seen;
  EXPECT_EQ(read_file(dir.file("out.csv")).find("diskno,"), 0u);  // standard output untouched
  seen = on_terminal({"export", db, "--format", "html", dir.file("site")}, none, none);
  EXPECT_NE(seen.find("600/600 records"), std::string::npos) << seen;
  seen = on_terminal({"reindex", db}, none, none);
  EXPECT_NE(seen.find("6600/6600 records"), std::string::npos) << seen;  // 11 indexes
  seen = on_terminal({"check", db}, none, dir.file("check.out"));
  EXPECT_NE(seen.find(" KiB"), std::string::npos) << seen;
  EXPECT_NE(read_file(dir.file("check.out")).find("0 problems"), std::string::npos);
  temp_dir other;
  ASSERT_EQ(catalogue_tool(other.path, "create-catalogue @").status, 0);
  seen = on_terminal({"import", other.file("KORVEL"), "--format", "csv"}, dir.file("out.csv"), none);
  EXPECT_NE(seen.find("600/600 records"), std::string::npos) << seen;

  // --quiet on a terminal, and no terminal at all: nothing on standard error.
  EXPECT_EQ(on_terminal({"--quiet", "reindex", db}, none, none), "");
  EXPECT_EQ(on_terminal({"export", db, "--quiet", "--format", "json"}, none, none), "");
  catalogue_tool_result r = catalogue_tool(dir.path, "reindex @");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  r = catalogue_tool(dir.path, "export @ --format csv >/dev/null");
  EXPECT_EQ(r.err, "");
}

}  // namespace
