// --version: the version and the commit the programs were built from; a
// source tree without git (a tarball) says so, or takes the commit given.
#include <gtest/gtest.h>

#include <string>

#include "support/run_korvel.h"

namespace {

const std::string source_dir = KORVEL_SOURCE_DIR;
const std::string binary_dir = KORVEL_BINARY_DIR;

TEST(Version, NamesTheCommitBuiltFrom) {
  const std::string head = command_output("git -C " + shell_quote(source_dir) + " rev-parse --short=12 HEAD");
  for (const char* program : {"korvel", "korvel-db", "korvel-print"}) {
    const std::string out = command_output(shell_quote(binary_dir + "/" + program) + " --version");
    EXPECT_EQ(out.rfind(std::string(program) + " 0.", 0), 0u) << out;
    const std::size_t line2 = out.find("\ncommit ");
    ASSERT_NE(line2, std::string::npos) << out;
    if (!head.empty()) {
      EXPECT_EQ(out.substr(line2 + 8, 12), head.substr(0, 12)) << out;
    }
  }
}

TEST(Version, WithoutGitTheCommitIsUnknownOrGiven) {
  temp_dir dir;  // a source tree with no .git, as a tarball unpacks
  const std::string script = shell_quote(source_dir + "/cmake/version_info.cmake");
  const std::string out = dir.file("v.cpp");
  ASSERT_EQ(system(("cmake -DSOURCE_DIR=" + shell_quote(dir.path) + " -DOUTPUT=" + shell_quote(out) +
                    " -DVERSION=9.8.7 -P " + script).c_str()),
            0);
  std::string text = read_file(out);
  EXPECT_NE(text.find("\"9.8.7\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"unknown: not built from a git checkout\""), std::string::npos) << text;
  ASSERT_EQ(system(("cmake -DSOURCE_DIR=" + shell_quote(dir.path) + " -DOUTPUT=" + shell_quote(out) +
                    " -DVERSION=9.8.7 -DCOMMIT=abc123 -P " + script).c_str()),
            0);
  EXPECT_NE(read_file(out).find("\"abc123\""), std::string::npos);
}

}  // namespace
