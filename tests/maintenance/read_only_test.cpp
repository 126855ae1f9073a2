// Catalogues the user may read but not write (another user's files, a CD),
// tried as an unprivileged user (uid and gid 65534, through setpriv for the
// tools and setresuid in the program's child): reading works, every change
// is refused in one line before anything is asked, nothing is written in
// the directory, a catalogue that cannot be read says the host's reason,
// and a reader and a writer keep each other out.  Root ignores file modes,
// so the tests need to start as root to become the other user; otherwise
// they are skipped.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "maintenance/fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

std::string tool_path() { return shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db"); }

// korvel-db COMMAND on dir's catalogue, then OPTIONS, as the other user.
tool_result nobody_db(const temp_dir& dir, const std::string& command, const std::string& input = "",
                      const std::string& options = "") {
  const std::string in = dir.path + ".in";
  write_file(in, input);
  tool_result r = run_shell("setpriv --reuid=65534 --regid=65534 --clear-groups " + tool_path() + " " +
                            command + " " + shell_quote(dir.file("KORVEL")) + " " + options + " <" +
                            shell_quote(in));
  fs::remove(in);
  return r;
}

// The program's child becomes the other user before the program starts.
void become_nobody() {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
      ::setresuid(nobody, nobody, nobody) != 0)
    ::_exit(99);
}

// A catalogue of root's in a directory the other user may enter and read.
struct root_catalogue {
  temp_dir dir;
  root_catalogue() {
    make_catalogue(dir, {disk_record("1", "2", "Echo"), file_record("1", "2", "A.TXT"),
                         disk_record("2", "2", "Delta", 'S')});
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // The program's settings, so that its start finds them rather than
    // trying to write them.
    korvel_options o;
    o.dir = dir.path;
    o.keys = "q";
    run_korvel(o);
  }
};

bool can_become_nobody() { return ::geteuid() == 0; }

std::string record_line(const std::string& disk) {
  return catalogue_line(disk_record(disk, "2", "Added")) + "\n";
}

}  // namespace

TEST(ReadOnly, ReadingWorksAndChangesAreRefusedInOneLine) {
  if (!can_become_nobody()) GTEST_SKIP() << "needs root to become another user";
  root_catalogue c;
  const std::vector<std::string> files = files_in(c.dir);
  const std::string bytes = catalogue_bytes(c.dir);

  tool_result dumped = nobody_db(c.dir, "dump");
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_TRUE(contains(dumped.out, "Echo"));
  EXPECT_EQ(dumped.err, "");
  tool_result checked = nobody_db(c.dir, "check");
  EXPECT_EQ(checked.status, 0) << checked.err;
  tool_result exported = nobody_db(c.dir, "export", "", "--format csv");
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(contains(exported.out, "Delta"));
  tool_result added = nobody_db(c.dir, "add", record_line("3"));
  EXPECT_NE(added.status, 0);
  EXPECT_TRUE(contains(added.err, "Database is read-only .. (engine error 25). Reason: Permission denied"))
      << added.err;

  // The program: ADD mode is refused before the form, E and D in Thumb
  // thru, and the utilities, each in one line.
  korvel_options o;
  o.dir = c.dir.path;
  o.keys = "<Enter><snap=add> td1<Enter>2<Enter><snap=shown>e<snap=edit> d<snap=delete> <Esc>rd"
           "c<snap=utility> rq";
  o.in_child = become_nobody;
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  const std::string said = "The catalogue is read-only: nothing can be changed .. Press any key";
  EXPECT_TRUE(contains(r.snap("add").text, said)) << r.snap("add").text;
  EXPECT_TRUE(contains(r.snap("shown").text, "Echo")) << r.snap("shown").text;
  EXPECT_TRUE(contains(r.snap("edit").text, said)) << r.snap("edit").text;
  EXPECT_TRUE(contains(r.snap("delete").text, said)) << r.snap("delete").text;
  EXPECT_TRUE(contains(r.snap("utility").text, said)) << r.snap("utility").text;

  EXPECT_EQ(files_in(c.dir), files);
  EXPECT_EQ(catalogue_bytes(c.dir), bytes);
}

// Reports and labels print from a read-only catalogue (to a printer file
// the other user may write) and leave it as it was.
TEST(ReadOnly, ReportsAndLabelsPrintAndChangeNothing) {
  if (!can_become_nobody()) GTEST_SKIP() << "needs root to become another user";
  root_catalogue c;
  const std::vector<std::string> files = files_in(c.dir);
  const std::string bytes = catalogue_bytes(c.dir);
  temp_dir out_dir;
  fs::permissions(out_dir.path, fs::perms::all);
  struct Case {
    const char* keys;
    const char* printed;
  } cases[] = {{"IF<Enter><Enter>", "A.TXT"}, {"LD<Enter><Enter>", "Echo"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    const std::string out = out_dir.file("out.prn");
    fs::remove(out);
    korvel_options o;
    o.dir = c.dir.path;
    o.args = {"--printer", out};
    // The keys after the job are given once the program waits again (the
    // job's Esc checks would take type-ahead).
    const std::vector<std::string> pieces = {k.keys, "RQ"};
    o.keys = pieces.front();
    const std::function<void()> later = later_pieces(pieces);
    o.in_child = [later] {
      become_nobody();
      later();
    };
    korvel_run r = run_korvel(o);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_TRUE(contains(read_file(out), k.printed)) << visible_bytes(read_file(out));
  }
  EXPECT_EQ(files_in(c.dir), files);
  EXPECT_EQ(catalogue_bytes(c.dir), bytes);
}

// One file the other user may write and one not: the catalogue is read
// only as a whole, and neither file changes.
TEST(ReadOnly, OneFileWritableAndTheOtherNotChangesNothing) {
  if (!can_become_nobody()) GTEST_SKIP() << "needs root to become another user";
  root_catalogue c;
  fs::path data = c.dir.file("KORVEL.DB");
  ASSERT_EQ(::chown(data.c_str(), nobody, nobody), 0);
  const std::string bytes = catalogue_bytes(c.dir);
  tool_result added = nobody_db(c.dir, "add", record_line("3"));
  EXPECT_NE(added.status, 0);
  EXPECT_TRUE(contains(added.err, "read-only")) << added.err;
  EXPECT_EQ(nobody_db(c.dir, "dump").status, 0);
  EXPECT_EQ(catalogue_bytes(c.dir), bytes);
}

// A catalogue that cannot be read at all says why, from the host.
TEST(ReadOnly, UnreadableCatalogueSaysPermissionDenied) {
  if (!can_become_nobody()) GTEST_SKIP() << "needs root to become another user";
  root_catalogue c;
  fs::permissions(c.dir.file("KORVEL.DB"), fs::perms::owner_read | fs::perms::owner_write);
  tool_result dumped = nobody_db(c.dir, "dump");
  EXPECT_NE(dumped.status, 0);
  EXPECT_TRUE(contains(dumped.err, "Cannot read the database files .. (engine error 24). Reason: Permission denied"))
      << dumped.err;
  EXPECT_FALSE(contains(dumped.err, "File not found"));

  korvel_options o;
  o.dir = c.dir.path;
  o.keys = "td<snap=error> rq";
  o.in_child = become_nobody;
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("error").text, "Cannot read the database files ..")) << r.snap("error").text;
  EXPECT_TRUE(contains(r.snap("error").text, "Reason: Permission denied")) << r.snap("error").text;
  EXPECT_FALSE(contains(r.snap("error").text, "does not exist"));
}

namespace {

// A run of the program that stops with the catalogue open (after `keys`)
// while `meanwhile` runs in a helper process forked beforehand; the
// program goes on (with `rest`) once the helper is done.  The two meet
// through files of a scratch directory: the program's child says "ready"
// and waits for "done".  What `meanwhile` returns comes back as the
// result (a process, not a thread: the program's child is forked from
// this process, and a fork while another thread holds a lock could hang).
std::string while_open(const temp_dir& dir, bool as_nobody, const std::string& keys,
                       const std::string& rest, const std::function<std::string()>& meanwhile) {
  temp_dir meet;
  fs::permissions(meet.path, fs::perms::all);
  const std::string ready = meet.file("ready"), done = meet.file("done"), result = meet.file("result");
  pid_t helper = ::fork();
  if (helper == 0) {
    while (!fs::exists(ready)) ::usleep(1000);
    write_file(result, meanwhile());
    write_file(done, "");
    ::_exit(0);
  }
  korvel_options o;
  o.dir = dir.path;
  o.keys = keys;
  auto pieces = later_pieces({keys, rest}, [ready, done](std::size_t) {
    write_file(ready, "");
    while (!fs::exists(done)) ::usleep(1000);
  });
  o.in_child = [as_nobody, pieces]() {
    if (as_nobody) become_nobody();
    pieces();
  };
  korvel_run r = run_korvel(o);
  if (!fs::exists(ready)) write_file(ready, "");
  int status = 0;
  ::waitpid(helper, &status, 0);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  return read_file(result);
}

std::string outcome(const char* name, const tool_result& r) {
  return std::string(name) + "=" + std::to_string(r.status) +
         (contains(r.err, "Database in use by another program") ? " in use" : "") + "\n";
}

}  // namespace

// While the other user reads the catalogue (Thumb thru), root cannot
// change it, and another reader may read it too (also through a lock file
// the readers cannot write); while root has it open
// to add a diskette, the other user cannot read it.
TEST(ReadOnly, AReaderAndAWriterKeepEachOtherOut) {
  if (!can_become_nobody()) GTEST_SKIP() << "needs root to become another user";
  root_catalogue c;
  const std::string bytes = catalogue_bytes(c.dir);
  // A lock file left by a killed run of root's, which the other user may
  // only read: the readers share it all the same.
  write_file(c.dir.file("KORVEL.LCK"), "");
  std::string seen = while_open(c.dir, true, "td1<Enter>2<Enter>", "<Esc>rq", [&]() {
    return outcome("add", korvel_db(c.dir, "add @", "KORVEL", record_line("3"))) +
           outcome("dump", nobody_db(c.dir, "dump"));
  });
  EXPECT_EQ(seen, "add=3 in use\ndump=0\n");
  EXPECT_EQ(catalogue_bytes(c.dir), bytes);

  seen = while_open(c.dir, false, "<Enter>", "<Esc><Esc>q",
                    [&]() { return outcome("dump", nobody_db(c.dir, "dump")); });
  EXPECT_EQ(seen, "dump=3 in use\n");
}
