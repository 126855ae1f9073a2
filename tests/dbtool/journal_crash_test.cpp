// A kill -9 at any moment between two write-outs, or in the middle of one,
// loses nothing that was written out and keeps nothing that was not: the
// next open, or korvel-db check (through db_recover), rolls the database
// back from its journal to exactly the files of its last write-out, byte
// for byte, and check finds them sound.
//
// The engine case runs one fixed sequence of changes (adds, deletes,
// updates that grow and shrink records, an index made, write-outs between
// them) once to the end, keeping both files' bytes at every write-out and
// the number of file changes made by then; then again in children killed
// by the file services' fault hook just before their n-th change, for n
// spread over the whole run and around every write-out, with a pool of 4
// buffers (old blocks written early all the time) and one of 1024.  A
// roll-back killed part-way is done again by the next one.  The korvel-db
// case kills real `korvel-db add` runs at points seen in its data file and
// compares the database with one made from as many records as it holds.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "dbtool/dbtool_support.h"
#include "engine/engine.h"
#include "korvel-db/check.h"
#include "platform/dosfs_fault.h"
#include "platform/drives.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct written_state {
  std::string data, index;
  int64_t changes = 0;  // file changes made when the write-out returned
  int64_t began = 0;    // file changes made when it was asked for
};

// The file changes made when the last write-out was asked for.
int64_t write_out_began = 0;

// The sequence of changes, in the current directory (which is C:); at each
// write-out `keep` is called.  False when a step failed.
bool run_changes(const std::function<void()>& keep) {
  const char* fields[] = {"name", "tray", "note", nullptr};
  const char* by_name[] = {"name", nullptr};
  const char* by_tray[] = {"tray", "name", nullptr};
  const char* by_note[] = {"note", nullptr};
  db_handle* db = db_create("CAT", 0, fields);
  if (!db || index_create(db, "N", by_name) != 1 || index_create(db, "T", by_tray) != 1) return false;
  auto write_out = [&] {
    write_out_began = dos_fault_changes();
    if (db_flush(db) != 1) return false;
    keep();
    return true;
  };
  if (!write_out()) return false;
  auto add = [&](int i) {
    std::string name = "name " + std::to_string(i * 7919 % 1000);
    std::string tray = std::to_string(i % 13);
    std::string note(static_cast<std::size_t>(5 + i % 40), static_cast<char>('a' + i % 26));
    const char* v[] = {name.c_str(), tray.c_str(), note.c_str()};
    return rec_add(db, nullptr, v) == 1;
  };
  for (int i = 0; i < 400; ++i)
    if (!add(i) || (i % 100 == 99 && !write_out())) return false;
  // Every fifth record in name order deleted: freed slots and merges.
  index_handle* n = index_find(db, "N");
  int16_t rc = cur_first(db, n);
  for (int i = 0; rc == 1; ++i) rc = i % 5 == 0 ? rec_delete(db, n) : cur_next(db, n);
  if (rc == -1 || !write_out()) return false;
  // Every seventh in tray order updated, growing and shrinking.
  index_handle* t = index_find(db, "T");
  std::vector<char> buffer(512);
  std::vector<char*> values(4);
  rc = cur_first(db, t);
  for (int i = 0; rc == 1; ++i, rc = cur_next(db, t)) {
    if (i % 7 != 0) continue;
    if (rec_read(db, t, values.data(), buffer.data(), 512) != 1) return false;
    std::string name = values[0], tray = values[1];
    std::string note(i % 2 ? 60 : 2, 'u');
    const char* v[] = {name.c_str(), tray.c_str(), note.c_str()};
    if (rec_update(db, t, v) != 1) return false;
  }
  if (rc == -1 || !write_out()) return false;
  if (index_create(db, "X", by_note) != 1) return false;
  for (int i = 400; i < 500; ++i)
    if (!add(i)) return false;
  // The last write-out before the close, so that the close itself changes
  // nothing a crash could see.
  if (!write_out()) return false;
  return db_close(db) == 1;
}

// Runs the sequence in a child in `dir` with a pool of `buffers`, killed
// just before its n-th file change (n 0: never); the states kept at its
// write-outs go to STATE<k>.DB/.IDX and the change counts to STATES.
void run_child(const scratch_dir& dir, int16_t buffers, int64_t n, bool keep_states) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(2);
    drives_reset();  // C: is this directory
    db_shutdown();
    if (db_init(buffers, 512) != 1) _exit(3);
    int k = 0;
    std::string counts, began;
    dos_fault_arm(n > 0 ? dos_fault::kill : dos_fault::none, n);
    bool ok = run_changes([&] {
      if (!keep_states) return;
      const int64_t at = dos_fault_changes();
      fs::copy_file("CAT.DB", "STATE" + std::to_string(k) + ".DB");
      fs::copy_file("CAT.IDX", "STATE" + std::to_string(k) + ".IDX");
      counts += std::to_string(at) + "\n";
      began += std::to_string(write_out_began) + "\n";
      ++k;
    });
    if (keep_states) spit("STATES", counts + std::to_string(dos_fault_changes()) + "\n");
    if (keep_states) spit("BEGAN", began);
    _exit(ok ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (n > 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "change " << n << ": the run ended with " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
}

class JournalCrash : public ::testing::TestWithParam<int16_t> {};

TEST_P(JournalCrash, KilledAtAnyChangeComesBackToTheLastWriteOut) {
  const int16_t buffers = GetParam();
  scratch_dir reference;
  run_child(reference, buffers, 0, true);
  std::vector<written_state> states;
  std::vector<std::string> counts = lines_of(slurp(reference / "STATES"));
  std::vector<std::string> began = lines_of(slurp(reference / "BEGAN"));
  ASSERT_GE(counts.size(), 9u);
  ASSERT_EQ(began.size() + 1, counts.size());
  const int64_t total = std::stoll(counts.back());
  for (std::size_t k = 0; k + 1 < counts.size(); ++k)
    states.push_back({slurp(reference / ("STATE" + std::to_string(k) + ".DB")),
                      slurp(reference / ("STATE" + std::to_string(k) + ".IDX")), std::stoll(counts[k]),
                      std::stoll(began[k])});
  // The files of the whole run are those of its last write-out.
  EXPECT_EQ(slurp(reference / "CAT.DB"), states.back().data);
  EXPECT_EQ(slurp(reference / "CAT.IDX"), states.back().index);

  // Moments spread over the run after its first write-out, and the last
  // changes of every write-out and the first ones after it.
  std::vector<int64_t> moments;
  for (int i = 1; i <= 30; ++i) moments.push_back(states[0].changes + 1 + (total - states[0].changes) * i / 31);
  for (const written_state& s : states)
    for (int64_t d : {-3, -1, 0, 1, 2})
      if (s.changes + d > states[0].changes && s.changes + d <= total) moments.push_back(s.changes + d);
  for (int64_t n : moments) {
    SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(total));
    scratch_dir dir;
    run_child(dir, buffers, n, false);
    if (HasFatalFailure()) return;
    // What the last write-out before the kill left (the kill falls before
    // change n: n - 1 changes were made); a kill in the middle of a
    // write-out may find it done or not (it is done once its commit is in
    // the journal, before the files are written).
    std::size_t expected = 0;
    for (std::size_t k = 0; k < states.size(); ++k)
      if (states[k].changes <= n - 1) expected = k;
    tool_run check = run_tool({"check", dir / "CAT"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    const std::string data = slurp(dir / "CAT.DB"), index = slurp(dir / "CAT.IDX");
    if (expected + 1 < states.size() && states[expected + 1].began <= n - 1 && data == states[expected + 1].data)
      ++expected;
    EXPECT_TRUE(data == states[expected].data) << "data file is not write-out " << expected;
    EXPECT_TRUE(index == states[expected].index) << "index file is not write-out " << expected;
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
  const std::vector<std::string> counts = lines_of(slurp(smallest / "STATES"));
  ASSERT_GE(counts.size(), 9u);
  for (int16_t buffers : {int16_t{22}, int16_t{64}, int16_t{256}, int16_t{1024}, int16_t{32767}}) {
    SCOPED_TRACE(std::to_string(buffers) + " buffers");
    scratch_dir dir;
    run_child(dir, buffers, 0, true);
    if (HasFatalFailure()) return;
    for (std::size_t k = 0; k + 1 < counts.size(); ++k)
      for (const char* kind : {".DB", ".IDX"}) {
        const std::string name = "STATE" + std::to_string(k) + kind;
        EXPECT_TRUE(slurp(dir / name) == slurp(smallest / name)) << name << " differs";
      }
  }
}

TEST(JournalCrash, RollBackKilledPartWayIsDoneAgain) {
  scratch_dir reference;
  run_child(reference, 4, 0, true);
  std::vector<std::string> counts = lines_of(slurp(reference / "STATES"));
  ASSERT_GE(counts.size(), 3u);
  // Killed between the third and the fourth write-out: many blocks of the
  // index file and slots of the data file to put back.
  const int64_t n = (std::stoll(counts[2]) + std::stoll(counts[3])) / 2;
  const std::string data = slurp(reference / "STATE2.DB"), index = slurp(reference / "STATE2.IDX");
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

// The reference run's write-outs, kept by run_child in `reference`.
std::vector<written_state> kept_states(const scratch_dir& reference) {
  std::vector<written_state> states;
  std::vector<std::string> counts = lines_of(slurp(reference / "STATES"));
  for (std::size_t k = 0; k + 1 < counts.size(); ++k)
    states.push_back({slurp(reference / ("STATE" + std::to_string(k) + ".DB")),
                      slurp(reference / ("STATE" + std::to_string(k) + ".IDX")), std::stoll(counts[k])});
  return states;
}

// A crashed database copied (cp -r, a backup, a move to another disk: new
// files, other inodes) with its journal and marker, before anything opened
// it again: the copy rolls back in its new place to the last write-out.
TEST(JournalCrash, CopyOfACrashedDatabaseRollsBackInItsNewPlace) {
  scratch_dir reference;
  run_child(reference, 4, 0, true);
  const std::vector<written_state> states = kept_states(reference);
  ASSERT_GE(states.size(), 6u);
  // Killed in the middle of epochs: between each two write-outs.
  for (std::size_t k = 0; k + 1 < states.size(); ++k) {
    const int64_t n = (states[k].changes + states[k + 1].changes) / 2;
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
  const int64_t n = (states[3].changes + states[4].changes) / 2;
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
