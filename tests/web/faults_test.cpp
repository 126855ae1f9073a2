// The web catalogue's folder: a folder that holds files of someone else is
// refused, a later export replaces its own files only (what the user put
// there stays, stale pages go), a run that was killed (for real, and as a
// left-over staging folder) is recovered by the next one, and a full disk
// or a read-only folder end the export with the host's reason while the
// site that was there stays whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/catalogue_tool.h"
#include "support/run_korvel.h"
#include "support/small_disk.h"
#include "support/words.h"
#include "web_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string marker_state(const std::string& site) {
  std::string m = read_file(site + "/.korvel-export");
  std::size_t a = m.find('\n'), b = m.find('\n', a + 1);
  return a == std::string::npos ? "" : m.substr(a + 1, b - a - 1);
}

bool staging_left(const std::string& site) {
  for (const auto& e : fs::directory_iterator(site))
    if (contains(e.path().filename().string(), ".korvel-new")) return true;
  return false;
}

TEST(WebFolder, OwnFilesOnly) {
  web_catalogue small;
  ASSERT_EQ(catalogue_tool(small.dir.path, "create-catalogue @").status, 0);
  ASSERT_TRUE(catalogue_add(small.dir.path, {disk_record("1", "1", "One", "S"), disk_record("2", "1", "Two", "S")}));
  const std::string site = small.site();

  // A folder with files of its own is refused and left alone.
  fs::create_directories(site);
  write_file(site + "/notes.txt", "mine");
  catalogue_tool_result refused = small.export_site("");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "is not empty and holds no earlier export")) << refused.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(site), fs::directory_iterator()), 1);
  fs::remove(site + "/notes.txt");

  // The bigger catalogue first, then the small one over it: stale pages
  // go, the user's own files stay.
  web_catalogue big;
  ASSERT_NO_FATAL_FAILURE(big.make());
  ASSERT_EQ(big.export_site("", site).status, 0);
  EXPECT_TRUE(fs::exists(site + "/d/4-2.html"));
  write_file(site + "/CNAME", "club.example");
  write_file(site + "/d/mine.html", "mine");
  ASSERT_EQ(small.export_site("").status, 0);
  EXPECT_EQ(marker_state(site), "complete");
  EXPECT_FALSE(fs::exists(site + "/d/4.html"));
  EXPECT_FALSE(fs::exists(site + "/d/4-2.html"));
  EXPECT_FALSE(fs::exists(site + "/l/4.png"));
  EXPECT_FALSE(fs::exists(site + "/t/3.html"));
  EXPECT_TRUE(fs::exists(site + "/d/2.html"));
  EXPECT_EQ(read_file(site + "/CNAME"), "club.example");
  EXPECT_EQ(read_file(site + "/d/mine.html"), "mine");

  // A file of the user where the new site has one of its own: refused,
  // nothing of the site changed.
  write_file(site + "/d/4.html", "mine too");
  const std::string before = read_file(site + "/index.html");
  catalogue_tool_result clash = big.export_site("", site);
  EXPECT_EQ(clash.status, 1);
  EXPECT_TRUE(contains(clash.err, "d/4.html was not written by korvel-db export")) << clash.err;
  EXPECT_EQ(read_file(site + "/d/4.html"), "mine too");
  EXPECT_EQ(read_file(site + "/index.html"), before);
  EXPECT_EQ(marker_state(site), "complete");
  EXPECT_FALSE(staging_left(site));
}

// A run killed while it wrote leaves its staging folder and a marker that
// names it; the next export takes both away and writes the site.
TEST(WebFolder, RunKilledWhileWriting) {
  web_catalogue c;
  ASSERT_EQ(catalogue_tool(c.dir.path, "create-catalogue @").status, 0);
  ASSERT_TRUE(catalogue_add(c.dir.path, {disk_record("1", "1", "One", "S")}));
  ASSERT_EQ(c.export_site("").status, 0);
  const std::string site = c.site();
  const std::string marker = read_file(site + "/.korvel-export");
  fs::create_directories(site + "/.korvel-new-AbC123/d");
  write_file(site + "/.korvel-new-AbC123/d/1.html", "half");
  std::string killed = marker;
  killed.replace(killed.find("complete"), 8, "building .korvel-new-AbC123");
  write_file(site + "/.korvel-export", killed);
  ASSERT_EQ(c.export_site("").status, 0);
  EXPECT_FALSE(staging_left(site));
  EXPECT_EQ(read_file(site + "/.korvel-export"), marker);
}

// The same with a real kill: the export is killed (SIGKILL) once its
// staging folder holds a diskette page, a point the test sees in the
// folder.  The old site is whole, and the next export writes the new one.
TEST(WebFolder, KilledExportLeavesTheOldSite) {
  web_catalogue small, big;
  ASSERT_EQ(catalogue_tool(small.dir.path, "create-catalogue @").status, 0);
  ASSERT_TRUE(catalogue_add(small.dir.path, {disk_record("1", "1", "One", "S")}));
  const std::string site = small.site();
  ASSERT_EQ(small.export_site("").status, 0);
  const std::string index = read_file(site + "/index.html");
  ASSERT_NO_FATAL_FAILURE(big.make());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    exec_words({std::string(KORVEL_BINARY_DIR) + "/korvel-db", "--quiet", "export", big.dir.file("KORVEL"),
                "--format", "html", site});
  }
  bool seen = false;
  int status = 0;
  while (!seen && waitpid(pid, &status, WNOHANG) == 0) {
    for (const auto& e : fs::directory_iterator(site))
      if (contains(e.path().filename().string(), ".korvel-new") && fs::exists(e.path() / "d" / "1.html")) seen = true;
    if (!seen) usleep(200);
  }
  if (seen) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (!seen || !WIFSIGNALED(status)) GTEST_SKIP() << "the export ended before the test saw it at work";
  EXPECT_EQ(read_file(site + "/index.html"), index);
  EXPECT_TRUE(contains(marker_state(site), "building .korvel-new-")) << marker_state(site);
  EXPECT_FALSE(fs::exists(site + "/d/4.html"));
  ASSERT_EQ(big.export_site("", site).status, 0);
  EXPECT_EQ(marker_state(site), "complete");
  EXPECT_FALSE(staging_left(site));
  EXPECT_TRUE(fs::exists(site + "/d/4-2.html"));
}

TEST(WebFolder, FullDiskAndReadOnlyFolder) {
  small_disk disk(400 * 1024);
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string site = disk.dir.file("site");
  web_catalogue empty;
  ASSERT_EQ(catalogue_tool(empty.dir.path, "create-catalogue @").status, 0);
  ASSERT_EQ(empty.export_site("", site).status, 0);
  const std::string index = read_file(site + "/index.html");

  // The big catalogue does not fit: the old site stays as it was.
  web_catalogue big;
  ASSERT_NO_FATAL_FAILURE(big.make());
  catalogue_tool_result full = big.export_site("", site);
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(contains(full.err, "No space left on device")) << full.err;
  EXPECT_TRUE(contains(full.err, "is left as it was")) << full.err;
  EXPECT_EQ(read_file(site + "/index.html"), index);
  EXPECT_EQ(marker_state(site), "complete");
  EXPECT_FALSE(staging_left(site));
  EXPECT_FALSE(fs::exists(site + "/d/1.html"));

  ASSERT_TRUE(disk.make_read_only());
  catalogue_tool_result read_only = empty.export_site("", site);
  EXPECT_EQ(read_only.status, 1);
  EXPECT_TRUE(contains(read_only.err, "Read-only file system")) << read_only.err;
  EXPECT_EQ(read_file(site + "/index.html"), index);
}

}  // namespace
