// A crash while the index file is rebuilt loses nothing: the new file is
// built beside the old one (NAME.IX$) and renamed over it only when
// complete, so at any moment NAME.IDX is either the old file, unchanged, or
// the new one with every index.
//
// The engine case stops a child at chosen records of the rebuild (from the
// progress callback, with _exit: no buffer is written back, as in a
// kill -9); the korvel-db case kills `korvel-db reindex` with SIGKILL as
// the new file beside the old one grows.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "dbtool/dbtool_support.h"
#include "engine/engine.h"
#include "korvel-db/check.h"
#include "platform/drives.h"

namespace {

constexpr int index_count = 11;
constexpr int record_count = 400;

std::string index_name(int i) { return "Index" + std::to_string(i); }

void make(const std::string& db) {
  ASSERT_EQ(run_tool({"create", db, "name", "tray", "note"}).code, 0);
  for (int i = 0; i < index_count; ++i) {
    const char* first = i % 3 == 0 ? "name" : i % 3 == 1 ? "tray" : "note";
    ASSERT_EQ(run_tool({"index-create", db, index_name(i), first, "name"}).code, 0);
  }
  std::string in;
  for (int i = 0; i < record_count; ++i)
    in += "Name" + std::to_string(i * 37 % 1000) + "\t" + std::to_string(i % 9) + "\tnote " + std::to_string(i) + "\n";
  ASSERT_EQ(run_tool({"add", db}, in).code, 0);
}

// Every index is listed and the files are sound.
void expect_whole(const scratch_dir& dir, const std::string& db, const std::string& when) {
  tool_run ix = run_tool({"indexes", db});
  EXPECT_EQ(ix.code, 0) << when << ix.err;
  EXPECT_EQ(lines_of(ix.out).size(), static_cast<std::size_t>(index_count + 1)) << when << ix.out;
  check_result result;
  bool sound = check_files(dir / "CAT.DB", dir / "CAT.IDX", result);
  EXPECT_TRUE(sound) << when << (result.problems.empty() ? "" : result.problems.front());
  EXPECT_EQ(result.records, static_cast<uint32_t>(record_count)) << when;
}

int32_t stop_at = 0;
int32_t seen = 0;
void stop_here(int32_t) {
  if (++seen == stop_at) _exit(0);
}

}  // namespace

TEST(reindex_crash, EngineRebuildStoppedAnywhereLeavesTheOldFile) {
  scratch_dir dir;
  std::string db = dir / "cat";
  make(db);
  const std::string old_idx = slurp(dir / "CAT.IDX");
  // The rebuild reads every record once per index.
  for (int32_t at : {1, record_count / 2, record_count * 3, record_count * index_count - 1}) {
    SCOPED_TRACE("stopped at record " + std::to_string(at));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(2);
      drives_reset();  // C: is this directory
      db_handle* h = db_open("CAT");
      if (!h) _exit(3);
      std::vector<std::vector<const char*>> fields;
      std::vector<db_index_definition> defs;
      for (int i = 0; i < index_count; ++i) {
        const char* first = i % 3 == 0 ? "name" : i % 3 == 1 ? "tray" : "note";
        fields.push_back({first, "name", nullptr});
      }
      std::vector<std::string> names;
      for (int i = 0; i < index_count; ++i) names.push_back(index_name(i));
      for (int i = 0; i < index_count; ++i) defs.push_back({names[i].c_str(), fields[i].data()});
      stop_at = at;
      set_progress(stop_here);
      index_rebuild_file(h, 0, defs.data(), index_count);
      _exit(4);  // never reached: the last stop is within the rebuild
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(dir / "CAT.IDX"), old_idx);
    expect_whole(dir, db, "after the stop");
  }
  // A rebuild that runs to its end replaces the file and leaves no
  // temporary file behind.
  ASSERT_EQ(run_tool({"reindex", db}).code, 0);
  expect_whole(dir, db, "after a whole reindex");
  EXPECT_FALSE(std::filesystem::exists(dir / "CAT.IX$"));
}

TEST(reindex_crash, KilledReindexLeavesEitherTheOldOrTheWholeNewFile) {
  scratch_dir dir;
  std::string db = dir / "cat";
  make(db);
  ASSERT_EQ(run_tool({"reindex", db}).code, 0);
  const std::uintmax_t whole = size_or_zero(dir / "CAT.IDX");
  ASSERT_GT(whole, 0u);
  // Killed when the new file beside the old one is seen, and as it passes
  // a third, two thirds and the whole of a finished file's size.
  const std::string building = dir / "CAT.IX$";
  for (std::uintmax_t part : {std::uintmax_t{0}, whole / 3, whole * 2 / 3, whole}) {
    SCOPED_TRACE("killed with the new file past " + std::to_string(part) + " bytes of " + std::to_string(whole));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::string bin = korvel_db_binary();
      execl(bin.c_str(), bin.c_str(), "reindex", db.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    kill_when(pid, [&] { return std::filesystem::exists(building) && size_or_zero(building) >= part; });
    expect_whole(dir, db, "after the kill");
  }
}
