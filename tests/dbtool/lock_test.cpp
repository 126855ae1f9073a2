// korvel-db against a database that another program has open, and after
// that program was killed with SIGKILL in the middle of adding records
// (the next command rolls the database back to its last write-out).
//
// The other program is a real `korvel-db add` whose standard input is a
// pipe of this test: it opens the database, then adds each line as it
// arrives, and holds the database until the pipe is closed, or dies when
// it is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "dbtool_support.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A running `korvel-db add PATH` fed through a pipe.
struct adder {
  pid_t pid = -1;
  int input = -1;

  explicit adder(const std::string& path) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(p[0], 0);
      close(p[0]);
      close(p[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(korvel_db_binary().c_str(), "korvel-db", "add", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(p[0]);
    input = p[1];
    signal(SIGPIPE, SIG_IGN);
  }
  ~adder() {
    kill_now();
  }
  bool send(const std::string& lines) {
    std::size_t done = 0;
    while (done < lines.size()) {
      ssize_t n = write(input, lines.data() + done, lines.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Closes the pipe and waits: the exit code.
  int finish() {
    close(input);
    input = -1;
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill_now() {
    if (input >= 0) close(input);
    input = -1;
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Waits (a few seconds at most) until a file exists.
bool appears(const std::string& file) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string record_lines(int first, int n) {
  std::string lines;
  for (int i = first; i < first + n; ++i)
    lines += "name " + std::to_string(i * 7919LL % 100003) + "\t" + std::to_string(i) + "\tkind " +
             std::to_string(i % 23) + "\n";
  return lines;
}

void make_database(const scratch_dir& dir) {
  ASSERT_EQ(run_tool({"create", dir / "CAT", "name", "size", "kind"}).code, 0);
  ASSERT_EQ(run_tool({"index-create", dir / "CAT", "N", "name"}).code, 0);
  ASSERT_EQ(run_tool({"index-create", dir / "CAT", "K", "kind", "name"}).code, 0);
}

std::size_t dumped(const scratch_dir& dir, const std::string& index) {
  tool_run r = run_tool({"dump", dir / "CAT", "--index", index});
  EXPECT_EQ(r.code, 0) << r.err;
  return lines_of(r.out).size();
}

TEST(Lock, EveryCommandIsRefusedWhileAnotherProgramHasTheDatabase) {
  scratch_dir dir;
  make_database(dir);
  adder holder(dir / "CAT");
  ASSERT_TRUE(appears(dir / "CAT.OPN"));
  const std::string data = slurp(dir / "CAT.DB"), index = slurp(dir / "CAT.IDX");

  struct command {
    std::vector<std::string> args;
    std::string input;
  } commands[] = {
      {{"add", dir / "CAT"}, "x\t1\tk\n"},
      {{"dump", dir / "CAT"}, ""},
      {{"delete", dir / "CAT", "--index", "N", "x"}, ""},
      {{"indexes", dir / "CAT"}, ""},
      {{"reindex", dir / "CAT"}, ""},
      {{"index-create", dir / "CAT", "S", "size"}, ""},
      {{"index-drop", dir / "CAT", "N"}, ""},
      {{"create", dir / "CAT", "other"}, ""},
      {{"create-catalogue", dir / "CAT"}, ""},
      {{"check", dir / "CAT"}, ""},
  };
  for (const command& c : commands) {
    SCOPED_TRACE(c.args[0]);
    tool_run r = run_tool(c.args, c.input);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "korvel-db: " + c.args[0] +
                                    ": Database in use by another program .. (engine error 23)"))
        << r.err;
  }
  EXPECT_EQ(slurp(dir / "CAT.DB"), data);
  EXPECT_EQ(slurp(dir / "CAT.IDX"), index);

  // The holder itself goes on undisturbed, and when it is done the
  // database is free again.
  ASSERT_TRUE(holder.send(record_lines(0, 50)));
  EXPECT_EQ(holder.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "CAT.OPN"));
  EXPECT_EQ(dumped(dir, "N"), 50u);
  tool_run check = run_tool({"check", dir / "CAT"});
  EXPECT_EQ(check.code, 0) << check.out;
}

TEST(Crash, KilledAddComesBackToItsLastWriteOut) {
  scratch_dir dir;
  make_database(dir);
  int sent = 0;
  {
    // Killed while it is still adding: lines keep coming until then, past
    // its first write-out (after 5,000 records).
    adder victim(dir / "CAT");
    ASSERT_TRUE(appears(dir / "CAT.OPN"));
    while (std::filesystem::file_size(dir / "CAT.DB") < 150000 && sent < 200000) {
      ASSERT_TRUE(victim.send(record_lines(sent, 500)));
      sent += 500;
    }
    victim.kill_now();
  }
  ASSERT_TRUE(std::filesystem::exists(dir / "CAT.JNL"));
  // Whatever the kill left at the end of the data file, even a record torn
  // by hand as a power cut would leave it, goes with the roll-back.
  spit(dir / "CAT.DB", slurp(dir / "CAT.DB") + std::string("\x30\x00name 1", 8));

  // The first command after the crash rolls the database back to the last
  // write-out: nothing to warn of, every index whole.
  tool_run first = run_tool({"dump", dir / "CAT"});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(lines_of(first.out).size(), 5000u);
  EXPECT_FALSE(std::filesystem::exists(dir / "CAT.JNL"));
  EXPECT_EQ(dumped(dir, "N"), 5000u);
  EXPECT_EQ(dumped(dir, "K"), 5000u);
  tool_run check = run_tool({"check", dir / "CAT"});
  EXPECT_EQ(check.code, 0) << check.out;

  // Records added now are found by every walk, and nothing is reported.
  tool_run more = run_tool({"add", dir / "CAT"}, record_lines(900000, 3));
  EXPECT_EQ(more.code, 0) << more.err;
  EXPECT_EQ(more.err, "");
  EXPECT_EQ(dumped(dir, "Physical Index"), 5003u);
  EXPECT_EQ(dumped(dir, "K"), 5003u);
  EXPECT_FALSE(std::filesystem::exists(dir / "CAT.OPN"));
  // A new index file made from the data file finds the same records.
  tool_run reindex = run_tool({"reindex", dir / "CAT"});
  EXPECT_EQ(reindex.code, 0) << reindex.err;
  EXPECT_EQ(dumped(dir, "N"), 5003u);
}

TEST(Crash, KilledHolderFreesTheDatabase) {
  scratch_dir dir;
  make_database(dir);
  ASSERT_EQ(run_tool({"add", dir / "CAT"}, record_lines(0, 10)).code, 0);
  adder holder(dir / "CAT");
  ASSERT_TRUE(appears(dir / "CAT.OPN"));
  EXPECT_EQ(run_tool({"dump", dir / "CAT"}).code, 3);
  holder.kill_now();
  // It had changed nothing: no warning, and the marker is gone after the
  // next clean close.
  tool_run r = run_tool({"dump", dir / "CAT", "--index", "N"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_of(r.out).size(), 10u);
  EXPECT_FALSE(std::filesystem::exists(dir / "CAT.OPN"));
}

}  // namespace

// The commands that only read open the database for reading: they write
// nothing beside it or into it (not even the marker or the lock file, which
// the last of them takes away), they share it with another reader, and a
// writer still keeps them out.  The other program here is the test itself,
// holding the lock file as a reader, then as a writer.
TEST(Lock, ReadingCommandsWriteNothingAndShareWithReaders) {
  scratch_dir dir;
  make_database(dir);
  ASSERT_EQ(run_tool({"add", dir / "CAT"}, record_lines(0, 20)).code, 0);
  const std::string data = slurp(dir / "CAT.DB"), index = slurp(dir / "CAT.IDX");
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      names.push_back(e.path().filename().string() + " " +
                      std::to_string(std::filesystem::last_write_time(e.path()).time_since_epoch().count()));
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  const std::vector<std::vector<std::string>> reads = {
      {"dump", dir / "CAT"}, {"indexes", dir / "CAT"}, {"export", dir / "CAT", "--format", "csv"}};
  for (const auto& args : reads) {
    SCOPED_TRACE(args[0]);
    tool_run r = run_tool(args);
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(slurp(dir / "CAT.DB"), data);
  EXPECT_EQ(slurp(dir / "CAT.IDX"), index);

  const int lock = open((dir / "CAT.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_SH | LOCK_NB), 0);
  tool_run shared = run_tool({"dump", dir / "CAT"});
  EXPECT_EQ(shared.code, 0) << shared.err;
  EXPECT_EQ(lines_of(shared.out).size(), 20u);
  EXPECT_TRUE(std::filesystem::exists(dir / "CAT.LCK"));  // still another reader's
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  tool_run kept_out = run_tool({"dump", dir / "CAT"});
  EXPECT_EQ(kept_out.code, 3) << kept_out.err;
  close(lock);
}
