// korvel-db against a database that another program has open, and after
// that program was killed with SIGKILL in the middle of adding records.
//
// The other program is a real `korvel-db add` whose standard input is a
// pipe of this test: it opens the database, then adds each line as it
// arrives, and holds the database until the pipe is closed, or dies when
// it is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The whole records of a data file as its format lays them out, read here
// without the engine: their count, and where the last whole slot ends.
struct data_walk {
  std::size_t records = 0;
  std::size_t end = 0;   // end of the last whole slot
  bool torn = false;     // bytes after it
};

data_walk walk_data_file(const std::string& bytes) {
  auto get16 = [&](std::size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  data_walk w;
  std::size_t a = 4 + static_cast<std::size_t>(get16(0));
  while (a + 2 <= bytes.size()) {
    int16_t length = get16(a);
    if (length == 0) break;
    std::size_t next = a + 2 + static_cast<std::size_t>(length < 0 ? -length : length);
    if (next > bytes.size()) break;
    if (length > 0) ++w.records;
    a = next;
  }
  w.end = a;
  w.torn = a < bytes.size();
  return w;
}

TEST(Crash, ReindexAfterAKilledAddFindsEveryWholeRecord) {
  scratch_dir dir;
  make_database(dir);
  {
    // Killed while it is still adding: lines keep coming until then.
    adder victim(dir / "CAT");
    ASSERT_TRUE(appears(dir / "CAT.OPN"));
    int sent = 0;
    while (std::filesystem::file_size(dir / "CAT.DB") < 150000 && sent < 200000) {
      ASSERT_TRUE(victim.send(record_lines(sent, 500)));
      sent += 500;
    }
    victim.kill_now();
  }
  std::string data = slurp(dir / "CAT.DB");
  data_walk whole = walk_data_file(data);
  ASSERT_GT(whole.records, 1000u);
  // Where the kill came between two records, the tail is made torn by hand:
  // what a power cut in the middle of writing the next one leaves.
  if (!whole.torn) {
    spit(dir / "CAT.DB", data + std::string("\x30\x00name 1", 8));
    whole.torn = true;
  }

  // The first command after the crash warns; the data file is readable and
  // its torn tail is cut off.
  tool_run first = run_tool({"dump", dir / "CAT"});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_TRUE(contains(first.err, "left open by a program that ended in the middle of changes")) << first.err;
  EXPECT_TRUE(contains(first.err, "'korvel-db reindex'")) << first.err;
  EXPECT_EQ(lines_of(first.out).size(), whole.records);
  EXPECT_EQ(std::filesystem::file_size(dir / "CAT.DB"), whole.end);

  tool_run reindex = run_tool({"reindex", dir / "CAT"});
  EXPECT_EQ(reindex.code, 0) << reindex.err;
  EXPECT_EQ(reindex.err, "");
  EXPECT_EQ(dumped(dir, "N"), whole.records);
  EXPECT_EQ(dumped(dir, "K"), whole.records);
  tool_run check = run_tool({"check", dir / "CAT"});
  EXPECT_EQ(check.code, 0) << check.out;

  // Records added now are found by every walk, and nothing is reported.
  tool_run more = run_tool({"add", dir / "CAT"}, record_lines(900000, 3));
  EXPECT_EQ(more.code, 0) << more.err;
  EXPECT_EQ(more.err, "");
  EXPECT_EQ(dumped(dir, "Physical Index"), whole.records + 3);
  EXPECT_EQ(dumped(dir, "K"), whole.records + 3);
  EXPECT_FALSE(std::filesystem::exists(dir / "CAT.OPN"));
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
