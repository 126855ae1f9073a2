// The engine frame: initialisation, handle validation, the open-database
// check on normalised names, file-name limits, opening without an index
// file, and index lookup by name.
#include "engine_support.h"
#include "platform/dosfs.h"

namespace {

// Null-terminated, as the engine expects its name lists. Every database here is created with it,
// and MissingIndexFileOpensWithPhysicalIndexOnly also passes it as a key list, so "ByName" there
// is keyed on both fields.
const char* const fields[] = {"Name", "Kind", nullptr};

class FrameTest : public EngineTest {};

// The fixture has already initialised the engine, so the first db_init must fail. The last one
// succeeds with zeros for both arguments and leaves the engine running for TearDown to shut down.
TEST_F(FrameTest, InitTwiceAndAgainAfterShutdown) {
  EXPECT_EQ(db_init(22, 512), -1);
  EXPECT_EQ(db_error, db_err_already_init);
  EXPECT_EQ(db_shutdown(), 1);
  EXPECT_EQ(db_init(0, 0), 1);
}

TEST_F(FrameTest, HandlesAreValidatedByMembership) {
  db_handle* a = db_create(path("A").c_str(), 0, fields);
  db_handle* b = db_create(path("B").c_str(), 0, fields);
  ASSERT_TRUE(a && b);
  // A genuine index handle, but of the other database: cur_first must refuse the pair even though
  // each handle is valid by itself.
  index_handle* of_b = index_find(b, "Physical Index");
  EXPECT_EQ(cur_first(a, of_b), -1);
  EXPECT_EQ(db_error, db_err_bad_index);
  EXPECT_EQ(db_close(a), 1);
  // The pointer is stale after the close, so the engine has to recognise that it no longer stands
  // for an open database.
  EXPECT_EQ(db_field_count(a), -1);
  EXPECT_EQ(db_error, db_err_bad_db);
  int not_a_handle = 0;
  EXPECT_EQ(db_field_names(reinterpret_cast<db_handle*>(&not_a_handle)), nullptr);
  EXPECT_EQ(db_error, db_err_bad_db);
  EXPECT_EQ(db_close(b), 1);
}

TEST_F(FrameTest, SameDatabaseUnderAnotherNameIsInUse) {
  // The spellings without a directory, "Cat" and "C:cat.idx" among them, resolve to the open
  // database only from inside its directory.
  dos_chdir(dir.c_str());
  std::string sub = dir.substr(2);  // "\Tn"
  db_handle* db = db_create(path("Cat").c_str(), 0, fields);
  ASSERT_NE(db, nullptr);
  // With dir "C:\T5", sub is "\T5" and the last spelling becomes "\T5\..\T5\CAT". Letter case,
  // slash direction, dot steps and even a foreign extension such as .XYZ must all lead to the same
  // database.
  const std::string spellings[] = {
      path("CAT"), path("cat"), "c:" + sub + "\\cat.db", "C:" + sub + "/Cat",
      "Cat", "CAT.XYZ", "C:cat.idx", sub + "\\.\\CAT", sub + "\\..\\" + sub.substr(1) + "\\CAT",
  };
  for (const std::string& s : spellings) {
    SCOPED_TRACE(s);
    EXPECT_EQ(db_open(s.c_str()), nullptr);
    EXPECT_EQ(db_error, db_err_in_use);
  }
  EXPECT_EQ(db_destroy("cat"), -1);
  EXPECT_EQ(db_error, db_err_in_use);
  EXPECT_EQ(db_close(db), 1);
  // The current directory belongs to the process and outlasts the test, so it goes back to the
  // root.
  dos_chdir("\\");
}

TEST_F(FrameTest, FileNameLimits) {
  // One backslash, 62 letters and one backslash make 64. The rejected case with 63 letters makes
  // 65, so the limit counts both backslashes but not the drive.
  const std::string dir64 = "\\" + std::string(62, 'D') + "\\";  // 64 characters
  struct {
    std::string path;
    bool ok;
  } cases[] = {
      {path("EIGHTCHR"), true},
      {path("NINECHARS"), false},
      {path("NAME.ABC"), true},
      {path("NAME.ABCD"), false},
      {"C:" + dir64 + "X", true},
      {"C:\\" + std::string(63, 'D') + "\\X", false},
      {"CC:\\X", false},
      {"C:\\..\\X", false},
      {path(""), false},
      {path("A*"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared so that a code left by the previous case cannot satisfy the check below.
    db_error = 0;
    db_handle* db = db_open(c.path.c_str());
    EXPECT_EQ(db, nullptr);
    // A good name fails only because the file is not there.
    EXPECT_EQ(db_error, c.ok ? db_err_not_found : db_err_filename);
  }
  // A relative directory within 64 characters, made absolute from a deep
  // current directory, may pass 64 as long as the whole name fits 78.
  std::string deep = dir;
  // Made one level at a time, since each directory needs its parent to exist.
  for (const char* d : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD"}) {
    deep += std::string("\\") + d;
    ASSERT_EQ(dos_mkdir(deep.c_str()), 0);
  }
  ASSERT_EQ(dos_chdir(deep.c_str()), 0);
  db_error = 0;
  // Directory \Tn\AAAAAAAA\...\GGGGGGGG\: 67 or 68 characters.
  EXPECT_EQ(db_open("EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\X"), nullptr);
  // The E, F and G directories were never made, so a name that passes the length checks ends as
  // not found.
  EXPECT_EQ(db_error, db_err_not_found);
  // The extra "HHHHHH\" brings the directory to 74 or 75 characters, and the eight-letter name
  // takes the whole to at least 82.
  EXPECT_EQ(db_open("EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHH\\XXXXXXXX"), nullptr);  // over 78
  EXPECT_EQ(db_error, db_err_filename);
  dos_chdir("\\");
}

TEST_F(FrameTest, MissingIndexFileOpensWithPhysicalIndexOnly) {
  db_handle* db = db_create(path("NOIDX").c_str(), 0, fields);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(index_create(db, "ByName", fields), 1);
  const char* v[] = {"x", "y"};
  ASSERT_EQ(rec_add(db, nullptr, v), 1);
  ASSERT_EQ(db_close(db), 1);
  ASSERT_EQ(dos_delete(path("NOIDX.IDX").c_str()), 0);
  db = db_open(path("noidx").c_str());
  ASSERT_NE(db, nullptr);
  // The open succeeds and still sets db_error, so a non-null handle alone does not mean that the
  // indexes are there.
  EXPECT_EQ(db_error, db_err_bad_index_file);
  index_handle* phys = index_find(db, "physical index");
  ASSERT_NE(phys, nullptr);
  EXPECT_EQ(cur_first(db, phys), 1);
  EXPECT_EQ(index_find(db, "ByName"), nullptr);
  // With the index file gone, a failed lookup reports that cause; with a good index file the same
  // miss gives db_err_unknown_index.
  EXPECT_EQ(db_error, db_err_bad_index_file);
  EXPECT_EQ(db_close(db), 1);
}

TEST_F(FrameTest, IndexFindIgnoresCaseAndNamesAreListedNewestFirst) {
  db_handle* db = db_create(path("F").c_str(), 0, fields);
  ASSERT_NE(db, nullptr);
  const char* k[] = {"name", nullptr};
  ASSERT_EQ(index_create(db, "Idex1", k), 1);
  ASSERT_EQ(index_create(db, "Idex2", k), 1);
  EXPECT_NE(index_find(db, "idex1"), nullptr);
  EXPECT_EQ(index_find(db, "Idex9"), nullptr);
  EXPECT_EQ(db_error, db_err_unknown_index);
  const char* const* names = db_index_names(db);
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "Idex2");
  EXPECT_STREQ(names[1], "Idex1");
  EXPECT_STREQ(names[2], "Physical Index");
  EXPECT_EQ(names[3], nullptr);
  EXPECT_EQ(db_field_count(db), 2);
  EXPECT_STREQ(db_field_names(db)[1], "Kind");
  EXPECT_EQ(db_close(db), 1);
  // After reopening the directory gives the same indexes.
  db = db_open(path("F").c_str());
  ASSERT_NE(db, nullptr);
  // The failed lookup of "Idex9" had set an error code; after a clean open none of it remains.
  EXPECT_EQ(db_error, 0);
  EXPECT_NE(index_find(db, "IDEX2"), nullptr);
  EXPECT_EQ(db_close(db), 1);
}

TEST_F(FrameTest, ErrorTexts) {
  EXPECT_STREQ(db_error_text(0), "Unknown Error.. ");
  EXPECT_STREQ(db_error_text(10), "File not found ..");
  EXPECT_STREQ(db_error_text(22), "Already initialized ..");
  EXPECT_STREQ(db_error_text(23), "Database in use by another program ..");
  EXPECT_STREQ(db_error_text(24), "Cannot read the database files ..");
  EXPECT_STREQ(db_error_text(25), "Database is read-only ..");
  // 25 is the last code with a text of its own; numbers past either end share one fallback, while
  // 0 has a separate text.
  EXPECT_STREQ(db_error_text(26), "Unknown internal error ..");
  EXPECT_STREQ(db_error_text(-1), "Unknown internal error ..");
}

TEST_F(FrameTest, ShutdownWritesBackOpenDatabases) {
  db_handle* db = db_create(path("S").c_str(), 0, fields);
  ASSERT_NE(db, nullptr);
  const char* k[] = {"Kind", nullptr};
  ASSERT_EQ(index_create(db, "K", k), 1);
  for (int i = 0; i < 200; i++) {
    std::string n = "n" + std::to_string(i);
    // Every record has the same Kind, so index K must keep 200 entries with equal field values
    // apart.
    const char* v[] = {n.c_str(), "kind"};
    ASSERT_EQ(rec_add(db, nullptr, v), 1);
  }
  // No db_close comes first: the shutdown itself must write the changed blocks out, and db must
  // not be used afterwards. The checker then reads the file without the engine's index code.
  EXPECT_EQ(db_shutdown(), 1);
  tree_report rep = check_index_file(path("S.IDX"));
  EXPECT_EQ(rep.error, "");
  EXPECT_EQ(rep.entries.size(), 2u + 200u);  // two directory entries
  // Started again so that TearDown finds an engine to shut down.
  EXPECT_EQ(db_init(22, 512), 1);
}

}  // namespace
