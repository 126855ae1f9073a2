// The tmux pane that the real-terminal tests run korvel in, and the parser
// that turns `capture-pane -e` output back into cells.  See tmux_pane.h.
#include "support/tmux_pane.h"

#include <algorithm>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace realterm {

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The predicate runs before the clock is looked at, so it gets at least one try even with seconds
// at 0, and one more after the last sleep. The deadline isn't enforced inside pred: a slow tmux
// command in it can make the wait longer than asked.
template <class Pred>
bool poll(Pred pred, double seconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    pause_ms(50);
  }
}

// One SGR parameter list applied to the pen.
void apply_sgr(const std::string& params, cell& pen) {
  std::vector<int> p;
  std::stringstream in(params);
  std::string item;
  while (std::getline(in, item, ';')) p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
  // An empty list, as in ESC[m, means a reset, the same as a single 0.
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      pen = cell{};
    } else if (v == 1) {
      pen.bold = true;
    } else if (v == 22) {
      pen.bold = false;
    } else if (v == 7) {
      pen.reverse = true;
    } else if (v == 27) {
      pen.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      // Bright colours follow the eight normal ones: 94 becomes 12.
      pen.fg = v - 90 + 8;
    } else if (v == 39) {
      pen.fg = -1;
    } else if (v >= 40 && v <= 47) {
      pen.bg = v - 40;
    } else if (v >= 100 && v <= 107) {
      pen.bg = v - 100 + 8;
    } else if (v == 49) {
      pen.bg = -1;
    } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
      // 38;5;n and 48;5;n: the first 16 of the 256 are the ANSI colours;
      // 38;2;r;g;b is skipped (the program never sends it).
      if (p[i + 1] == 5 && i + 2 < p.size()) {
        // Palette entries from 16 up are moved past 100, so 196 is stored as 296 and can't be
        // mistaken for an ANSI colour 0-15.
        const int n = p[i + 2];
        (v == 38 ? pen.fg : pen.bg) = n < 16 ? n : 100 + n;
        // Steps over the 5 and the colour number, which would otherwise be read as SGR codes of
        // their own (a colour 7 would switch on reverse).
        i += 2;
      } else if (p[i + 1] == 2) {
        i += 4;
      }
    }
  }
}

// Tells apart the panes of one process; the process id in the socket name tells apart the
// processes.
std::atomic<int> pane_counter{0};

}  // namespace

// Bits 8 and 2 stay, bits 1 and 4 change places: 1 gives 4, 12 gives 9, and 10 stays 10.
int ansi_of_dos(int dos) { return (dos & 8) | (dos & 2) | ((dos & 1) << 2) | ((dos & 4) >> 2); }

screen parse_capture(const std::string& text) {
  screen s;
  s.rows.emplace_back();
  // The pen lives across newlines: a colour set on one row holds on the next until another
  // sequence changes it.
  cell pen;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      s.rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      // Looks for the final byte (0x40 to 0x7E) that ends the sequence. Only 'm' changes the pen;
      // the rest are dropped, and one cut off by the end of the text ends the parse.
      std::size_t end = i + 2;
      while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) ++end;
      if (end >= text.size()) break;
      if (text[end] == 'm') apply_sgr(text.substr(i + 2, end - i - 2), pen);
      i = end + 1;
    } else if (c == 0x1B) {
      i += 2;  // other escapes (charset selection): not cells
    } else {
      // The UTF-8 lead byte gives the length, so a box-drawing character starting with 0xE2 takes
      // three bytes but makes one cell.
      const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      cell one = pen;
      one.ch = text.substr(i, len);
      s.rows.back().push_back(one);
      i += len;
    }
  }
  while (!s.rows.empty() && s.rows.back().empty()) s.rows.pop_back();
  return s;
}

std::string screen::row_text(int row) const {
  std::string out;
  if (row < 0 || row >= static_cast<int>(rows.size())) return out;
  for (const cell& one : rows[row]) out += one.ch;
  return out;
}

std::string screen::text() const {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) out += row_text(static_cast<int>(r)) + "\n";
  return out;
}

const cell& screen::at(int column, int row) const {
  // Static because a reference is returned; it must outlive the call.
  static const cell blank{" "};
  if (row < 0 || row >= static_cast<int>(rows.size())) return blank;
  if (column < 0 || column >= static_cast<int>(rows[row].size())) return blank;
  return rows[row][column];
}

int screen::find(int row, const std::string& wanted) const {
  if (row < 0 || row >= static_cast<int>(rows.size())) return -1;
  const auto& cells = rows[row];
  // Joins cells from each start until they hold as many bytes as wanted, then compares. The result
  // is therefore a cell column, where searching row_text() would give a byte offset that drifts
  // after any multi-byte character.
  for (std::size_t start = 0; start < cells.size(); ++start) {
    std::string here;
    for (std::size_t k = start; k < cells.size() && here.size() < wanted.size(); ++k) here += cells[k].ch;
    if (here == wanted) return static_cast<int>(start);
  }
  return -1;
}

std::string screen::without_clock() const {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const cell& one = rows[r][c];
      // Only the characters of the clock are masked with "?"; its colours are still written out
      // and compared.
      const bool clock = r == 22 && c >= 36 && c <= 43;
      out += clock ? "?" : one.ch;
      out += "{" + std::to_string(one.fg) + "," + std::to_string(one.bg) + (one.bold ? "b" : "") +
             (one.reverse ? "r" : "") + "}";
    }
    out += "\n";
  }
  return out;
}

pane::pane(const std::string& term, int columns, int rows, const std::string& env) {
  c_dir = dir.file("c");
  std::system(("mkdir -p " + shell_quote(c_dir)).c_str());
  socket = "korvel-rt-" + std::to_string(::getpid()) + "-" + std::to_string(++pane_counter);
  const std::string korvel = std::string(KORVEL_BINARY_DIR) + "/korvel";
  // The exit code goes to exit.tmp and is renamed last, so once "exit" exists it is complete and
  // stty.after is already written. The final sleep keeps the pane open for captures after korvel
  // ends. env is put in unquoted, so it may hold several assignments.
  const std::string inner =
      "stty -a >" + shell_quote(dir.file("stty.before")) + "; touch " + shell_quote(dir.file("ready")) +
      "; while [ ! -e " + shell_quote(dir.file("go")) + " ]; do sleep 0.02; done; cd " + shell_quote(c_dir) +
      " && env TERM=" + shell_quote(term) + " " + env + " " + shell_quote(korvel) + "; echo EXIT=$? >" +
      shell_quote(dir.file("exit.tmp")) + "; stty -a >" + shell_quote(dir.file("stty.after")) + "; mv " +
      shell_quote(dir.file("exit.tmp")) + " " + shell_quote(dir.file("exit")) + "; exec sleep 600";
  // Quoted twice: the shell that runs the tmux command strips one layer, the shell tmux starts in
  // the window strips the other.
  tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
       shell_quote("sh -c " + shell_quote(inner)));
  // Asked for while the server is up, since the destructor needs the path after the server is
  // gone.
  socket_path = tmux("display -p '#{socket_path}'");
  while (!socket_path.empty() && socket_path.back() == '\n') socket_path.pop_back();
}

// The server goes, and so does its socket, which tmux leaves behind.
pane::~pane() {
  tmux("kill-server");
  // Must follow kill-server, which reaches the server through this socket.
  if (!socket_path.empty()) ::unlink(socket_path.c_str());
}

// The arguments go through a shell, so callers quote what needs it. The empty configuration file
// keeps a user's own tmux settings out of the tests.
std::string pane::tmux(const std::string& args) const {
  return command_output("tmux -L " + socket + " -f /dev/null " + args);
}

bool pane::start() {
  const bool ready = poll([&] { return ::access(dir.file("ready").c_str(), F_OK) == 0; }, 10);
  // Nothing has touched the pane yet: the wrapper waits for "go".
  modes_before = modes();
  // Written even when the wait for "ready" timed out; only the return value tells.
  write_file(dir.file("go"), "");
  return ready;
}

// -e keeps the colour sequences and -N the trailing spaces, so coloured blanks at the end of a row
// still become cells.
std::string pane::capture_raw() const { return tmux("capture-pane -p -e -N -t 0"); }
screen pane::capture() const { return parse_capture(capture_raw()); }

std::string pane::modes() const {
  return tmux(
      "display -p -t 0 'alternate=#{alternate_on} cursor=#{cursor_flag} wrap=#{wrap_flag} "
      "insert=#{insert_flag} keypad_cursor=#{keypad_cursor_flag} keypad=#{keypad_flag} "
      "origin=#{origin_flag} mouse=#{mouse_any_flag}'");
}

void pane::keys(const std::string& tmux_keys) const { tmux("send-keys -t 0 " + tmux_keys); }

void pane::bytes(const std::string& raw) const {
  // One send-keys per chunk keeps the command line short; the pane gets
  // the chunks back to back, as a burst.
  for (std::size_t at = 0; at < raw.size(); at += 256) {
    // With -H each byte is sent as a hex number: 0x1B goes as " 1b", which with its terminator
    // fills hex exactly.
    std::string args = "send-keys -t 0 -H";
    char hex[4];
    for (std::size_t k = at; k < raw.size() && k < at + 256; ++k) {
      std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(raw[k]));
      args += hex;
    }
    tmux(args);
  }
}

bool pane::wait_screen(const std::function<bool(const screen&)>& pred, double seconds) const {
  return poll([&] { return pred(capture()); }, seconds);
}

// Rows are joined by newlines, so a text that wraps onto a second row is not found.
bool pane::wait_text(const std::string& text, double seconds) const {
  return poll([&] { return capture().text().find(text) != std::string::npos; }, seconds);
}

void pane::count_bells() const {
  // tmux runs the alert-bell hook once for every bell of the window.
  tmux("set-hook -g alert-bell " + shell_quote("run-shell " + shell_quote("echo b >>" + shell_quote(dir.file("bells")))));
}

int pane::bells() const {
  // Until the first bell there is no file; it reads as empty and counts 0.
  const std::string text = read_file(dir.file("bells"));
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool pane::wait_bells(int count, double seconds) const {
  return poll([&] { return bells() >= count; }, seconds);
}

bool pane::has_exited() const { return ::access(dir.file("exit").c_str(), F_OK) == 0; }

int pane::wait_exit(double seconds) const {
  if (!poll([&] { return has_exited(); }, seconds)) return -1;
  const std::string text = read_file(dir.file("exit"));
  // Anything without the "EXIT=" prefix counts as no result; the number starts after those five
  // characters, so "EXIT=99" gives 99.
  if (text.rfind("EXIT=", 0) != 0) return -1;
  return std::atoi(text.c_str() + 5);
}

main_menu find_main_menu(const screen& s) {
  main_menu m;
  for (int r = 0; r < static_cast<int>(s.rows.size()); ++r) {
    const int c = s.find(r, "Catalog a Diskette");
    // The caption starts four cells into the client area: found at column 30, the menu's column is
    // 26. A match too near the left edge to leave that room is passed over.
    if (c >= 4) {
      m.row = r;
      m.column = c - 4;
      break;
    }
  }
  return m;
}

int main_menu::bar(const screen& s) const {
  if (!found()) return -1;
  int item = -1;
  for (int i = 0; i < main_menu_items; ++i) {
    bool lit = true;
    for (int c = column; c < column + main_menu_width; ++c) {
      const cell& one = s.at(c, row + i);
      // One cell in other colours rules the row out, so a partly painted bar isn't taken for the
      // selected item. A default background (-1) passes as black.
      lit = lit && one.fg == ansi_of_dos(10) && (one.bg == ansi_of_dos(0) || one.bg == -1);
    }
    if (lit) {
      if (item >= 0) return -1;
      item = i;
    }
  }
  return item;
}

}  // namespace realterm
