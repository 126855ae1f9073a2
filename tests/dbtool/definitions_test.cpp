// add and import on a database whose definitions do not read back sound:
// the small byte-built database of fixture.h with one damage each that the
// engine opens without a word (two indexes of one number, an index of the
// Physical Index's number, the Physical Index under another number, a
// field name twice in the data file's header).  Each is refused before a
// record goes in, naming the damage, with both files unchanged; the sound
// database takes the same records.
#include <gtest/gtest.h>

#include "dbtool/dbtool_support.h"
#include "dbtool/fixture.h"

namespace {

struct variant {
  const char* what;
  std::string db, idx;
  const char* problem;
};

// The fixture with its first leaf (the index directory, then the first
// record keys) given other directory entries.
std::string with_directory(const fixture& f, const std::vector<kv>& directory) {
  std::vector<kv> left = directory;
  left.push_back(f.entries[2]);
  std::string idx = f.idx;
  idx.replace(2 * B, B, node_block(true, 0, 0, 3, left, {}));
  return idx;
}

TEST(Definitions, AddAndImportRefuseADatabaseWhoseDefinitionsAreNotSound) {
  const fixture f;
  const kv index_n = f.entries[0], physical = f.entries[1];
  const kv index_m{std::string("\0M\0name\0", 8), 1};
  std::vector<variant> cases = {
      {"two indexes of one number", f.db, with_directory(f, {index_m, index_n, physical}),
       "idx: index \"N\" has number 1, which index \"M\" has too"},
      {"an index numbered 0", f.db, with_directory(f, {{index_n.key, 0}, physical}),
       "idx: index \"N\" has number 0, which is the Physical Index's"},
      {"the Physical Index numbered 5", f.db, with_directory(f, {index_n, {physical.key, 5}}),
       "idx: index \"Physical Index\" has number 5; the Physical Index is number 0"},
      {"a field name twice", std::string("\x0a\x00\x02\x00name\0NAME\0", 14) + f.db.substr(9), f.idx,
       "db header: the field name NAME is there twice"},
  };
  for (const variant& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    spit(dir / "SHELF.DB", c.db);
    spit(dir / "SHELF.IDX", c.idx);
    for (const auto& [args, input] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"add", dir / "shelf"}, "x\n"}, {{"import", dir / "shelf", "--format", "csv"}, "name\r\nx\r\n"}}) {
      tool_run r = run_tool(args, input);
      EXPECT_EQ(r.code, 1) << args[0] << ": " << r.err;
      EXPECT_NE(r.err.find("korvel-db: " + args[0] + ": the database's definitions do not read back sound (" +
                           c.problem + "); nothing was added"),
                std::string::npos)
          << r.err;
      EXPECT_TRUE(slurp(dir / "SHELF.DB") == c.db) << args[0] << " changed the data file";
      EXPECT_TRUE(slurp(dir / "SHELF.IDX") == c.idx) << args[0] << " changed the index file";
    }
  }
  // The sound database takes them.
  scratch_dir dir;
  spit(dir / "SHELF.DB", f.db);
  spit(dir / "SHELF.IDX", f.idx);
  EXPECT_EQ(run_tool({"add", dir / "shelf"}, "x\n").code, 0);
  EXPECT_EQ(run_tool({"import", dir / "shelf", "--format", "csv"}, "name\r\ny\r\n").code, 0);
  tool_run check = run_tool({"check", dir / "shelf"});
  EXPECT_EQ(check.code, 0) << check.out;
}

}  // namespace
