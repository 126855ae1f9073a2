// The headless backend: keys from a script, time set by the test, and the
// grid read back as text and attributes.
//
// Tests run the screen library, or the whole program, against this backend.
// A script is parsed as it is pushed into a queue of items: key words, tick
// settings and snapshot requests.  kbd_read takes items in order; the tick
// hook runs before every key is delivered (and whenever a <ticks=N> item
// sets the count), so the on-screen clock behaves as the timer interrupt
// made it.  When the queue is empty the idle handler may push more; if it
// cannot, the screen is printed on standard error and the process ends with
// exit code 99, so that a test waiting for a key it was never given fails
// instead of hanging.
#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keytable.h"
#include "platform/platform.h"
#include "platform/video.h"

namespace {

struct script_item {
  enum kind_t { key, ticks, snap } kind;
  uint32_t value;    // the key word or the tick count
  std::string name;  // snapshot name
};

struct headless_state {
  bool enabled = false;
  int columns = 80;
  int rows = 25;
  bool monochrome = false;
  std::deque<script_item> queue;
  uint32_t ticks = 0;
  int bells = 0;
  std::function<bool()> idle;
  std::map<std::string, std::string> snapshots;
  std::function<void(const std::string&, const std::string&)> sink;
};

headless_state& state() {
  static headless_state s;
  return s;
}

[[noreturn]] void script_error(std::string_view script, const char* what) {
  std::fprintf(stderr, "headless key script: %s in \"%.*s\"\n", what, int(script.size()),
               script.data());
  std::abort();
}

bool parse_number(std::string_view text, uint32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  *value = uint32_t(v);
  return true;
}

void record_snapshot(const std::string& name) {
  auto& s = state();
  std::string text = headless_screen_text();
  if (s.sink) s.sink(name, text);
  s.snapshots[name] = std::move(text);
}

// Runs the control items at the front of the queue (tick settings and
// snapshots); true when a key follows them.
bool run_control_items() {
  auto& s = state();
  while (!s.queue.empty() && s.queue.front().kind != script_item::key) {
    script_item item = std::move(s.queue.front());
    s.queue.pop_front();
    if (item.kind == script_item::ticks) {
      s.ticks = item.value;
      clock_run_tick_hook();
    } else {
      record_snapshot(item.name);
    }
  }
  return !s.queue.empty();
}

}  // namespace

void headless_enable(int columns, int rows, bool monochrome) {
  auto& s = state();
  if (columns < 1 || columns > video_max_columns) columns = 80;
  if (rows < 1 || rows > video_max_rows) rows = 25;
  s.enabled = true;
  s.columns = columns;
  s.rows = rows;
  s.monochrome = monochrome;
  s.queue.clear();
  s.ticks = 0;
  s.bells = 0;
  s.idle = nullptr;
  s.snapshots.clear();
  s.sink = nullptr;
}

bool headless_enabled() { return state().enabled; }

void headless_disable() {
  headless_enable();
  state().enabled = false;
}

void headless_push_keys(std::string_view script) {
  auto& s = state();
  std::size_t pos = 0;
  while (pos < script.size()) {
    if (script[pos] == '<') {
      const std::size_t close = script.find('>', pos);
      if (close == std::string_view::npos) script_error(script, "'<' without '>'");
      const std::string_view name = script.substr(pos + 1, close - pos - 1);
      pos = close + 1;
      if (name == "lt") {
        s.queue.push_back({script_item::key, key_word_for_char('<'), {}});
      } else if (name.substr(0, 6) == "ticks=") {
        uint32_t value;
        if (!parse_number(name.substr(6), &value)) script_error(script, "bad tick count");
        s.queue.push_back({script_item::ticks, value, {}});
      } else if (name.substr(0, 5) == "snap=") {
        if (name.size() == 5) script_error(script, "snapshot without a name");
        s.queue.push_back({script_item::snap, 0, std::string(name.substr(5))});
      } else {
        const int word = key_word_by_name(name);
        if (word < 0) script_error(script, "unknown key name");
        s.queue.push_back({script_item::key, uint32_t(word), {}});
      }
      continue;
    }
    char32_t ch;
    int n = utf8_decode(script, pos, &ch);
    int code;
    if (n <= 0) {  // not UTF-8: take the byte as code page 437
      n = 1;
      code = uint8_t(script[pos]);
    } else {
      code = cp437_from_unicode(ch);
    }
    pos += std::size_t(n);
    if (code < 0) script_error(script, "a character with no code page 437 form");
    s.queue.push_back({script_item::key, key_word_for_char(uint8_t(code)), {}});
  }
}

void headless_push_word(uint16_t key_word) {
  state().queue.push_back({script_item::key, key_word, {}});
}

void headless_set_ticks(uint32_t ticks) { state().ticks = ticks; }

void headless_set_idle(std::function<bool()> handler) { state().idle = std::move(handler); }

std::string headless_row_text(int row) {
  if (row < 0 || row >= video_rows()) return {};
  const uint8_t* cells = video_memory() + 2 * row * video_columns();
  std::string bytes;
  for (int c = 0; c < video_columns(); ++c) bytes += char(cells[2 * c]);
  return cp437_to_utf8(bytes);
}

std::string headless_screen_text() {
  std::string text;
  for (int r = 0; r < video_rows(); ++r) {
    if (r) text += '\n';
    text += headless_row_text(r);
  }
  return text;
}

uint8_t headless_char(int column, int row) {
  if (column < 0 || column >= video_columns() || row < 0 || row >= video_rows()) return 0;
  return video_memory()[2 * (row * video_columns() + column)];
}

uint8_t headless_attr(int column, int row) {
  if (column < 0 || column >= video_columns() || row < 0 || row >= video_rows()) return 0;
  return video_memory()[2 * (row * video_columns() + column) + 1];
}

bool headless_cursor_visible() { return video_cursor_is_visible(); }
int headless_cursor_column() { return video_cursor_column(); }
int headless_cursor_row() { return video_cursor_row(); }
int headless_bell_count() { return state().bells; }

std::string headless_snapshot(const std::string& name) {
  auto& snaps = state().snapshots;
  auto it = snaps.find(name);
  return it == snaps.end() ? std::string() : it->second;
}

void headless_set_snapshot_sink(
    std::function<void(const std::string&, const std::string&)> sink) {
  state().sink = std::move(sink);
}

void headless_geometry(int* columns, int* rows, bool* monochrome) {
  const auto& s = state();
  *columns = s.columns;
  *rows = s.rows;
  *monochrome = s.monochrome;
}

uint16_t headless_read_key() {
  auto& s = state();
  for (;;) {
    if (run_control_items()) {
      clock_run_tick_hook();
      // The hook may not push keys, but a snapshot sink or the hook could
      // have changed the queue; take whatever key is now at the front.
      if (!run_control_items()) continue;
      const uint16_t word = uint16_t(s.queue.front().value);
      s.queue.pop_front();
      return word;
    }
    // An idle handler that says "go on" but gives nothing would spin for
    // ever; that counts as running dry too.
    if (s.idle && s.idle() && !s.queue.empty()) continue;
    std::fprintf(stderr, "headless: the program wants a key and the key script is used up.\n"
                         "The screen:\n%s\n", headless_screen_text().c_str());
    std::fflush(stderr);
    platform_exit(99);
  }
}

uint16_t headless_peek_key() {
  for (const auto& item : state().queue)
    if (item.kind == script_item::key) return uint16_t(item.value);
  return 0;
}

uint32_t headless_ticks() { return state().ticks; }

void headless_ring_bell() { ++state().bells; }
