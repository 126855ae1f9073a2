// The index file cannot grow while records are added (`korvel-db add`) or
// updated (the engine's rec_update), at every fill level: the add that meets the limit is refused with the engine's text and
// the host's reason, every record added before it is in every index, an
// update that fails leaves its record as it was, and the checker accepts
// both files.  The data file has a large free block
// that the new records reuse, so only the index file grows; the limit is
// put on the file size (RLIMIT_FSIZE) of the korvel-db process, at each
// block boundary over a range where leaves, interior nodes and the root
// split.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>

#include "dbtool/dbtool_support.h"
#include "engine/engine.h"
#include "korvel-db/check.h"
#include "platform/drives.h"

namespace {

using lines = std::vector<std::string>;

std::string records(int from, int count) {
  std::string in;
  for (int i = from; i < from + count; ++i)
    in += "Name" + std::to_string(100000 + i * 7919 % 100000) + "\t" + std::to_string(i % 13) + "\tnote " +
          std::to_string(i) + "\n";
  return in;
}

// Runs `korvel-db add PATH` with the input under a file-size limit.
tool_run add_limited(const std::string& db, const std::string& input, rlim_t limit) {
  return run_tool({"add", db}, input, "", [limit] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    rlimit l{limit, limit};
    setrlimit(RLIMIT_FSIZE, &l);
  });
}

}  // namespace

TEST(full_index, AddsThatMeetAFullIndexFileLeaveEveryEarlierRecordIndexed) {
  scratch_dir base;
  std::string db = base / "cat";
  ASSERT_EQ(run_tool({"create", db, "name", "tray", "note", "pad"}).code, 0);
  // Eight indexes, so that the index file grows much faster than the data
  // file and stays the larger one (the limit must leave the data file's
  // writes alone).
  const char* orders[][3] = {{"name", "tray", "note"}, {"tray", "name", "note"}, {"note", "name", "tray"},
                             {"name", "note", "tray"}, {"tray", "note", "name"}, {"note", "tray", "name"},
                             {"name", "tray", nullptr}, {"note", nullptr, nullptr}};
  for (int i = 0; i < 8; ++i) {
    lines args{"index-create", db, "By" + std::to_string(i)};
    for (const char* f : orders[i])
      if (f) args.push_back(f);
    ASSERT_EQ(run_tool(args).code, 0);
  }
  // The free block that the new records reuse: one big record added and
  // deleted again.
  ASSERT_EQ(run_tool({"add", db}, "Big\t0\tbig\t" + std::string(8000, 'b') + "\n").code, 0);
  ASSERT_EQ(run_tool({"delete", db, "--index", "By7", "big"}).code, 0);
  ASSERT_EQ(run_tool({"add", db}, records(0, 60)).code, 0);
  const std::string sound_db = slurp(base / "CAT.DB"), sound_idx = slurp(base / "CAT.IDX");
  ASSERT_GT(sound_idx.size(), sound_db.size());
  const std::string more = records(60, 200);

  std::set<int> failed_at;
  for (std::size_t extra = 0; extra <= 30; ++extra) {
    SCOPED_TRACE("room for " + std::to_string(extra) + " more blocks");
    scratch_dir dir;
    spit(dir / "CAT.DB", sound_db);
    spit(dir / "CAT.IDX", sound_idx);
    auto limit = static_cast<rlim_t>(sound_idx.size() + extra * 512);
    tool_run r = add_limited(dir / "cat", more, limit);
    int added = 200;
    if (r.code != 0) {
      ASSERT_EQ(r.code, 1) << r.err;
      std::size_t at = r.err.find("line ");
      ASSERT_NE(at, std::string::npos) << r.err;
      added = std::stoi(r.err.substr(at + 5)) - 1;
      EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
      failed_at.insert(added);
    }
    check_result result;
    bool sound = check_files(dir / "CAT.DB", dir / "CAT.IDX", result);
    std::string problems;
    for (const std::string& p : result.problems) problems += p + "\n";
    EXPECT_TRUE(sound) << problems;
    EXPECT_EQ(result.records, static_cast<uint32_t>(60 + added));
    EXPECT_LE(std::filesystem::file_size(dir / "CAT.IDX"), limit);
    EXPECT_EQ(std::filesystem::file_size(dir / "CAT.DB"), sound_db.size());
  }
  // The limits stopped the adds at many different records (a record that
  // splits several nodes takes several blocks at once).
  EXPECT_GT(failed_at.size(), 15u);
}

namespace {

// Child: renames records one by one through the engine (a longer name, so
// that every key of the record moves and grows) until an update fails
// under the file-size limit.  Exits with the number of updates that
// succeeded, 250 when a step before the limit failed.
[[noreturn]] void update_until_full(const std::string& dir, rlim_t limit) {
  if (chdir(dir.c_str()) != 0) _exit(250);
  drives_reset();
  db_handle* db = db_open("CAT");
  if (!db) _exit(250);
  index_handle* by = index_find(db, "By3");
  if (!by) _exit(250);
  signal(SIGXFSZ, SIG_IGN);
  rlimit l{limit, limit};
  setrlimit(RLIMIT_FSIZE, &l);
  std::vector<char> buffer(4096);
  std::vector<char*> fields(5);
  int updated = 0;
  for (int16_t r = cur_first(db, by); r == 1 && updated < 200; r = cur_next(db, by)) {
    if (rec_read(db, by, fields.data(), buffer.data(), 4096) != 1) _exit(250);
    if (std::string(fields[0]).rfind("Renamed", 0) == 0) continue;
    std::string name = "Renamed" + std::string(fields[0]) + std::string(20, 'r');
    std::string tray = fields[1], note = fields[2], pad = fields[3] ? fields[3] : "";
    const char* v[] = {name.c_str(), tray.c_str(), note.c_str(), pad.c_str(), nullptr};
    if (rec_update(db, by, v) != 1) break;
    ++updated;
  }
  db_close(db);
  db_shutdown();
  _exit(updated);
}

}  // namespace

TEST(full_index, UpdatesThatMeetAFullIndexFileLeaveTheRecordAsItWas) {
  scratch_dir base;
  std::string db = base / "cat";
  ASSERT_EQ(run_tool({"create", db, "name", "tray", "note", "pad"}).code, 0);
  for (const char* f : {"name", "tray", "note"})
    ASSERT_EQ(run_tool({"index-create", db, std::string("By") + f, f, "name"}).code, 0);
  ASSERT_EQ(run_tool({"index-create", db, "By3", "note"}).code, 0);
  ASSERT_EQ(run_tool({"add", db}, "Big\t0\tbig\t" + std::string(8000, 'b') + "\n").code, 0);
  ASSERT_EQ(run_tool({"delete", db, "--index", "By3", "big"}).code, 0);
  ASSERT_EQ(run_tool({"add", db}, records(0, 120)).code, 0);
  const std::string sound_db = slurp(base / "CAT.DB"), sound_idx = slurp(base / "CAT.IDX");
  ASSERT_GT(sound_idx.size(), sound_db.size());
  std::set<int> failed_at;
  for (std::size_t extra = 0; extra <= 16; ++extra) {
    SCOPED_TRACE("room for " + std::to_string(extra) + " more blocks");
    scratch_dir dir;
    spit(dir / "CAT.DB", sound_db);
    spit(dir / "CAT.IDX", sound_idx);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) update_until_full(dir.path.string(), static_cast<rlim_t>(sound_idx.size() + extra * 512));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    int updated = WEXITSTATUS(status);
    ASSERT_NE(updated, 250);
    if (updated < 120) failed_at.insert(updated);
    check_result result;
    bool sound = check_files(dir / "CAT.DB", dir / "CAT.IDX", result);
    std::string problems;
    for (const std::string& p : result.problems) problems += p + "\n";
    EXPECT_TRUE(sound) << problems;
    EXPECT_EQ(result.records, 120u);
    // The updated records are there under their new names, the rest under
    // their old ones.
    tool_run dump = run_tool({"dump", dir / "cat", "--index", "Byname"});
    int renamed = 0;
    for (const std::string& line : lines_of(dump.out)) renamed += line.rfind("Renamed", 0) == 0;
    EXPECT_EQ(renamed, updated);
  }
  EXPECT_GT(failed_at.size(), 5u);
}
