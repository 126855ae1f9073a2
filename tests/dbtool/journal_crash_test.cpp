// A kill -9 at any moment between two write-outs, or in the middle of one,
// loses nothing that was written out and keeps nothing that was not: the
// next open, or korvel-db check (through db_recover), rolls the database
// back from its journal to exactly the files of its last write-out, byte
// for byte, and check finds them sound.
//
// The engine case runs the crash tests' sequence of changes (crash_run.h)
// once to the end, keeping both files' bytes at every write-out and the
// number of file changes made when it began and returned; then again in
// children killed by the file services' fault hook just before their n-th
// change, for n spread over the whole run and around every write-out, with
// a pool of 4 buffers (old blocks written early all the time) and one of
// 1024.  A kill inside a write-out may leave the write-out before it or
// that one.  A roll-back killed part-way is done again by the next one.  The korvel-db
// case kills real `korvel-db add` runs at points seen in its data file and
// compares the database with one made from as many records as it holds.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "dbtool/crash_run.h"
#include "dbtool/dbtool_support.h"
#include "engine/engine.h"
#include "korvel-db/check.h"
#include "platform/dosfs_fault.h"
#include "platform/drives.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class JournalCrash : public ::testing::TestWithParam<int16_t> {};

TEST_P(JournalCrash, KilledAtAnyChangeComesBackToTheLastWriteOut) {
  const int16_t buffers = GetParam();
  scratch_dir reference;
  run_child(reference, buffers, 0, true);
  const std::vector<written_state> states = kept_states(reference);
  const int64_t total = kept_total(reference);
  ASSERT_GE(states.size(), 8u);
  // The files of the whole run are those of its last write-out.
  EXPECT_EQ(slurp(reference / "CAT.DB"), states.back().data);
  EXPECT_EQ(slurp(reference / "CAT.IDX"), states.back().index);

  for (int64_t n : crash_moments(states, total)) {
    SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(total));
    scratch_dir dir;
    run_child(dir, buffers, n, false);
    if (HasFatalFailure()) return;
    tool_run check = run_tool({"check", dir / "CAT"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    const std::string data = slurp(dir / "CAT.DB"), index = slurp(dir / "CAT.IDX");
    const std::vector<std::size_t> right = states_after_crash(states, n);
    bool found = false;
    for (std::size_t k : right) found = found || (data == states[k].data && index == states[k].index);
    EXPECT_TRUE(found) << "the files are not those of write-out " << right[0]
                       << (right.size() > 1 ? " or of the one under way" : "");
    EXPECT_FALSE(fs::exists(dir / "CAT.JNL"));
    // The next open finds it whole: nothing to warn of.
    tool_run dump = run_tool({"dump", dir / "CAT", "--index", "T"});
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Pools, JournalCrash, ::testing::Values(4, 1024),
                         [](const ::testing::TestParamInfo<int16_t>& i) {
                           return "Buffers" + std::to_string(i.param);
                         });

// The pool's size changes when blocks are written, never what is written:
// the same sequence gives the same bytes at every write-out with the
// smallest pool, the default and the largest.
TEST(JournalCrash, EveryPoolSizeWritesTheSameBytes) {
  scratch_dir smallest;
  run_child(smallest, 4, 0, true);
  const std::size_t written = kept_states(smallest).size();
  ASSERT_GE(written, 8u);
  for (int16_t buffers : {int16_t{22}, int16_t{64}, int16_t{256}, int16_t{1024}, int16_t{32767}}) {
    SCOPED_TRACE(std::to_string(buffers) + " buffers");
    scratch_dir dir;
    run_child(dir, buffers, 0, true);
    if (HasFatalFailure()) return;
    for (std::size_t k = 0; k < written; ++k)
      for (const char* kind : {".DB", ".IDX"}) {
        const std::string name = "STATE" + std::to_string(k) + kind;
        EXPECT_TRUE(slurp(dir / name) == slurp(smallest / name)) << name << " differs";
      }
  }
}

TEST(JournalCrash, RollBackKilledPartWayIsDoneAgain) {
  scratch_dir reference;
  run_child(reference, 4, 0, true);
  const std::vector<written_state> states = kept_states(reference);
  ASSERT_GE(states.size(), 4u);
  // Killed between the third and the fourth write-out: many blocks of the
  // index file and slots of the data file to put back.
  const int64_t n = (states[2].changes + states[3].begun) / 2 + 1;
  const std::string data = states[2].data, index = states[2].index;
  scratch_dir dir;
  run_child(dir, 4, n, false);
  ASSERT_TRUE(fs::exists(dir / "CAT.JNL"));
  const std::string journal = slurp(dir / "CAT.JNL");
  // The roll-back itself killed at its first, second, ... change.
  for (int64_t m = 1;; ++m) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(2);
      drives_reset();
      dos_fault_arm(dos_fault::kill, m);
      // 1 rolled back; 0 once a killed run got as far as removing the
      // journal (its last change is letting go of the lock file).
      _exit(db_recover("CAT") >= 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_LT(m, 100000);
    // Until the journal goes, it is what it was.  Once it is gone the
    // roll-back is complete: a kill after it (the lock file's removal)
    // leaves nothing to do.
    if (!fs::exists(dir / "CAT.JNL")) break;
    EXPECT_EQ(slurp(dir / "CAT.JNL"), journal);
  }
  EXPECT_EQ(slurp(dir / "CAT.DB"), data);
  EXPECT_EQ(slurp(dir / "CAT.IDX"), index);
  EXPECT_FALSE(fs::exists(dir / "CAT.JNL"));
}

// A crashed database copied (cp -r, a backup, a move to another disk: new
// files, other inodes) with its journal and marker, before anything opened
// it again: the copy rolls back in its new place to the last write-out.
TEST(JournalCrash, CopyOfACrashedDatabaseRollsBackInItsNewPlace) {
  scratch_dir reference;
  run_child(reference, 4, 0, true);
  const std::vector<written_state> states = kept_states(reference);
  ASSERT_GE(states.size(), 6u);
  // Killed in the middle of epochs: between each write-out's return and
  // the start of the next.
  for (std::size_t k = 0; k + 1 < states.size(); ++k) {
    const int64_t n = (states[k].changes + states[k + 1].begun) / 2 + 1;
    SCOPED_TRACE("killed before change " + std::to_string(n) + ", after write-out " + std::to_string(k));
    scratch_dir crashed;
    run_child(crashed, 4, n, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(crashed / "CAT.JNL"));
    scratch_dir copy;
    fs::copy(crashed.path, copy.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(crashed.path);
    tool_run check = run_tool({"check", copy / "CAT"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    EXPECT_TRUE(contains(check.err, "rolled back")) << check.err;
    EXPECT_TRUE(slurp(copy / "CAT.DB") == states[k].data) << "data file is not write-out " << k;
    EXPECT_TRUE(slurp(copy / "CAT.IDX") == states[k].index) << "index file is not write-out " << k;
    EXPECT_FALSE(fs::exists(copy / "CAT.JNL"));
  }
}

// A journal beside files it was not written for (a saved copy of an
// earlier or a later state put back after the crash) is not rolled into
// them, nor thrown away: every open refuses, naming it, and changes
// nothing; once it is moved away the files open as they are.
TEST(JournalCrash, JournalOfOtherFilesIsKeptAndTheOpenRefused) {
  scratch_dir reference;
  run_child(reference, 4, 0, true);
  const std::vector<written_state> states = kept_states(reference);
  ASSERT_GE(states.size(), 6u);
  const int64_t n = (states[3].changes + states[4].begun) / 2 + 1;
  for (std::size_t put_back : {std::size_t{1}, states.size() - 1}) {
    SCOPED_TRACE("write-out " + std::to_string(put_back) + " put back beside the journal of epoch 4");
    scratch_dir dir;
    run_child(dir, 4, n, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(dir / "CAT.JNL"));
    const std::string journal = slurp(dir / "CAT.JNL");
    spit(dir / "CAT.DB", states[put_back].data);
    spit(dir / "CAT.IDX", states[put_back].index);
    for (const char* command : {"check", "dump"}) {
      tool_run r = run_tool({command, dir / "CAT"});
      EXPECT_EQ(r.code, 1) << command << ": " << r.err;
      EXPECT_TRUE(contains(r.err, "CAT.JNL holds changes of other files")) << command << ": " << r.err;
    }
    // The check names the journal and the marker by their paths.
    tool_run named = run_tool({"check", dir / "CAT"});
    EXPECT_TRUE(contains(named.err, "CAT.JNL cannot be rolled back") && contains(named.err, "marker ./CAT.OPN"))
        << named.err;
    EXPECT_TRUE(slurp(dir / "CAT.DB") == states[put_back].data);
    EXPECT_TRUE(slurp(dir / "CAT.IDX") == states[put_back].index);
    EXPECT_EQ(slurp(dir / "CAT.JNL"), journal);
    fs::rename(dir / "CAT.JNL", dir / "CAT.JNL.SAVED");
    tool_run check = run_tool({"check", dir / "CAT"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    EXPECT_TRUE(slurp(dir / "CAT.DB") == states[put_back].data);
  }
}

// korvel-db add writes out every 5,000 records: a run killed at any moment
// holds the records of its last write-out, in files byte for byte those of
// a database given just those records.  The kills fall at points seen in
// the data file (its size passing that of the catalogue of 5,000 or 10,000
// records, or half-way between), so that a loaded machine moves them no
// earlier than the write-outs they are set after.
TEST(JournalCrash, KilledAddHoldsExactlyTheRecordsOfItsLastWriteOut) {
  constexpr int total = 12000;
  std::vector<std::string> each;
  for (int i = 0; i < total; ++i)
    each.push_back("name " + std::to_string(i * 7919LL % 100003) + "\t" + std::to_string(i % 31) + "\tnote " +
                   std::to_string(i) + "\n");
  auto first = [&](std::size_t n) {
    std::string lines;
    for (std::size_t i = 0; i < n; ++i) lines += each[i];
    return lines;
  };
  auto make = [](const scratch_dir& d) {
    ASSERT_EQ(run_tool({"create", d / "CAT", "name", "tray", "note"}).code, 0);
    ASSERT_EQ(run_tool({"index-create", d / "CAT", "N", "name"}).code, 0);
    ASSERT_EQ(run_tool({"index-create", d / "CAT", "T", "tray", "name"}).code, 0);
  };
  // The data file's size with nothing, 5,000 and 10,000 records written out.
  std::vector<std::uintmax_t> size_at;
  for (std::size_t n : {0, 5000, 10000}) {
    scratch_dir d;
    make(d);
    if (n > 0) {
      ASSERT_EQ(run_tool({"add", d / "CAT"}, first(n)).code, 0);
    }
    size_at.push_back(size_or_zero(d / "CAT.DB"));
  }
  ASSERT_LT(size_at[0], size_at[1]);
  ASSERT_LT(size_at[1], size_at[2]);
  struct moment {
    const char* what;
    std::uintmax_t past;    // killed once the data file is larger than this
    std::size_t at_least;   // records that must have been written out by then
  };
  const moment moments[] = {
      {"first records in the data file", size_at[0], 0},
      {"past the first write-out", size_at[1], 5000},
      {"between the first two write-outs", (size_at[1] + size_at[2]) / 2, 5000},
      {"past the second write-out", size_at[2], 10000},
  };
  int run = 0, killed = 0;
  for (const moment& m : moments) {
    SCOPED_TRACE(std::string("killed ") + m.what);
    scratch_dir dir;
    make(dir);
    spit(dir / "in", first(total));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int in = open((dir / "in").c_str(), O_RDONLY);
      int null = open("/dev/null", O_RDWR);
      dup2(in, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::string bin = korvel_db_binary();
      const char* buffers = run % 2 == 0 ? "4" : "1024";
      execl(bin.c_str(), bin.c_str(), "--buffers", buffers, "add", (dir / "CAT").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ++run;
    const std::string data = dir / "CAT.DB";
    if (kill_when(pid, [&] { return size_or_zero(data) > m.past; })) ++killed;

    tool_run check = run_tool({"check", dir / "CAT"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    tool_run dump = run_tool({"dump", dir / "CAT"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    const std::size_t held = lines_of(dump.out).size();
    EXPECT_TRUE(held % 5000 == 0 || held == static_cast<std::size_t>(total)) << held << " records";
    EXPECT_GE(held, m.at_least);
    // The same files as a database given the first `held` records.
    scratch_dir same;
    make(same);
    ASSERT_EQ(run_tool({"add", same / "CAT"}, first(held)).code, 0);
    EXPECT_TRUE(slurp(dir / "CAT.DB") == slurp(same / "CAT.DB"));
    EXPECT_TRUE(slurp(dir / "CAT.IDX") == slurp(same / "CAT.IDX"));
  }
  // Runs that ended before their point was seen prove nothing.
  EXPECT_GT(killed, 0);
}

}  // namespace
