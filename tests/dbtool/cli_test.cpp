// Drives the real korvel-db binary: every subcommand's main path, its
// failure exit (engine text on stderr, non-zero code), the forms of PATH,
// and the recovery of a damaged index file by reindex.
#include <gtest/gtest.h>

#include "dbtool/dbtool_support.h"

namespace {

using lines = std::vector<std::string>;

// A small catalogue-like database: fields name, tray, note; two indexes.
struct cli : shelf_test {
  void expect_sound() {
    tool_run c = tool({"check"});
    EXPECT_EQ(c.code, 0) << c.out << c.err;
  }
  void make() {
    ASSERT_EQ(tool({"create", "name", "tray", "note"}).code, 0);
    ASSERT_EQ(tool({"index-create", "ByName", "name"}).code, 0);
    ASSERT_EQ(tool({"index-create", "ByTray", "tray", "name"}).code, 0);
    tool_run a = tool({"add"}, "Beta\t2\tsecond\nalpha\t1\tfirst\r\nBETA\t1\nGamma\t2\tthird\n");
    ASSERT_EQ(a.code, 0) << a.err;
  }
};

TEST_F(cli, EveryCommandOnItsMainPath) {
  make();
  expect_sound();
  // Storage order, then index orders: letter case is ignored and equal
  // keys keep their storage order; missing values are empty; the CR of a
  // DOS line end is dropped.
  EXPECT_EQ(lines_of(tool({"dump"}).out),
            (lines{"Beta\t2\tsecond", "alpha\t1\tfirst", "BETA\t1\t", "Gamma\t2\tthird"}));
  EXPECT_EQ(lines_of(tool({"dump", "--index", "byname"}).out),
            (lines{"alpha\t1\tfirst", "Beta\t2\tsecond", "BETA\t1\t", "Gamma\t2\tthird"}));
  EXPECT_EQ(lines_of(tool({"dump", "--index", "ByTray"}).out),
            (lines{"alpha\t1\tfirst", "BETA\t1\t", "Beta\t2\tsecond", "Gamma\t2\tthird"}));
  // --from: exact, a key between two, a leading part of the key, past the end.
  EXPECT_EQ(lines_of(tool({"dump", "--index", "ByTray", "--from", "2", "gamma"}).out), (lines{"Gamma\t2\tthird"}));
  EXPECT_EQ(lines_of(tool({"dump", "--index", "ByName", "--from", "b"}).out),
            (lines{"Beta\t2\tsecond", "BETA\t1\t", "Gamma\t2\tthird"}));
  EXPECT_EQ(lines_of(tool({"dump", "--index", "ByTray", "--from", "2"}).out),
            (lines{"Beta\t2\tsecond", "Gamma\t2\tthird"}));
  tool_run past = tool({"dump", "--index", "ByName", "--from", "zz"});
  EXPECT_EQ(past.code, 0);
  EXPECT_EQ(past.out, "");

  EXPECT_EQ(lines_of(tool({"indexes"}).out),
            (lines{"0\tPhysical Index", "1\tByName\tname", "2\tByTray\ttray\tname"}));

  EXPECT_EQ(tool({"index-drop", "BYNAME"}).code, 0);
  EXPECT_EQ(lines_of(tool({"indexes"}).out), (lines{"0\tPhysical Index", "2\tByTray\ttray\tname"}));
  expect_sound();

  // reindex recreates what the directory listed, from the data file.
  EXPECT_EQ(tool({"reindex"}).code, 0);
  EXPECT_EQ(lines_of(tool({"indexes"}).out), (lines{"0\tPhysical Index", "1\tByTray\ttray\tname"}));
  EXPECT_EQ(lines_of(tool({"dump", "--index", "ByTray"}).out),
            (lines{"alpha\t1\tfirst", "BETA\t1\t", "Beta\t2\tsecond", "Gamma\t2\tthird"}));
  expect_sound();

  // delete takes the first of equal keys (the lower address).
  EXPECT_EQ(tool({"index-create", "ByName", "name"}).code, 0);
  EXPECT_EQ(tool({"delete", "--index", "ByName", "beta"}).code, 0);
  EXPECT_EQ(lines_of(tool({"dump", "--index", "ByName"}).out),
            (lines{"alpha\t1\tfirst", "BETA\t1\t", "Gamma\t2\tthird"}));
  expect_sound();

  tool_run help = run_tool({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"create", "index-create", "index-drop", "add", "dump", "delete", "indexes", "reindex",
                           "check", "TAB"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST_F(cli, FailuresExitNonZeroWithTheEngineText) {
  // Nothing there yet: the data file is missing.
  tool_run missing = tool({"dump"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("File not found .."), std::string::npos) << missing.err;
  make();
  struct failure {
    lines args;
    std::string input;
    std::string text;
  };
  const std::vector<failure> failures = {
      {{"index-create", "byname", "note"}, "", "New index name duplicates existing .."},
      {{"index-create", "ByNote", "comment"}, "", "Name is not name of field .."},
      {{"index-drop", "NoSuch"}, "", "Use of UNKNOWN index name or File is Empty .."},
      {{"index-drop", "Physical Index"}, "", "Operation not allowed for this index .."},
      {{"dump", "--index", "NoSuch"}, "", "Use of UNKNOWN index name"},
      {{"dump", "--from", "x"}, "", "Operation not allowed for this index .."},
      {{"dump", "--index", "ByName", "--from", "a", "b"}, "", "has 1 key fields"},
      {{"delete", "--index", "ByName", "delta"}, "", "no record has that key"},
      {{"delete", "--index", "ByTray", "1"}, "", "has 2 key fields, 1 values given"},
      {{"add"}, "Delta\t3\tfourth\nEps\t1\tx\ty\n", "line 2: 4 values, but the database has 3 fields"},
  };
  for (const failure& f : failures) {
    tool_run r = tool(f.args, f.input);
    EXPECT_EQ(r.code, 1) << f.args[0] << " " << f.text;
    EXPECT_NE(r.err.find(f.text), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvel-db: " + f.args[0] + ": "), std::string::npos) << r.err;
  }
  // Nothing the failures did damaged the files; the add kept line 1.
  expect_sound();
  EXPECT_EQ(lines_of(tool({"dump", "--index", "ByName", "--from", "delta"}).out),
            (lines{"Delta\t3\tfourth", "Gamma\t2\tthird"}));

  // The engine's file-name rules and the usage errors.
  tool_run long_name = run_tool({"create", dir / "ninechars", "f"});
  EXPECT_EQ(long_name.code, 1);
  EXPECT_NE(long_name.err.find("Cannot make filename .."), std::string::npos) << long_name.err;
  for (const lines& bad : {lines{}, lines{"frobnicate", db}, lines{"create", db}, lines{"index-drop", db},
                           lines{"delete", db, "x"}, lines{"check", db, "extra"}})
    EXPECT_EQ(run_tool(bad).code, 2) << (bad.empty() ? "" : bad[0]);

  // A missing index file: dump by storage order still works, the rest refuse.
  std::filesystem::remove(dir / "SHELF.IDX");
  EXPECT_EQ(tool({"dump"}).code, 0);
  tool_run no_index = tool({"add"}, "Zeta\t9\t\n");
  EXPECT_EQ(no_index.code, 1);
  EXPECT_NE(no_index.err.find("Corrupted index file .."), std::string::npos) << no_index.err;
  tool_run check = tool({"check"});
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find("cannot read"), std::string::npos) << check.out;
}

TEST_F(cli, PathFormsNameTheSameFiles) {
  make();
  std::filesystem::create_directory(dir / "elsewhere");
  // Relative with ./, relative with .., absolute with another extension and case.
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"./SHELF", dir.path.string()},
      {"../shelf.xyz", dir / "elsewhere"},
      {dir / "Shelf.db", "/"},
  };
  for (const auto& [path, cwd] : forms) {
    tool_run r = run_tool({"dump", path, "--index", "ByName", "--from", "gamma"}, "", cwd);
    EXPECT_EQ(r.code, 0) << path << r.err;
    EXPECT_EQ(r.out, "Gamma\t2\tthird\n") << path;
    EXPECT_EQ(run_tool({"check", path}, "", cwd).code, 0) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path / "elsewhere" / "SHELF.DB"));
}

// The free-space list lives in the index file: a new index file must still
// describe the data file's free blocks, or their space is lost for good and
// the two files disagree.
TEST_F(cli, ReindexKeepsTheFreeSpaceList) {
  make();
  ASSERT_EQ(tool({"delete", "--index", "ByName", "alpha"}).code, 0);
  ASSERT_EQ(tool({"delete", "--index", "ByName", "gamma"}).code, 0);
  expect_sound();
  ASSERT_EQ(tool({"reindex"}).code, 0);
  expect_sound();
  // The space is used again: a record of alpha's size goes into its place.
  std::size_t size = slurp(dir / "SHELF.DB").size();
  ASSERT_EQ(tool({"add"}, "alpha\t1\tfirst\n").code, 0);
  EXPECT_EQ(slurp(dir / "SHELF.DB").size(), size);
  expect_sound();
}

// After a crash the index file may be unreadable; reindex salvages its
// directory from the leaves and rebuilds every index from the data file.
TEST_F(cli, ReindexRecoversADamagedIndexFile) {
  ASSERT_EQ(tool({"create", "name", "tray", "note"}).code, 0);
  ASSERT_EQ(tool({"index-create", "ByName", "name"}).code, 0);
  ASSERT_EQ(tool({"index-create", "ByTray", "tray", "name"}).code, 0);
  std::string input;
  for (int i = 0; i < 300; ++i)
    input += "name" + std::to_string(i * 7919 % 1000) + "\t" + std::to_string(i % 5) + "\tnote " +
             std::string(static_cast<std::size_t>(i % 40), 'x') + "\n";
  ASSERT_EQ(tool({"add"}, input).code, 0);
  expect_sound();
  std::string before = tool({"dump", "--index", "ByTray"}).out;

  // Smash the header's check word: the engine can no longer open the file.
  std::string idx = slurp(dir / "SHELF.IDX");
  idx[24] = static_cast<char>(idx[24] ^ 0x5A);
  spit(dir / "SHELF.IDX", idx);
  tool_run bad = tool({"check"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find("idx block 0: check word"), std::string::npos) << bad.out;

  tool_run re = tool({"reindex"});
  ASSERT_EQ(re.code, 0) << re.err;
  expect_sound();
  EXPECT_EQ(lines_of(tool({"indexes"}).out),
            (lines{"0\tPhysical Index", "1\tByName\tname", "2\tByTray\ttray\tname"}));
  EXPECT_EQ(tool({"dump", "--index", "ByTray"}).out, before);

  // Cut short so that no directory entry survives: reindex refuses and
  // leaves the file as it is rather than dropping every index.
  std::string whole = slurp(dir / "SHELF.IDX");
  spit(dir / "SHELF.IDX", whole.substr(0, 700));
  tool_run refused = tool({"reindex"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("nothing was changed"), std::string::npos) << refused.err;
  EXPECT_EQ(slurp(dir / "SHELF.IDX").size(), 700u);
}

}  // namespace
