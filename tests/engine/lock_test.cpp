// The catalogue lock, the write-out and the unclean-close marker, with a
// real second process: a forked child that opens a database and is then
// killed with SIGKILL (nothing of it runs after that, as after a crash),
// or holds the database while this process tries every operation on it.
//
// Invariants checked: a database open in one process is refused at once
// to every other (code 23) and left byte for byte as it was; the same
// files under another name in one process give code 3; the lock goes with
// the process that held it; after db_flush a kill loses nothing, and what
// was changed after it is rolled back; the next open tells a clean close
// from a run that died, and with what state; a torn last record left by a
// run without a journal is cut off and a new index file finds every whole
// one.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <functional>

#include "engine/db_lock.h"
#include "engine_support.h"
#include "platform/dosfs.h"

namespace {

const char* const fields[] = {"Name", "Kind", nullptr};
const char* const kind_key[] = {"Kind", nullptr};

// A child process that runs `body` (which opens what it likes), says so
// through a pipe and then waits to be killed.  The child never returns
// into the test.
struct child {
  pid_t pid = -1;
  int status = 0;

  explicit child(const std::function<bool()>& body) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      char ok = body() ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    if (read(ready[0], &answer, 1) != 1 || answer != 'y') {
      kill_now();
      pid = -1;
    }
    close(ready[0]);
  }
  ~child() { kill_now(); }
  bool running() const { return pid > 0; }
  // SIGKILL, as a crash or a power cut would end it: no exit routine runs.
  void kill_now() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
  }
};

// A database with index "K" (written out) and `n` records, left open.
db_handle* make_filled(const std::string& path, int n, int first = 0) {
  db_handle* db = db_create(path.c_str(), 0, fields);
  if (!db || index_create(db, "K", kind_key) != 1 || db_flush(db) != 1) return nullptr;
  for (int i = first; i < first + n; i++) {
    std::string name = "record number " + std::to_string(i);
    std::string kind = "kind " + std::to_string(i % 37);
    const char* v[] = {name.c_str(), kind.c_str()};
    if (rec_add(db, nullptr, v) != 1) return nullptr;
  }
  return db;
}

// Records walked through an index, -1 on failure.
int count(db_handle* db, const char* index) {
  index_handle* idx = index_find(db, index);
  if (!idx) return -1;
  int n = 0;
  for (int16_t r = cur_first(db, idx); r == 1; r = cur_next(db, idx)) n++;
  return n;
}

class LockTest : public EngineTest {};

TEST_F(LockTest, DatabaseOpenInAnotherProgramIsRefusedAtOnceAndLeftAlone) {
  const std::string held = path("HELD"), other = path("OTHER");
  db_handle* o = make_filled(other, 5);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(db_close(o), 1);
  // The child keeps HELD open, with changes still in its buffer pool.
  child c([&] { return make_filled(held, 300) != nullptr; });
  ASSERT_TRUE(c.running());
  const std::vector<uint8_t> data = file_bytes(held + ".DB"), index = file_bytes(held + ".IDX");
  ASSERT_FALSE(data.empty());

  // None of these waits for the child: a wait would hang the test.
  struct attempt {
    const char* name;
    std::function<bool()> run;  // true when the operation failed
  } attempts[] = {
      {"db_open", [&] { return db_open(held.c_str()) == nullptr; }},
      {"db_create over it", [&] { return db_create(held.c_str(), 0, fields) == nullptr; }},
      {"db_destroy", [&] { return db_destroy(held.c_str()) == -1; }},
      {"db_rename", [&] { return db_rename(held.c_str(), path("MOVED").c_str()) == -1; }},
      {"db_copy from it", [&] { return db_copy(held.c_str(), path("COPY").c_str(), nullptr, 0) == -1; }},
      {"db_copy onto it", [&] { return db_copy(other.c_str(), held.c_str(), nullptr, 0) == -1; }},
  };
  for (const attempt& a : attempts) {
    SCOPED_TRACE(a.name);
    db_error = 0;
    EXPECT_TRUE(a.run());
    EXPECT_EQ(db_error, db_err_locked);
    EXPECT_STREQ(db_error_text(db_error), "Database in use by another program ..");
  }
  EXPECT_EQ(file_bytes(held + ".DB"), data);
  EXPECT_EQ(file_bytes(held + ".IDX"), index);
  EXPECT_FALSE(file_exists(path("MOVED.DB")));
  // The index file is held too, for anything that opens it alone.
  int h = dos_open((held + ".IDX").c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_lock(h), -1);
  EXPECT_EQ(dos_error(), 33);
  dos_close(h);

  // The lock goes with the process, however it ends.
  c.kill_now();
  db_handle* db = db_open(held.c_str());
  ASSERT_NE(db, nullptr) << db_error;
  EXPECT_EQ(db_close(db), 1);
  EXPECT_EQ(db_destroy(held.c_str()), 1);
}

// A change of several steps in another program (here: it holds the
// database's lock between destroying one database and renaming another
// over its name, when neither of its files exists): nothing here can
// open, make, destroy or rename the database in that moment, and no lock
// file is left once the holder lets go.
TEST_F(LockTest, DatabaseHeldBetweenTwoStepsIsRefusedWhileItsFilesAreGone) {
  const std::string held = path("HELD"), copy = path("COPY");
  db_handle* made = make_filled(copy, 7);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(db_close(made), 1);
  child c([&] {
    // The child's own multi-step change, stopped between its steps.
    if (db_lock(held.c_str(), db_lock_mode::write) != 1) return false;
    db_handle* db = make_filled(held, 3);
    return db && db_close(db) == 1 && db_destroy(held.c_str()) == 1;
  });
  ASSERT_TRUE(c.running());
  ASSERT_FALSE(file_exists(held + ".DB"));
  ASSERT_TRUE(file_exists(held + ".LCK"));
  struct attempt {
    const char* name;
    std::function<bool()> run;  // true when the operation failed
  } attempts[] = {
      {"db_open", [&] { return db_open(held.c_str()) == nullptr; }},
      {"db_create", [&] { return db_create(held.c_str(), 0, fields) == nullptr; }},
      {"db_rename onto it", [&] { return db_rename(copy.c_str(), held.c_str()) == -1; }},
      {"db_destroy", [&] { return db_destroy(held.c_str()) == -1; }},
      {"db_lock for reading", [&] { return db_lock(held.c_str(), db_lock_mode::read) == -1; }},
  };
  for (const attempt& a : attempts) {
    SCOPED_TRACE(a.name);
    db_error = 0;
    EXPECT_TRUE(a.run());
    EXPECT_EQ(db_error, db_err_locked);
  }
  EXPECT_FALSE(file_exists(held + ".DB"));
  EXPECT_TRUE(file_exists(copy + ".DB"));

  // A lock file left by a program killed while holding it is only a file:
  // the next writer takes it and removes it when done.
  c.kill_now();
  ASSERT_TRUE(file_exists(held + ".LCK"));
  EXPECT_EQ(db_rename(copy.c_str(), held.c_str()), 1);
  EXPECT_FALSE(file_exists(held + ".LCK"));
  EXPECT_FALSE(file_exists(copy + ".LCK"));
  db_handle* db = db_open(held.c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(count(db, "K"), 7);
  EXPECT_TRUE(file_exists(held + ".LCK"));
  EXPECT_EQ(db_close(db), 1);
  EXPECT_FALSE(file_exists(held + ".LCK"));
}

// Inside one program the lock is taken again by every step of a change it
// holds, and it goes with the last take: another program can have the
// database only after that.
TEST_F(LockTest, TakesInOneProgramAreCountedAndOtherProgramsWait) {
  const std::string db_path = path("STEPS");
  {
    db_lock_scope hold(db_path.c_str(), db_lock_mode::write);
    ASSERT_TRUE(hold.held);
    EXPECT_TRUE(db_lock_held(db_path.c_str()));
    db_handle* db = make_filled(db_path, 4);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_close(db), 1);
    // Still held after the close: another program's take of the lock
    // file (an open of its own) is refused.
    int fd = ::open(dos_host_name((db_path + ".LCK").c_str()).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_SH | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(fd);
    ASSERT_EQ(db_destroy(db_path.c_str()), 1);
    db = db_create(db_path.c_str(), 0, fields);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_close(db), 1);
    EXPECT_TRUE(file_exists(db_path + ".LCK"));
  }
  EXPECT_FALSE(db_lock_held(db_path.c_str()));
  EXPECT_FALSE(file_exists(db_path + ".LCK"));
  EXPECT_EQ(db_unlock(db_path.c_str()), -1);
}

TEST_F(LockTest, SameFilesUnderAnotherNameInOneProgramAreInUse) {
  // C:\Tn\REAL and C:\Tn\ALIAS are one host directory (a symbolic link).
  ASSERT_EQ(dos_mkdir(path("REAL").c_str()), 0);
  const std::string host = dos_host_path(dir.c_str());
  ASSERT_FALSE(host.empty());
  ASSERT_EQ(symlink((host + "/REAL").c_str(), (host + "/ALIAS").c_str()), 0);
  const std::string real = path("REAL\\CAT"), alias = path("ALIAS\\CAT");
  db_handle* db = db_create(real.c_str(), 0, fields);
  ASSERT_NE(db, nullptr);

  EXPECT_EQ(db_open(alias.c_str()), nullptr);
  EXPECT_EQ(db_error, db_err_in_use);
  EXPECT_EQ(db_create(alias.c_str(), 0, fields), nullptr);
  EXPECT_EQ(db_error, db_err_in_use);
  EXPECT_EQ(db_destroy(alias.c_str()), -1);
  EXPECT_EQ(db_error, db_err_in_use);
  // The refused attempts closed their own handles; the lock of the open
  // database is still held against everyone else.
  int fd = ::open((host + "/REAL/CAT.DB").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(fd);
  EXPECT_EQ(db_close(db), 1);
  db = db_open(alias.c_str());
  EXPECT_NE(db, nullptr);
  EXPECT_EQ(db_close(db), 1);
}

TEST_F(LockTest, WritingOutChangesNothingInTheFiles) {
  // The same records, once written out after every tenth and once only at
  // the close: the files end byte for byte the same.
  for (bool flush : {false, true}) {
    db_handle* db = make_filled(path(flush ? "F" : "N"), 0);
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < 400; i++) {
      std::string name = "n" + std::to_string(i * 7919 % 400);
      const char* v[] = {name.c_str(), i % 3 ? "a" : "b"};
      ASSERT_EQ(rec_add(db, nullptr, v), 1);
      if (flush && i % 10 == 0) {
        ASSERT_EQ(db_flush(db), 1);
      }
    }
    EXPECT_EQ(db_close(db), 1);
  }
  EXPECT_EQ(file_bytes(path("F.DB")), file_bytes(path("N.DB")));
  EXPECT_EQ(file_bytes(path("F.IDX")), file_bytes(path("N.IDX")));
  EXPECT_EQ(db_flush(nullptr), -1);
  EXPECT_EQ(db_error, db_err_bad_db);
}

// How the run that had a database open ended, and what the next open
// finds.
struct ending {
  const char* name;
  std::function<bool(db_handle*)> last;  // what the child does before it dies
  int16_t left_open;                     // what the next open reports
  int records;                           // in the data file after the open
  bool index_whole;                      // the index file lists them all
};

void PrintTo(const ending& e, std::ostream* out) { *out << e.name; }

class EndingTest : public EngineTest, public ::testing::WithParamInterface<ending> {};

TEST_P(EndingTest, NextOpenTellsHowTheRunEnded) {
  const ending& e = GetParam();
  const std::string db_path = path("CAT");
  child c([&] {
    db_handle* db = make_filled(db_path, 300);
    return db && e.last(db);
  });
  ASSERT_TRUE(c.running());
  // While it is open the marker is there.
  EXPECT_EQ(file_exists(db_path + ".OPN"), e.left_open != 0);
  c.kill_now();

  db_handle* db = db_open(db_path.c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_was_left_open(db), e.left_open);
  EXPECT_FALSE(file_exists(db_path + ".JNL"));  // rolled back and gone
  EXPECT_EQ(count(db, db_physical_index), e.records);
  if (e.index_whole) {
    EXPECT_EQ(count(db, "K"), e.records);
    // Two directory entries and a key of index K per record.
    tree_report on_device = check_index_file(db_path + ".IDX");
    EXPECT_EQ(on_device.error, "");
    EXPECT_EQ(on_device.entries.size(), 2u + static_cast<size_t>(e.records));
  }
  EXPECT_EQ(db_close(db), 1);

  // A database found with unsaved changes the journal could not undo
  // stays so until its index file is made again; then every record is
  // found through the index.
  db = db_open(db_path.c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_was_left_open(db), e.left_open == 2 ? 2 : 0);
  ASSERT_EQ(index_new_file(db, 0, 1), 1);
  ASSERT_EQ(index_create(db, "K", kind_key), 1);
  EXPECT_EQ(count(db, "K"), e.records);
  EXPECT_EQ(db_close(db), 1);
  EXPECT_FALSE(file_exists(db_path + ".OPN"));
  db = db_open(db_path.c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_was_left_open(db), 0);
  EXPECT_EQ(db_close(db), 1);
  EXPECT_EQ(check_index_file(db_path + ".IDX").error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EndingTest,
    ::testing::Values(
        ending{"Closed", [](db_handle* db) { return db_close(db) == 1; }, 0, 300, true},
        // Killed with 300 records added since the write-out that made the
        // index: the journal takes them all back.
        ending{"KilledWithChanges", [](db_handle*) { return true; }, 1, 0, true},
        ending{"KilledAfterWriteOut", [](db_handle* db) { return db_flush(db) == 1; }, 1, 300, true},
        ending{"KilledAfterWriteOutAndReading",
               [](db_handle* db) {
                 return db_flush(db) == 1 && count(db, "K") == 300 && count(db, db_physical_index) == 300;
               },
               1, 300, true},
        ending{"KilledChangingAfterWriteOut",
               [](db_handle* db) {
                 const char* v[] = {"one more", "kind 1"};
                 index_handle* k = index_find(db, "K");
                 return db_flush(db) == 1 && rec_add(db, nullptr, v) == 1 && cur_first(db, k) == 1 &&
                        rec_delete(db, k) == 1 && cur_first(db, k) == 1 && rec_update(db, k, v) == 1;
               },
               1, 300, true},
        // A new index file made in place cannot be undone: the next open
        // says so, and the data file is as at the last write-out.
        ending{"KilledMakingANewIndexFile",
               [](db_handle* db) {
                 const char* v[] = {"one more", "kind 1"};
                 return db_flush(db) == 1 && rec_add(db, nullptr, v) == 1 && index_new_file(db, 0, 1) == 1;
               },
               2, 301, false}),
    [](const ::testing::TestParamInfo<ending>& i) { return std::string(i.param.name); });

TEST_F(LockTest, TornLastRecordOfARunWithoutJournalIsCutOff) {
  // What a run that kept no journal (an older program, or a directory
  // where none could be made) leaves when it dies writing a record: the
  // marker says "edit", and the data file ends in a torn slot.
  const std::string db_path = path("TORN");
  db_handle* db = make_filled(db_path, 50);
  ASSERT_NE(db, nullptr);
  const char* last[] = {"the last whole record", "kind 2"};
  ASSERT_EQ(rec_add(db, nullptr, last), 1);
  ASSERT_EQ(db_close(db), 1);
  std::vector<uint8_t> bytes = file_bytes(db_path + ".DB");
  const size_t whole_size = bytes.size();
  const uint8_t torn[] = {40, 0, 'h', 'a', 'l', 'f', ' ', 'o', 'f', ' ', 'i', 't'};
  bytes.insert(bytes.end(), torn, torn + sizeof torn);
  write_bytes(db_path + ".DB", bytes);
  write_bytes(db_path + ".OPN", {'e', 'd', 'i', 't', '\r', '\n'});

  db = db_open(db_path.c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_was_left_open(db), 2);
  EXPECT_EQ(file_bytes(db_path + ".DB").size(), whole_size);
  ASSERT_EQ(index_new_file(db, 0, 1), 1);
  ASSERT_EQ(index_create(db, "K", kind_key), 1);
  EXPECT_EQ(count(db, "K"), 51);
  // Records added afterwards follow the last whole one, where every walk
  // finds them.
  const char* v[] = {"added after", "kind 3"};
  ASSERT_EQ(rec_add(db, nullptr, v), 1);
  EXPECT_EQ(count(db, db_physical_index), 52);
  EXPECT_EQ(db_close(db), 1);
  EXPECT_EQ(check_index_file(db_path + ".IDX").error, "");
}

}  // namespace
