// Replays the inputs on which the catalogue fuzz harness once failed
// (tests/fuzz-inputs/catalogue/, one .DB/.IDX pair per file, see
// bench/fuzz/catalogue_run.h) through the normal build: each must now run
// through the harness's steps without a fault.  Each input runs in a child
// whose start directory, the engine's C:, is a scratch directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "../bench/fuzz/catalogue_run.h"
#include "dbtool/dbtool_support.h"

TEST(fuzz_replay, CatalogueInputsRunWithoutAFault) {
  std::filesystem::path inputs = std::filesystem::path(KORVEL_SOURCE_DIR) / "tests/fuzz-inputs/catalogue";
  int replayed = 0;
  for (const auto& file : std::filesystem::directory_iterator(inputs)) {
    SCOPED_TRACE(file.path().filename().string());
    std::string data = slurp(file.path().string());
    scratch_dir dir;
    scratch_dir io;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(60);
      if (chdir(dir.path.c_str()) != 0) _exit(2);
      std::string fault = catalogue_run(reinterpret_cast<const uint8_t*>(data.data()), data.size());
      spit(io / "fault", fault);
      _exit(fault.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(io / "fault");
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}
