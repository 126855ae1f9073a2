// Keys from the terminal: the key wait of kbd_read and the look-ahead of
// kbd_peek.
//
// The wait is poll() on the terminal with a time-out of less than a tick,
// so that the tick hook (the stand-in for the timer interrupt) runs at least
// once per tick and the screen is flushed while the program waits (a peek
// flushes it at most once per tick, and polls the terminal at most every
// 4 ms).  Bytes go through the decoder
// (keydecode.h) into a queue of BIOS key words; an Esc held back by the
// decoder is delivered once its time-out has passed with nothing after it.
// A terminal that has hung up ends the program as SIGHUP would.  While the
// terminal is too small for the grid, keys are dropped with a bell.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <deque>

#include "platform/clock.h"
#include "platform/keydecode.h"
#include "platform/keytable.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

constexpr int wait_ms = 50;  // less than a tick (54.9 ms)

key_decoder decoder;
std::deque<uint16_t> keys;
int64_t last_bytes_ms = 0;
uint32_t last_hook_ticks = 0xFFFFFFFF;
constexpr int64_t peek_flush_ms = 55;  // one tick
int64_t last_peek_flush_ms = INT64_MIN / 2;
// A loop that peeks once per record (a report, a cataloguing pass) would
// spend a poll() on every record: the terminal is asked at most every few
// milliseconds, which no typist can tell from at once.
constexpr int64_t peek_poll_ms = 4;
int64_t last_peek_poll_ms = INT64_MIN / 2;
int64_t last_peek_tick_ms = INT64_MIN / 2;

int64_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Decodes bytes into key words for the queue.  While the terminal is too
// small the program's screen cannot be seen, so a key would act unseen: the
// keys are decoded (an escape sequence goes whole) and dropped, with one
// bell for what arrived together (one key typed, or one paste).
void take(std::string_view bytes, int64_t now) {
  // A resize that came before these bytes decides whether they count.
  terminal_check_signals();
  std::vector<uint16_t> words;
  const int64_t elapsed = now - last_bytes_ms;
  key_decode(decoder, bytes, elapsed > 1000000 ? 1000000 : int(elapsed), words);
  if (!bytes.empty()) last_bytes_ms = now;
  if (terminal_too_small()) {
    if (!words.empty()) terminal_bell();
    return;
  }
  keys.insert(keys.end(), words.begin(), words.end());
}

// Waits up to timeout_ms for bytes and decodes what arrives.
void pump(int timeout_ms) {
  const int fd = terminal_fd();
  if (fd < 0) return;
  if (key_decoder_waiting(decoder)) {
    const int64_t left = last_bytes_ms + key_escape_timeout_ms - now_ms();
    if (left <= 0) {
      take({}, now_ms());
      if (!keys.empty()) return;
    } else if (left < timeout_ms) {
      timeout_ms = int(left);
    }
  }
  pollfd p{fd, POLLIN, 0};
  const int r = poll(&p, 1, timeout_ms);
  if (r < 0) return;  // EINTR: a signal; the caller looks at it
  if (r > 0 && (p.revents & POLLIN)) {
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      take(std::string_view(buf, std::size_t(n)), now_ms());
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    platform_exit(128 + SIGHUP);  // end of file or an error: the terminal is gone
  }
  if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) platform_exit(128 + SIGHUP);
  if (key_decoder_waiting(decoder) && now_ms() - last_bytes_ms >= key_escape_timeout_ms)
    take({}, now_ms());
}

void run_hook_if_ticked() {
  const uint32_t ticks = clock_ticks();
  if (ticks == last_hook_ticks) return;
  last_hook_ticks = ticks;
  clock_run_tick_hook();
}

}  // namespace

uint16_t terminal_read_key() {
  if (!terminal_is_open()) return key_word_esc;
  for (;;) {
    terminal_check_signals();
    if (!keys.empty()) {
      const uint16_t word = keys.front();
      keys.pop_front();
      return word;
    }
    run_hook_if_ticked();
    video_flush();
    pump(wait_ms);
  }
}

uint16_t terminal_peek_key() {
  if (!terminal_is_open()) return 0;
  terminal_check_signals();
  if (keys.empty()) {
    const int64_t now = now_ms();
    // The tick is a local time of day, dearer to have than a record of a
    // report: a peek asks for it at most once a millisecond.
    if (now != last_peek_tick_ms) {
      run_hook_if_ticked();
      last_peek_tick_ms = now;
    }
    // A loop that peeks between pieces of work (a cataloguing pass peeks
    // once per record) would otherwise spend its time writing the screen:
    // the peek flushes at most once per tick, which keeps the screen
    // current within 55 ms; the key wait flushes before it waits.
    if (now - last_peek_flush_ms >= peek_flush_ms) {
      video_flush();
      last_peek_flush_ms = now;
    }
    if (now - last_peek_poll_ms >= peek_poll_ms) {
      pump(0);
      last_peek_poll_ms = now;
    }
  }
  return keys.empty() ? 0 : keys.front();
}

void terminal_input_reset() {
  decoder = key_decoder{};
  keys.clear();
}
