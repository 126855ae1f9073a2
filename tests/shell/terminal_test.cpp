// The real korvel binary in a real terminal (tmux): the main menu appears,
// q quits, the reminder is printed on the terminal after it was given back,
// and the exit code is 0.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "shell_test.h"

namespace {

std::string capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

bool wait_for(const std::function<bool()>& done, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

TEST(ShellTerminal, main_menu_and_quit_in_tmux) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  const std::string binary = KORVEL_BINARY_DIR "/korvel";
  ASSERT_EQ(::access(binary.c_str(), X_OK), 0) << binary;
  temp_dir dir;
  const std::string tmux = "tmux -L korvel-shell-" + std::to_string(::getpid()) + " -f /dev/null";
  const std::string rc_file = dir.file("rc");
  const std::string inner = "cd '" + dir.path + "' && '" + binary + "'; echo $? > '" + rc_file +
                            "'; sleep 60";
  ASSERT_EQ(std::system((tmux + " new-session -d -x 80 -y 25 \"" + inner + "\"").c_str()), 0);
  auto pane = [&] { return capture(tmux + " capture-pane -p -t 0"); };

  bool menu = wait_for([&] { return contains(pane(), "┤ Korvel Main ├"); }, 20);
  std::string seen = pane();
  if (menu) {
    EXPECT_TRUE(contains(seen, "Selected printer is Epson Compatible")) << seen;
    // Ctrl-C is a key in raw mode: the menu ignores it, the program goes on.
    std::system((tmux + " send-keys -t 0 C-c").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(contains(pane(), "┤ Korvel Main ├"));
    std::system((tmux + " send-keys -t 0 q").c_str());
    EXPECT_TRUE(wait_for([&] { return !read_file(rc_file).empty(); }, 20));
    std::string after = pane();
    EXPECT_EQ(read_file(rc_file), "0\n");
    EXPECT_TRUE(contains(after, "Please remember to backup your data files ...")) << after;
    EXPECT_FALSE(contains(after, "Korvel Main")) << after;  // the alternate screen is gone
    EXPECT_EQ(read_file(dir.file("korvl.ini")), "C: 0");
  }
  std::system((tmux + " kill-server >/dev/null 2>&1").c_str());
  ASSERT_TRUE(menu) << seen;
}

}  // namespace
