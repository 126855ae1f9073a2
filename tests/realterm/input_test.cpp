// Keyboard input through a real terminal into the running program: the
// different byte sequences terminals send for the same key, bursts of keys
// that arrive in one read, and garbage (random bytes, sequences nobody
// knows) that must neither crash the program nor put anything on screen.
// The main menu is the probe: its bar shows which keys arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/tmux_pane.h"

namespace realterm {
namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct menu_pane {
  pane p{"xterm"};
  main_menu menu;
  std::string error;

  bool up() {
    if (!p.start()) return false;
    return p.wait_screen([&](const screen& s) {
      menu = find_main_menu(s);
      return menu.found() && menu.bar(s) == 0;
    });
  }
  bool bar_is(int item, double seconds = 5) {
    return p.wait_screen([&](const screen& s) { return menu.bar(s) == item; }, seconds);
  }
  // Proves that everything sent so far was read: a Down and an Up must
  // move the bar away from `item` and back.
  bool settled(int item) {
    p.keys(item == main_menu_items - 1 ? "Up" : "Down");
    const bool away = bar_is(item == main_menu_items - 1 ? item - 1 : item + 1);
    p.keys(item == main_menu_items - 1 ? "Down" : "Up");
    return away && bar_is(item);
  }
};

TEST(KeysOnTerminal, EveryEncodingOfAKeyArrivesAsItsKey) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  menu_pane m;
  ASSERT_TRUE(m.up()) << m.p.capture().text();

  // Home and End in the forms of xterm, rxvt, the Linux console and
  // application mode; arrows in both cursor-key modes and with modifiers.
  struct moving {
    const char* bytes;
    int from;  // a tmux key that puts the bar where the test starts
    int to;
  };
  const moving moves[] = {
      {"\x1b[H", 7, 0},  {"\x1bOH", 7, 0},  {"\x1b[1~", 7, 0}, {"\x1b[7~", 7, 0},
      {"\x1b[F", 0, 7},  {"\x1bOF", 0, 7},  {"\x1b[4~", 0, 7}, {"\x1b[8~", 0, 7},
      {"\x1b[B", 0, 1},  {"\x1bOB", 0, 1},  {"\x1b[1;5B", 0, 1}, {"\x1b[A", 0, 7},
      {"\x1bOA", 0, 7},  {"\x1b[1;2A", 0, 7},
  };
  for (const moving& k : moves) {
    m.p.keys(k.from == 0 ? "Home" : "End");
    ASSERT_TRUE(m.bar_is(k.from));
    m.p.bytes(k.bytes);
    EXPECT_TRUE(m.bar_is(k.to)) << "sequence ESC" << (k.bytes + 1) << " from " << k.from << "\n"
                                << m.p.capture().text();
  }

  // Keys the menu ignores: F1 in its four forms, F12, Alt-H and Alt-Q (a
  // decoder that split them would start the shell or quit), Esc alone.
  m.p.keys("Home");
  m.p.keys("Down");
  ASSERT_TRUE(m.bar_is(1));
  const std::string before = m.p.capture().without_clock();
  for (const char* bytes : {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[1;5P", "\x1b[24~", "\x1bh", "\x1bH",
                            "\x1bq", "\x1b"}) {
    m.p.bytes(bytes);
    pause_ms(80);  // longer than the escape timeout: the next key is a key of its own
  }
  EXPECT_TRUE(m.settled(1)) << m.p.capture().text();
  EXPECT_EQ(m.p.capture().without_clock(), before);
  EXPECT_FALSE(m.p.has_exited());

  // Bursts: thirteen Downs in one write, as tmux key names and as bytes;
  // none is lost or merged.
  m.p.keys("Home");
  ASSERT_TRUE(m.bar_is(0));
  m.p.keys("Down Down Down Down Down Down Down Down Down Down Down Down Down");
  EXPECT_TRUE(m.bar_is(13 % 8)) << m.p.capture().text();
  std::string downs;
  for (int i = 0; i < 13; ++i) downs += "\x1b[B";
  m.p.bytes(downs);
  EXPECT_TRUE(m.bar_is((13 + 13) % 8)) << m.p.capture().text();

  m.p.keys("q");
  EXPECT_EQ(m.p.wait_exit(), 0);
}

TEST(KeysOnTerminal, GarbageNeverCrashesNorPrints) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  menu_pane m;
  ASSERT_TRUE(m.up()) << m.p.capture().text();
  const std::string before = m.p.capture().without_clock();

  // Sequences no key sends (or that only terminals send back: mouse,
  // focus, reports, strings), an overlong parameter list, a CSI cut short
  // by another escape, and bytes that are no UTF-8.
  std::string burst;
  for (const char* seq : {"\x1b[99~", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16z", "\x1b[<0;10;10M",
                          "\x1b[<0;10;10m", "\x1b[M !!", "\x1b[I", "\x1b[O", "\x1b[12;40R",
                          "\x1b[?1;2c", "\x1b]11;rgb:0000/0000/0000\x1b\\", "\x1bP1$r0m\x1b\\",
                          "\x1bOZ", "\x1bO5Z", "\x1b[[Z", "\x1b[\x1b[99~", "\x1b\x1b\x1b",
                          "\xc3", "\xe2\x94", "\xff\xfe", "\xf0\x9f\x98\x80", "\xe6\x97\xa5"})
    burst += seq;
  burst += "\x1b[";
  burst += std::string(600, '9');
  burst += "~";
  // Random bytes, from a fixed seed, without the ones that mean something
  // to the main menu (Esc starts a sequence, Enter chooses, hot letters).
  std::mt19937 random(20240611);
  const std::string meaningful = "\x1b\r\nctildshqCTILDSHQ";
  for (int i = 0; i < 2000; ++i) {
    char byte;
    do byte = static_cast<char>(random() & 0xFF);
    while (meaningful.find(byte) != std::string::npos || byte == 0);
    burst += byte;
  }
  m.p.bytes(burst);
  pause_ms(200);

  EXPECT_FALSE(m.p.has_exited()) << m.p.capture().text();
  EXPECT_TRUE(m.settled(0)) << m.p.capture().text();
  EXPECT_EQ(m.p.capture().without_clock(), before) << m.p.capture().text();

  // The decoder is not left half-way through a sequence: keys still work.
  m.p.keys("End");
  EXPECT_TRUE(m.bar_is(7));
  m.p.keys("q");
  EXPECT_EQ(m.p.wait_exit(), 0) << m.p.capture().text();
  EXPECT_NE(m.p.capture().text().find("Please remember to backup your data files ..."), std::string::npos);
}

}  // namespace
}  // namespace realterm
