// Damaged catalogues through the real korvel-db: each case makes a sound
// database, damages one word of one file, and expects the engine's error
// (exit 1, the engine's text on stderr) where a walk used to abort, spin
// or end early with success, and `check` to report the damage.  Also the
// refusals that keep korvel-db from blocking or growing without bound
// (FIFOs, endless input lines), and the dump of control bytes to a
// terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>

#include <cstring>

#include "dbtool/dbtool_support.h"

namespace {

using lines = std::vector<std::string>;

uint32_t get32(const std::string& d, std::size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 |
         static_cast<uint8_t>(d[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}
void put32(std::string& d, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
}
void put16(std::string& d, std::size_t at, uint16_t v) {
  d[at] = static_cast<char>(v & 0xFF);
  d[at + 1] = static_cast<char>(v >> 8);
}

constexpr std::size_t B = 512;

struct damage : shelf_test {
  // Twelve indexes with long definitions, so that the index directory
  // fills the first leaf and more; 300 records, so that every index spans
  // several leaves.
  void make() {
    ASSERT_EQ(tool({"create", "name", "tray", "note"}).code, 0);
    for (int i = 0; i < 12; ++i)
      ASSERT_EQ(tool({"index-create", "IndexNumber" + std::to_string(i) + "ByNameTrayNote", "name", "tray", "note"}).code, 0);
    std::string input;
    for (int i = 0; i < 300; ++i)
      input += "Name" + std::to_string(1000 + i) + "\t" + std::to_string(i % 7) + "\tnote " + std::to_string(i) + "\n";
    tool_run a = tool({"add"}, input);
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(tool({"check"}).code, 0);
  }
  std::string idx() { return slurp(dir / "SHELF.IDX"); }
  // The leaves in chain order, from the header's first leaf.
  std::vector<uint32_t> leaves(const std::string& d) {
    std::vector<uint32_t> out;
    for (uint32_t b = get32(d, 10); b != 0 && out.size() < 10000; b = get32(d, b * B + 8)) out.push_back(b);
    return out;
  }
  // Expects the engine's error from the command and no output beyond what
  // the records before the damage give.
  void expect_refused(const lines& args, const std::string& what) {
    tool_run r = tool(args);
    EXPECT_EQ(r.code, 1) << what << ": " << args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find("engine error"), std::string::npos) << what << ": " << r.err;
    EXPECT_LT(r.out.size(), 100000u) << what;
  }
  void expect_check_fails(const std::string& what) {
    tool_run c = tool({"check"});
    EXPECT_EQ(c.code, 1) << what << "\n" << c.out;
  }
};

}  // namespace

TEST_F(damage, BrokenLeafChainsEndWalksWithTheEngineError) {
  make();
  const std::string sound = idx();
  std::vector<uint32_t> chain = leaves(sound);
  ASSERT_GE(chain.size(), 20u);
  // The index whose keys the middle leaf holds (the first key byte is the
  // index number; numbers were given in creation order from 1).
  std::size_t middle = chain.size() / 2;
  std::size_t slot0 = chain[middle] * B + 16;
  int number = static_cast<uint8_t>(sound[chain[middle] * B + (static_cast<uint8_t>(sound[slot0]) |
                                                              static_cast<uint8_t>(sound[slot0 + 1]) << 8)]);
  ASSERT_GE(number, 1);
  const std::string index = "IndexNumber" + std::to_string(number - 1) + "ByNameTrayNote";
  struct link_damage {
    const char* what;
    std::size_t leaf;  // position in the chain
    uint32_t right;    // new right link
  } cases[] = {
      // The first leaf holds only directory entries: opening walks it.
      {"first leaf linked to itself", 0, chain[0]},
      {"a middle leaf linked to itself", middle, chain[middle]},
      {"a loop back to an earlier leaf", middle, chain[1]},
      {"a chain that ends early", middle, 0},
      {"a link that skips a leaf", middle, chain[middle + 2]},
  };
  for (const link_damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::string d = sound;
    put32(d, chain[c.leaf] * B + 8, c.right);
    spit(dir / "SHELF.IDX", d);
    if (c.leaf == 0) {
      expect_refused({"indexes"}, c.what);
      expect_refused({"add"}, c.what);
    }
    expect_refused({"dump", "--index", index}, c.what);
    expect_check_fails(c.what);
  }
}

TEST_F(damage, ChildPointerBackUpTheTreeIsTheEngineError) {
  make();
  std::string d = idx();
  uint32_t root = get32(d, 2);
  ASSERT_NE(get32(d, root * B), 0xFFFFFFFFu) << "the root must be interior";
  put32(d, root * B, root);  // the leftmost child is the root itself
  spit(dir / "SHELF.IDX", d);
  expect_refused({"dump", "--index", "IndexNumber0ByNameTrayNote", "--from", "Name1000"}, "child loop");
  expect_check_fails("child loop");
}

TEST_F(damage, HeaderNamingBlocksPastTheFileIsRefusedAtOpen) {
  make();
  std::string d = idx();
  uint32_t blocks = static_cast<uint32_t>(d.size() / B);
  put32(d, 6, blocks + 1000);  // highest block
  uint16_t check = 0;
  for (std::size_t at = 0; at < 24; at += 2)
    check ^= static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
  put16(d, 24, check);
  spit(dir / "SHELF.IDX", d);
  tool_run r = tool({"indexes"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Corrupted index file"), std::string::npos) << r.err;
}

TEST_F(damage, NegativeRecordLengthIsTheDataFileError) {
  make();
  std::string d = slurp(dir / "SHELF.DB");
  std::size_t first = 4 + (static_cast<uint8_t>(d[0]) | static_cast<uint8_t>(d[1]) << 8);
  for (uint16_t word : {uint16_t(0xFFFE), uint16_t(0x8000), uint16_t(0x7FFF)}) {
    SCOPED_TRACE(word);
    std::string bad = d;
    put16(bad, first, word);  // -2, -32768, and a length past the file's end
    spit(dir / "SHELF.DB", bad);
    for (const char* index : {"IndexNumber0ByNameTrayNote", "Physical Index"}) {
      if (word == 0x7FFF || std::strcmp(index, "Physical Index") != 0) {
        tool_run r = tool({"dump", "--index", index});
        EXPECT_EQ(r.code, 1) << index << "\n" << r.err;
        EXPECT_NE(r.err.find("I/O error ..Possible corrupted Db file (engine error 7)"), std::string::npos)
            << index << "\n" << r.err;
      }
    }
  }
}

TEST_F(damage, FifosAreRefusedWithoutBlocking) {
  make();
  for (const char* file : {"SHELF.IDX", "SHELF.DB"}) {
    SCOPED_TRACE(file);
    std::string saved = slurp(dir / file);
    std::filesystem::remove(dir / file);
    ASSERT_EQ(mkfifo((dir / file).c_str(), 0600), 0);
    tool_run c = tool({"check"});
    EXPECT_EQ(c.code, 1) << c.err;
    EXPECT_NE(c.out.find("not a regular file"), std::string::npos) << c.out;
    if (std::string(file) == "SHELF.IDX") {
      tool_run r = tool({"reindex"});
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
    std::filesystem::remove(dir / file);
    spit(dir / file, saved);
  }
  EXPECT_EQ(tool({"check"}).code, 0);
}

TEST_F(damage, RefusedNamesAndLines) {
  ASSERT_EQ(tool({"create", "name", "tray"}).code, 0);
  // An empty index name could never be named again.
  tool_run e = tool({"index-create", "", "name"});
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.err.find("engine error 8"), std::string::npos) << e.err;
  EXPECT_EQ(tool({"indexes"}).code, 0);
  EXPECT_EQ(tool({"reindex"}).code, 0);

  // A line longer than a record can be is refused once that much is read;
  // one just short of it is added.
  std::string longest(32767 - 3, 'x');  // two values: their NULs make 32767 bytes
  tool_run ok = tool({"add"}, longest + "\ty\n");
  EXPECT_EQ(ok.code, 0) << ok.err;
  tool_run too_long = tool({"add"}, std::string(40000, 'x') + "\n");
  EXPECT_EQ(too_long.code, 1);
  EXPECT_NE(too_long.err.find("line 1: longer than a record can be"), std::string::npos) << too_long.err;
  EXPECT_EQ(tool({"check"}).code, 0);

  // Two dots: not a DOS name (it used to make X.Y.DB).
  tool_run dots = run_tool({"create", dir / "x.y.z", "name"});
  EXPECT_EQ(dots.code, 1) << dots.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "X.Y.DB"));
}

TEST_F(damage, EndlessInputLineEndsAdd) {
  ASSERT_EQ(tool({"create", "name"}).code, 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int zero = open("/dev/zero", O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    dup2(zero, 0);
    dup2(null, 1);
    dup2(null, 2);
    alarm(60);
    std::string bin = korvel_db_binary();
    execl(bin.c_str(), bin.c_str(), "add", db.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "add did not end by itself";
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(damage, DumpEscapesControlBytesOnATerminalOnly) {
  ASSERT_EQ(tool({"create", "name", "note"}).code, 0);
  const std::string value = "A\x1b]0;owned\x07" "B\x9b" "2J\xc3\xa9\\";
  ASSERT_EQ(tool({"add"}, value + "\tplain\n").code, 0);

  tool_run piped = tool({"dump"});
  EXPECT_EQ(piped.out, value + "\tplain\n");

  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    std::string bin = korvel_db_binary();
    execl(bin.c_str(), bin.c_str(), "dump", db.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_EQ(seen.find('\x1b'), std::string::npos);
  EXPECT_EQ(seen.find('\x9b'), std::string::npos);
  EXPECT_NE(seen.find("A\\x1B]0;owned\\x07B\\x9B2J\xc3\xa9\\\\"), std::string::npos) << seen;
}
