// The terminal backend on a real terminal: tmux runs this test program
// again as a child (the DISABLED_ tests below, chosen by --gtest_filter and
// KORVEL_TERM_CHILD), which opens the pane's terminal, paints a known
// pattern and reads keys.  The parent reads the pane back with
// capture-pane -e and checks glyphs, colours, keys, resizing, the signals
// and that the terminal is given back afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// ---- the child: runs inside the tmux pane -------------------------------

std::string child_file(const char* suffix) {
  const char* dir = std::getenv("KORVEL_TERM_DIR");
  return std::string(dir ? dir : "/tmp") + "/" + suffix;
}

void put(int column, int row, uint8_t ch, uint8_t attr) {
  uint8_t* cell = video_memory() + 2 * (row * video_columns() + column);
  cell[0] = ch;
  cell[1] = attr;
}

// Row 0: the 16 foregrounds on black; row 1: the 16 backgrounds under
// white; row 2: a line of glyphs; the bottom-right cell '#'.
const char glyph_codes[] = "\x01\x02\x03\x10\x7F\x80\xB0\xB1\xB2\xC9\xCD\xBB\xCE\xDB\xE0\xFE";

void paint_pattern() {
  for (int i = 0; i < 16; ++i) {
    put(i, 0, uint8_t('A' + i), uint8_t(i));
    put(i, 1, uint8_t('a' + i), uint8_t(0x0F | (i << 4)));
    put(i, 2, uint8_t(glyph_codes[i]), 0x07);
  }
  put(79, 24, '#', 0x4E);
  put(0, 3, 'R', 0x70);
  put(1, 3, 'B', 0x0F);
}

TEST(TerminalChild, DISABLED_PatternAndKeys) {
  if (!std::getenv("KORVEL_TERM_CHILD")) GTEST_SKIP();
  const int opened = video_open();
  { std::ofstream(child_file("ready")) << getpid() << " " << video_monochrome() << " " << opened << "\n"; }
  ASSERT_EQ(opened, 0);
  paint_pattern();
  video_cursor_visible(false);
  video_flush();
  const char* mode = std::getenv("KORVEL_TERM_MODE");
  const bool crash = mode && std::string(mode) == "crash";
  std::ofstream keys(child_file("keys"));
  for (;;) {
    const uint16_t word = kbd_read();
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X ", word);
    keys << buf << std::flush;
    if (word == 0x1071 && crash) std::abort();
    if (word == 0x1F73) {  // s: give the terminal to a "child program" until told to resume
      video_suspend();
      { std::ofstream(child_file("suspended")) << "1\n"; }
      while (access(child_file("resume").c_str(), F_OK) != 0) usleep(20000);
      video_resume();
    }
    if (word == 0x1071) break;  // q
  }
  video_close();
}

// ---- the parent ------------------------------------------------------------

bool have_tmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct tmux_session {
  std::string socket;
  std::string dir;

  explicit tmux_session(const std::string& term, const std::string& mode = "keys",
                        const std::string& size = "-x 100 -y 30") {
    char tmpl[] = "/tmp/korvel-term-XXXXXX";
    dir = mkdtemp(tmpl);
    // A server of its own for every session: a new session on the socket of
    // one just killed could reach the server while it is still going away.
    static int counter = 0;
    socket = "korvel-term-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    const std::string self = read_link("/proc/self/exe");
    const std::string child =
        "env KORVEL_TERM_CHILD=1 KORVEL_TERM_MODE=" + mode + " KORVEL_TERM_DIR=" + dir +
        " TERM=" + term + " " + self +
        " --gtest_also_run_disabled_tests --gtest_filter=TerminalChild.DISABLED_PatternAndKeys"
        " >" + dir + "/child.log 2>&1; echo $? >" + dir + "/exit; stty -a >" + dir +
        "/stty; sleep 60";
    tmux("new-session -d " + size + " -s k '" + child + "'");
  }
  ~tmux_session() {
    const std::string socket_path = output("display -p '#{socket_path}'");
    tmux("kill-server");
    if (socket_path.size() > 1) unlink(socket_path.substr(0, socket_path.size() - 1).c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  static std::string read_link(const char* path) {
    char buf[4096];
    const ssize_t n = readlink(path, buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? std::size_t(n) : 0);
  }
  int tmux(const std::string& args) {
    return std::system(("tmux -L " + socket + " -f /dev/null " + args + " >/dev/null 2>&1").c_str());
  }
  std::string output(const std::string& args) {
    const std::string path = dir + "/out";
    std::system(("tmux -L " + socket + " -f /dev/null " + args + " >" + path + " 2>/dev/null").c_str());
    return read_file(path);
  }
  bool wait_for(const std::string& name, int seconds = 20) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (!read_file(dir + "/" + name).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  template <class Pred>
  bool wait_until(Pred pred, int seconds = 10) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
  }
  template <class Pred>
  bool wait_screen(Pred pred, int seconds = 10) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (pred(output("capture-pane -p -e -t k"))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

// A captured pane as cells: the character (UTF-8) and the SGR colours in
// force (-1 the default colour; 0-15 the ANSI colour numbers with 8-15 the
// bright ones) and reverse video.
struct pane_cell {
  std::string ch;
  int fg = -1, bg = -1;
  bool reverse = false, bold = false;
};

std::vector<std::vector<pane_cell>> parse_capture(const std::string& text) {
  std::vector<std::vector<pane_cell>> rows(1);
  pane_cell pen;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = text[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("ABCDEFGHJKmsu", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> params;
        std::stringstream ps(text.substr(i + 2, end - i - 2));
        std::string item;
        while (std::getline(ps, item, ';')) params.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
        if (params.empty()) params.push_back(0);
        for (int p : params) {
          if (p == 0) pen = pane_cell{};
          else if (p == 1) pen.bold = true;
          else if (p == 7) pen.reverse = true;
          else if (p >= 30 && p <= 37) pen.fg = p - 30;
          else if (p >= 90 && p <= 97) pen.fg = p - 90 + 8;
          else if (p == 39) pen.fg = -1;
          else if (p >= 40 && p <= 47) pen.bg = p - 40;
          else if (p >= 100 && p <= 107) pen.bg = p - 100 + 8;
          else if (p == 49) pen.bg = -1;
        }
      }
      i = end + 1;
    } else {
      std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      pane_cell cell = pen;
      cell.ch = text.substr(i, len);
      rows.back().push_back(cell);
      i += len;
    }
  }
  return rows;
}

// The grid as the terminal shows it: a pane larger than the grid (the
// sessions here are 100 x 30) shows it in its middle, inside a border.
constexpr int pane_columns = 100, pane_rows = 30;
constexpr int grid_left = (pane_columns - 80) / 2, grid_top = (pane_rows - 25) / 2;

std::vector<std::vector<pane_cell>> grid_of(const std::vector<std::vector<pane_cell>>& pane) {
  std::vector<std::vector<pane_cell>> grid;
  for (int r = grid_top; r < grid_top + 25 && r < static_cast<int>(pane.size()); ++r) {
    const auto& line = pane[static_cast<std::size_t>(r)];
    std::vector<pane_cell> row;
    for (int c = grid_left; c < grid_left + 80 && c < static_cast<int>(line.size()); ++c)
      row.push_back(line[static_cast<std::size_t>(c)]);
    grid.push_back(row);
  }
  return grid;
}

int ansi_of_dos(int dos) { return (dos & 8) | (dos & 2) | ((dos & 1) << 2) | ((dos & 4) >> 2); }

// The terminal's own modes are back: main screen, cursor shown, cooked.
void expect_restored(tmux_session& s) {
  EXPECT_EQ(s.output("display -p -t k '#{alternate_on} #{cursor_flag} #{wrap_flag}'"), "0 1 1\n");
  const std::string stty = read_file(s.dir + "/stty");
  for (const char* mode : {"-icanon", "-echo ", "-isig", "-opost", "-icrnl"})
    EXPECT_EQ(stty.find(mode), std::string::npos) << mode << " in " << stty;
}

TEST(Tmux, PatternKeysResizeAndRestore) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  tmux_session s("xterm-256color");
  ASSERT_TRUE(s.wait_for("ready")) << read_file(s.dir + "/child.log");
  std::vector<std::vector<pane_cell>> cells, pane;
  ASSERT_TRUE(s.wait_screen([&](const std::string& text) {
    pane = parse_capture(text);
    cells = grid_of(pane);
    return cells.size() >= 25 && cells[24].size() >= 80 && cells[24][79].ch == "#";
  })) << s.output("capture-pane -p -e -t k");
  // The border round the grid, in the terminal's own colours.
  EXPECT_EQ(pane[grid_top - 1][grid_left - 1].ch, "┌");
  EXPECT_EQ(pane[grid_top - 1][grid_left + 80].ch, "┐");
  EXPECT_EQ(pane[grid_top + 25][grid_left - 1].ch, "└");
  EXPECT_EQ(pane[grid_top + 12][grid_left + 80].ch, "│");
  EXPECT_EQ(pane[grid_top - 1][grid_left].fg, -1);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(cells[0][i].ch, std::string(1, char('A' + i)));
    // black (DOS 0) may come back as the default colour
    const int fg = cells[0][i].fg;
    EXPECT_TRUE(fg == ansi_of_dos(i) || (i == 0 && fg == -1)) << "fg " << i << " got " << fg;
    EXPECT_TRUE(cells[0][i].bg == 0 || cells[0][i].bg == -1) << "bg of fg " << i;
    EXPECT_EQ(cells[1][i].fg, 15) << "fg of bg " << i;
    const int bg = cells[1][i].bg;
    EXPECT_TRUE(bg == ansi_of_dos(i) || (i == 0 && bg == -1)) << "bg " << i << " got " << bg;
  }
  std::string glyphs;
  for (int i = 0; i < 16; ++i) glyphs += cells[2][i].ch;
  EXPECT_EQ(glyphs, "☺☻♥►⌂Ç░▒▓╔═╗╬█α■");
  EXPECT_EQ(cells[24][79].fg, ansi_of_dos(14));
  EXPECT_EQ(cells[24][79].bg, ansi_of_dos(4));
  EXPECT_EQ(cells[0][0].ch, "A");  // writing the bottom-right cell did not scroll
  EXPECT_EQ(s.output("display -p -t k '#{alternate_on} #{cursor_flag}'"), "1 0\n");

  // Too small: a notice; large enough again: the grid, repainted.
  s.tmux("resize-window -t k -x 60 -y 20");
  // The whole notice is shown, wrapped, though it is wider than the pane.
  EXPECT_TRUE(s.wait_screen([](const std::string& t) {
    return t.find("too small") != std::string::npos && t.find("60 x 20).") != std::string::npos;
  }));
  s.tmux("resize-window -t k -x 100 -y 30");
  EXPECT_TRUE(s.wait_screen([](const std::string& t) {
    return t.find("too small") == std::string::npos && t.find("☺☻♥") != std::string::npos;
  }));

  // Suspended around a child program: the terminal's own modes; resumed:
  // the grid is painted again.
  s.tmux("send-keys -t k s");
  ASSERT_TRUE(s.wait_for("suspended"));
  EXPECT_EQ(s.output("display -p -t k '#{alternate_on} #{cursor_flag}'"), "0 1\n");
  { std::ofstream(s.dir + "/resume") << "1\n"; }
  EXPECT_TRUE(s.wait_screen([](const std::string& t) { return t.find("☺☻♥") != std::string::npos; }));
  EXPECT_EQ(s.output("display -p -t k '#{alternate_on}'"), "1\n");

  // Keys through the real terminal, then q to end.  Each key is sent once
  // the child has read the one before (it writes every key word to the keys
  // file at once): a lone Esc is told from an Alt key by the time until the
  // next byte, so the é must not reach the terminal while the child has not
  // yet read the Esc, however slow the machine.
  const std::string expected = "1F73 3B00 4800 4F00 2E03 1E61 4900 8600 011B 0082 1071 ";
  std::size_t read_so_far = 5;  // the "s" above
  for (const char* key : {"F1", "Up", "End", "C-c", "a", "PPage", "F12", "Escape", "-l é", "q"}) {
    s.tmux(std::string("send-keys -t k ") + key);
    read_so_far += 5;
    EXPECT_TRUE(s.wait_until([&] { return read_file(s.dir + "/keys").size() >= read_so_far; }))
        << "after " << key << ": " << read_file(s.dir + "/keys");
  }
  ASSERT_TRUE(s.wait_for("stty"));
  EXPECT_EQ(read_file(s.dir + "/keys"), expected);
  EXPECT_EQ(read_file(s.dir + "/exit"), "0\n") << read_file(s.dir + "/child.log");
  expect_restored(s);
}

TEST(Tmux, SignalsGiveTheTerminalBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  {
    // SIGINT only rings the bell; SIGTERM ends the program with 128 + 15.
    tmux_session s("screen");
    ASSERT_TRUE(s.wait_for("ready")) << read_file(s.dir + "/child.log");
    const int pid = std::atoi(read_file(s.dir + "/ready").c_str());
    ASSERT_GT(pid, 0);
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(read_file(s.dir + "/exit").empty());
    kill(pid, SIGTERM);
    ASSERT_TRUE(s.wait_for("stty"));
    EXPECT_EQ(read_file(s.dir + "/exit"), "143\n");
    expect_restored(s);
  }
  {
    // SIGQUIT from outside ends the program the same way, with 128 + 3.
    tmux_session s("screen");
    ASSERT_TRUE(s.wait_for("ready")) << read_file(s.dir + "/child.log");
    const int pid = std::atoi(read_file(s.dir + "/ready").c_str());
    ASSERT_GT(pid, 0);
    kill(pid, SIGQUIT);
    ASSERT_TRUE(s.wait_for("stty"));
    EXPECT_EQ(read_file(s.dir + "/exit"), "131\n");
    expect_restored(s);
  }
  {
    // A crash (abort) gives the terminal back before the process dies.
    tmux_session s("tmux-256color", "crash");
    ASSERT_TRUE(s.wait_for("ready")) << read_file(s.dir + "/child.log");
    s.tmux("send-keys -t k q");
    ASSERT_TRUE(s.wait_for("stty"));
    EXPECT_EQ(read_file(s.dir + "/exit"), "134\n");
    expect_restored(s);
  }
}

TEST(Tmux, NoTerminalOrOneTooSmallCannotOpen) {
  // Without a controlling terminal there is no /dev/tty.
  EXPECT_EXIT(
      {
        headless_disable();
        setsid();
        std::exit(video_open() == -1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  tmux_session s("xterm", "keys", "-x 79 -y 25");
  ASSERT_TRUE(s.wait_for("ready")) << read_file(s.dir + "/child.log");
  EXPECT_NE(read_file(s.dir + "/ready").find(" -1"), std::string::npos);
  ASSERT_TRUE(s.wait_for("stty"));
  expect_restored(s);
}

TEST(Tmux, TerminalWithoutColourIsMonochrome) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  tmux_session s("vt100");
  ASSERT_TRUE(s.wait_for("ready")) << read_file(s.dir + "/child.log");
  EXPECT_NE(read_file(s.dir + "/ready").find(" 1 0"), std::string::npos);  // monochrome, opened
  std::vector<std::vector<pane_cell>> cells;
  ASSERT_TRUE(s.wait_screen([&](const std::string& text) {
    cells = grid_of(parse_capture(text));
    return cells.size() >= 25 && cells[24].size() >= 80 && cells[24][79].ch == "#";
  }));
  for (const auto& row : cells)
    for (const auto& cell : row) EXPECT_TRUE(cell.fg == -1 && cell.bg == -1) << cell.ch;
  EXPECT_TRUE(cells[3][0].reverse);                       // black on light grey
  EXPECT_TRUE(cells[3][1].bold && !cells[3][1].reverse);  // bright white on black
  EXPECT_EQ(cells[0][0].ch, " ");                         // black on black: nothing shows
  s.tmux("send-keys -t k q");
  ASSERT_TRUE(s.wait_for("stty"));
  expect_restored(s);
}

}  // namespace
