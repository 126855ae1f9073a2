// A program that ends with a database still open: the engine's exit routine
// closes it and writes its blocks back after the static objects of the
// program have begun to be destroyed.  Run in a child so that a sanitizer
// report or a crash shows as a failed exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "dbtool_support.h"
#include "engine/engine.h"

TEST(exit, DatabaseLeftOpenIsClosedCleanlyAtExit) {
  scratch_dir dir;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(3);
    const char* fields[] = {"name", "size", nullptr};
    db_handle* db = db_create("LEFTOPEN", 512, fields);
    if (!db) _exit(4);
    const char* values[] = {"A", "1"};
    if (rec_add(db, nullptr, values) != 1) _exit(5);
    std::exit(0);  // no db_close, no db_shutdown
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  tool_run check = run_tool({"check", dir / "LEFTOPEN"});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
}
