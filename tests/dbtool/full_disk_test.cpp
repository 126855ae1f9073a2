// Adding records when a file cannot grow any more: a failed rec_add leaves
// no torn slot in the data file and no record that is missing from some
// index.  Run in a child with a file-size limit; the parent checks the
// files with the independent checker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dbtool_support.h"
#include "engine/engine.h"
#include "korvel-db/check.h"

namespace {

// Child: exits with the number of records added (at most 200), 250 when a
// step before the limit failed.
[[noreturn]] void fill_until_full(const std::string& dir, bool index_side) {
  if (chdir(dir.c_str()) != 0) _exit(250);
  const char* fields[] = {"name", "note", nullptr};
  db_handle* db = db_create("FULL", 512, fields);
  if (!db) _exit(250);
  const char* key_fields[] = {"name", nullptr};
  if (index_create(db, "byname", key_fields) != 1) _exit(250);
  index_handle* physical = index_find(db, "Physical Index");
  std::string big(20000, 'n');
  if (index_side) {
    // A large free block at the start of the data file: new records reuse
    // it, so only the index file grows.
    const char* v[] = {"A", big.c_str()};
    if (rec_add(db, physical, v) != 1 || rec_delete(db, physical) != 1) _exit(250);
  } else {
    const char* v[] = {"A", big.c_str()};
    if (rec_add(db, nullptr, v) != 1) _exit(250);
  }
  if (db_close(db) != 1) _exit(250);
  db = db_open("FULL");
  if (!db) _exit(250);
  // No file may grow past the data file's size plus a little.
  signal(SIGXFSZ, SIG_IGN);
  auto limit = static_cast<rlim_t>(std::filesystem::file_size("FULL.DB") + (index_side ? 0 : 300));
  rlimit l{limit, limit};
  setrlimit(RLIMIT_FSIZE, &l);
  int added = 0;
  for (; added < 200; ++added) {
    std::string name = std::to_string(1000 + added) + std::string(index_side ? 400 : 100, 'k');
    const char* v[] = {name.c_str(), "x"};
    if (rec_add(db, nullptr, v) != 1) break;
  }
  db_close(db);
  db_shutdown();
  _exit(added);
}

}  // namespace

TEST(full, FailedAddsLeaveTheFilesSound) {
  for (bool index_side : {false, true}) {
    SCOPED_TRACE(index_side ? "index file full" : "data file full");
    scratch_dir dir;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) fill_until_full(dir.path.string(), index_side);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    int added = WEXITSTATUS(status);
    ASSERT_LT(added, 200) << "the limit was never reached";
    ASSERT_NE(added, 250);
    check_result result;
    bool sound = check_files(dir / "FULL.DB", dir / "FULL.IDX", result);
    std::string problems;
    for (const std::string& p : result.problems) problems += p + "\n";
    EXPECT_TRUE(sound) << problems;
    EXPECT_EQ(result.records, static_cast<uint32_t>(added + (index_side ? 0 : 1)));
  }
}

namespace {

// Child: records of two kinds alternate in the data file; those of one
// kind are deleted, each leaving a free block of its own, until the index
// file (which holds the free-space list) cannot grow any more.  Exits with
// the number deleted, 250 when a step before the limit failed, 251 when
// none failed.
[[noreturn]] void delete_until_full(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) _exit(250);
  const char* fields[] = {"name", "kind", nullptr};
  db_handle* db = db_create("FREE", 512, fields);
  if (!db) _exit(250);
  const char* by_kind[] = {"kind", "name", nullptr};
  if (index_create(db, "bykind", by_kind) != 1) _exit(250);
  for (int i = 0; i < 2000; ++i) {
    std::string name = std::to_string(10000 + i);
    const char* v[] = {name.c_str(), i % 2 ? "keep" : "drop"};
    if (rec_add(db, nullptr, v) != 1) _exit(250);
  }
  if (db_close(db) != 1) _exit(250);
  db = db_open("FREE");
  if (!db) _exit(250);
  index_handle* kinds = index_find(db, "bykind");
  if (!kinds) _exit(250);
  signal(SIGXFSZ, SIG_IGN);
  auto limit = static_cast<rlim_t>(std::filesystem::file_size("FREE.IDX"));
  rlimit l{limit, limit};
  setrlimit(RLIMIT_FSIZE, &l);
  // "drop" sorts before "keep": the first entry is a record to delete
  // while any is left.
  int deleted = 0;
  for (; deleted < 1000; ++deleted) {
    if (cur_first(db, kinds) != 1 || rec_delete(db, kinds) != 1) break;
  }
  db_close(db);
  db_shutdown();
  _exit(deleted >= 1000 ? 251 : deleted);
}

}  // namespace

TEST(full, FailedDeleteLeavesTheRecordWhole) {
  scratch_dir dir;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) delete_until_full(dir.path.string());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  int deleted = WEXITSTATUS(status);
  ASSERT_NE(deleted, 250);
  ASSERT_NE(deleted, 251) << "the limit was never reached";
  check_result result;
  bool sound = check_files(dir / "FREE.DB", dir / "FREE.IDX", result);
  std::string problems;
  for (const std::string& p : result.problems) problems += p + "\n";
  EXPECT_TRUE(sound) << problems;
  // The record whose delete failed is still there, in its index.
  EXPECT_EQ(result.records, static_cast<uint32_t>(2000 - deleted));
}
