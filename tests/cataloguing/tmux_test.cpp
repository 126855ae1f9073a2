// Cataloguing in a real terminal: the korvel binary runs under tmux, keys
// are sent as a user types them and the screen is read back with
// capture-pane.  The second test kills the process with SIGKILL in the
// middle of a long detail pass over a host directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cataloguing/fixture.h"
#include "support/tmux_session.h"

namespace {

// The korvel binary of this build with the arguments, as a command line.
std::string korvel_command(const std::string& arguments) {
  return shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel") + " " + arguments;
}

// Fills in the form with F1 after the last field, takes the default
// filter (or types one), answers the diskette prompt, accepts, no label,
// adds, in detail without comments.
void catalogue_in_detail(const tmux_session& t, const std::string& filter) {
  for (const char* value : {"4", "9", "Terminal", "Cat", "Sub", "Typed in tmux"}) {
    t.type(value);
    t.send(std::string(value) == "Typed in tmux" ? "F1" : "Enter");
  }
  ASSERT_TRUE(t.wait_for("Enter FILTER")) << t.screen();
  if (!filter.empty()) {
    t.send("DC");
    t.type(filter);
  }
  t.send("Enter");
  if (filter.empty()) {
    ASSERT_TRUE(t.wait_for("Insert DISKETTE")) << t.screen();
    t.send("Enter");
  }
  ASSERT_TRUE(t.wait_for("Is this acceptable?")) << t.screen();
  t.type("y");
  ASSERT_TRUE(t.wait_for("<L>abel Alignment test")) << t.screen();
  t.type("n");
  ASSERT_TRUE(t.wait_for("ADD this to DATABASE?")) << t.screen();
  t.type("y");
  ASSERT_TRUE(t.wait_for("<S>UMMARY or <D>ETAIL")) << t.screen();
  t.type("d");
  ASSERT_TRUE(t.wait_for("COMMENTS with each file?")) << t.screen();
  t.type("n");
}

void enter_add_mode_creating(const tmux_session& t) {
  ASSERT_TRUE(t.wait_for("Catalog a Diskette")) << t.screen();
  t.send("Enter");
  ASSERT_TRUE(t.wait_for("File not found ..")) << t.screen();
  t.send("Space");
  ASSERT_TRUE(t.wait_for("Do you wish to create? <Y/N>")) << t.screen();
  t.type("y");
  ASSERT_TRUE(t.wait_for("Diskette Cataloging Information")) << t.screen();
}

TEST(Terminal, CataloguesAnImageInDetail) {
  temp_dir dir;
  std::string image = make_image(dir, "disk.img", "TERMDISK",
                                 {{"ALPHA.TXT", 11}, {"BETA.TXT", 22}, {"SUB/", 0}});
  tmux_session t(dir.path, korvel_command("--drive A:=" + shell_quote(image)));
  enter_add_mode_creating(t);
  catalogue_in_detail(t, "");
  ASSERT_TRUE(t.wait_for("Cataloging of this diskette COMPLETE")) << t.screen();
  EXPECT_NE(t.screen().find("133% Completed"), std::string::npos) << t.screen();
  t.send("Space");
  ASSERT_TRUE(t.wait_for("5 records in database")) << t.screen();
  t.send("Escape");
  ASSERT_TRUE(t.wait_for("QUIT To DOS")) << t.screen();
  t.type("q");
  ASSERT_TRUE(t.wait_for("Please remember to backup your data files")) << t.screen();

  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0][f_filename], "TERMDISK");
  EXPECT_EQ(records[1][f_filename], "ALPHA.TXT");
  EXPECT_EQ(records[2][f_filename], "BETA.TXT");
  EXPECT_EQ(records[3][f_filename], "SUB");
  EXPECT_EQ(records[4][f_disktitle], "Terminal");
  EXPECT_EQ(records[4][f_comment1], "Typed in tmux");
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

// The README's run command, as a new user types it: it builds Korvel (in a
// build directory of the test's own here), starts it with the demo diskette
// in A:, and the demo diskette is catalogued in detail with the default
// filter.
TEST(Terminal, ReadmeRunCommandCataloguesTheDemoDiskette) {
  std::string readme = read_file(std::string(KORVEL_SOURCE_DIR) + "/README.md");
  ASSERT_NE(readme.find("\n    bash tools/run.sh "), std::string::npos)
      << "the README's first command is no longer the one tested here";
  temp_dir dir;
  tmux_session t(dir.path, "env KORVEL_BUILD_DIR=" + shell_quote(dir.file("build")) + " bash " +
                               shell_quote(std::string(KORVEL_SOURCE_DIR) + "/tools/run.sh"));
  // Building takes a while on a small machine.
  ASSERT_TRUE(t.wait_for("Catalog a Diskette", 540)) << t.screen();
  enter_add_mode_creating(t);
  catalogue_in_detail(t, "");
  ASSERT_TRUE(t.wait_for("Cataloging of this diskette COMPLETE")) << t.screen();
  t.send("Space");
  t.send("Escape");
  ASSERT_TRUE(t.wait_for("QUIT To DOS")) << t.screen();
  t.type("q");
  ASSERT_TRUE(t.wait_for("Please remember to backup your data files")) << t.screen();

  // The label, the four entries of the demo diskette's root, then the disk
  // record.
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0][f_filename], "KORVELDEMO");
  EXPECT_EQ(records[1][f_filename], "HELLO.BAT");
  EXPECT_EQ(records[2][f_filename], "README.TXT");
  EXPECT_EQ(records[3][f_filename], "TRAYS.LST");
  EXPECT_EQ(records[4][f_filename], "UTILS");
  EXPECT_EQ(records[5][f_volumeid], "KORVELDEMO");
  EXPECT_EQ(records[5][f_rec_type], "D");
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

TEST(Crash, KilledMidPassInATerminal) {
  temp_dir dir;
  // A host directory of many files as drive D:, so the pass takes a while:
  // long enough, even in a build without sanitizers, to outlast the
  // terminal's answer to the last key of the form, after which the kill
  // waits only for the data file to grow.
  std::string host = dir.file("HOST");
  std::filesystem::create_directory(host);
  for (int i = 0; i < 30000; ++i) std::ofstream(host + "/F" + std::to_string(i) + ".TXT") << i;
  tmux_session t(dir.path, korvel_command("--drive D:=" + shell_quote(host)));
  enter_add_mode_creating(t);
  // Asked for before the pass starts, so that nothing stands between
  // seeing the records and the kill.
  pid_t pid = t.pane_pid();
  ASSERT_GT(pid, 0);
  catalogue_in_detail(t, "D:\\*.*");
  // Killed once some records are in the data file, well before the end
  // (the pass has 30,000 files to store; 20,000 bytes are a hundredth of
  // them).
  std::string data = dir.file("KORVEL.DB");
  auto data_size = [&]() -> std::uintmax_t {
    std::error_code none_yet;
    const std::uintmax_t size = std::filesystem::file_size(data, none_yet);
    return none_yet ? 0 : size;
  };
  while (data_size() < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // Until the process is gone (reaped by tmux, or a zombie), it may still
  // hold the catalogue's lock.
  auto gone = [&] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    return !(stat >> pid_text >> name >> state) || state == "Z";
  };
  while (!gone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The diskette in hand was not written out: the journal takes all of it
  // back, and the catalogue is whole without a new index file, as it was
  // before the diskette.
  ASSERT_TRUE(std::filesystem::exists(dir.file("KORVEL.JNL")));
  tool_result second = korvel_db(dir, "check @");
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(dump(dir).size(), 0u);
}

}  // namespace
