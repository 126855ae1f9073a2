// crash_run.cpp: the crash tests' sequence of changes and reference run
// (crash_run.h).
#include "dbtool/crash_run.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "engine/engine.h"
#include "platform/dosfs_fault.h"
#include "platform/drives.h"

namespace fs = std::filesystem;

// Every value written comes from loop counters, so each run makes the same records in the same
// order, which lets change counts from the reference run pick kill points for later ones. Any
// engine call that fails ends the sequence at once with false.
bool run_changes(const std::function<void(bool returned)>& at_write_out) {
  const char* fields[] = {"name", "tray", "note", nullptr};
  const char* by_name[] = {"name", nullptr};
  const char* by_tray[] = {"tray", "name", nullptr};
  const char* by_note[] = {"note", nullptr};
  db_handle* db = db_create("CAT", 0, fields);
  if (!db || index_create(db, "N", by_name) != 1 || index_create(db, "T", by_tray) != 1) return false;
  // If db_flush fails, at_write_out(true) is not called, so a state is kept only for a write-out
  // that succeeded.
  auto write_out = [&] {
    at_write_out(false);
    if (db_flush(db) != 1) return false;
    at_write_out(true);
    return true;
  };
  if (!write_out()) return false;
  auto add = [&](int i) {
    // 7919 and 1000 share no factor, so the 500 names are all different, and they arrive scattered
    // rather than in key order: i = 1, 2, 3 give 919, 838, 757.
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
  // A turn either deletes or steps on, never both, and either call's result decides whether the
  // loop continues.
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
    // Notes were added with 5 to 44 characters, so 60 always grows a record and 2 always shrinks
    // it. Name and tray go back unchanged, which keeps the record's key in T, the index being
    // walked.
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

void run_child(const scratch_dir& dir, int16_t buffers, int64_t n, bool keep_states, const std::string& device_log) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child leaves only through _exit, so it never returns into the test runner's code; the
    // differing codes tell which step failed.
    if (chdir(dir.path.c_str()) != 0) _exit(2);
    drives_reset();  // C: is this directory
    db_shutdown();
    if (db_init(buffers, 512) != 1) _exit(3);
    if (!device_log.empty() && !dos_fault_log_device(device_log.c_str())) _exit(5);
    int k = 0;
    int64_t begun = 0;
    std::string counts;
    dos_fault_arm(n > 0 ? dos_fault::kill : dos_fault::none, n);
    bool ok = run_changes([&](bool returned) {
      if (!keep_states) return;
      if (!returned) {
        begun = dos_fault_changes();
        return;
      }
      const int64_t at = dos_fault_changes();
      // copy_file throws if its target exists, so `dir` must hold no STATE files from an earlier
      // run.
      fs::copy_file("CAT.DB", "STATE" + std::to_string(k) + ".DB");
      fs::copy_file("CAT.IDX", "STATE" + std::to_string(k) + ".IDX");
      counts += std::to_string(begun) + " " + std::to_string(at) + "\n";
      ++k;
    });
    // The last line holds a single number, the total taken after db_close; the lines before it
    // hold begun and returned counts.
    if (keep_states) spit("STATES", counts + std::to_string(dos_fault_changes()) + "\n");
    _exit(ok ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A run that ends by itself fails here, so n must not exceed the changes the sequence makes.
  if (n > 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "change " << n << ": the run ended with " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
}

std::vector<written_state> kept_states(const scratch_dir& reference) {
  std::vector<written_state> states;
  std::vector<std::string> counts = lines_of(slurp(reference / "STATES"));
  // The last line is the total, not a state. Writing k + 1 also keeps an empty list from wrapping
  // the unsigned size.
  for (std::size_t k = 0; k + 1 < counts.size(); ++k) {
    std::istringstream line(counts[k]);
    written_state s{slurp(reference / ("STATE" + std::to_string(k) + ".DB")),
                    slurp(reference / ("STATE" + std::to_string(k) + ".IDX"))};
    line >> s.begun >> s.changes;
    states.push_back(std::move(s));
  }
  return states;
}

int64_t kept_total(const scratch_dir& reference) {
  std::vector<std::string> counts = lines_of(slurp(reference / "STATES"));
  return counts.empty() ? 0 : std::stoll(counts.back());
}

std::vector<int64_t> crash_moments(const std::vector<written_state>& states, int64_t total) {
  std::vector<int64_t> moments;
  if (states.empty()) return moments;
  // With a first write-out at 100 and a total of 410, this gives 111, 121 and so on up to 401.
  for (int i = 1; i <= 30; ++i) moments.push_back(states[0].changes + 1 + (total - states[0].changes) * i / 31);
  for (const written_state& s : states) {
    // Its first change and its middle: inside the write-out.
    for (int64_t at : {s.begun + 1, (s.begun + s.changes) / 2})
      if (at > states[0].changes && at < s.changes) moments.push_back(at);
    // For a write-out that returned at 200, a kill at 200 leaves its last change unmade, while 201
    // is the first with all of them made.
    for (int64_t d : {-3, -1, 0, 1, 2})
      if (s.changes + d > states[0].changes && s.changes + d <= total) moments.push_back(s.changes + d);
  }
  std::sort(moments.begin(), moments.end());
  moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
  return moments;
}

// With write-outs 40 to 50 and 90 to 100, n = 95 gives states 0 and 1, and n = 101 gives only 1.
// State 0 is also the answer when none had returned, so n must lie past the first write-out, as
// crash_moments ensures.
std::vector<std::size_t> states_after_crash(const std::vector<written_state>& states, int64_t n) {
  // The crash falls before change n: n - 1 changes were made.
  std::size_t last = 0;
  for (std::size_t k = 0; k < states.size(); ++k)
    if (states[k].changes <= n - 1) last = k;
  std::vector<std::size_t> right{last};
  if (last + 1 < states.size() && states[last + 1].begun <= n - 1) right.push_back(last + 1);
  return right;
}
