// progress_bar.cpp: the progress line on standard error (see
// progress_bar.h).  Writes go straight to the descriptor, whole lines at a
// time, so they never mix with buffered standard-error text in the middle
// of a line.
#include "platform/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {

// Applies to the terminal line only; plain output is paced by item counts.
constexpr auto redraw_interval = std::chrono::milliseconds(100);

// write may accept only part of the text, so the loop resumes at done until every byte is out or a
// real error ends it.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // a closed or full output loses progress lines, nothing more
    }
  }
}

// Asked anew for each draw, so a resized terminal is followed; 80 stands in when the size can't be
// read or is zero.
int terminal_width(int fd) {
  struct winsize ws {};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

std::string duration_text(double seconds) {
  // Rounding before the split carries into the minutes: 59.6 seconds gives 1:00, not 0:60.
  long s = static_cast<long>(std::lround(seconds));
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

progress_figures figures_of(const progress_bar& bar) {
  progress_figures f;
  f.done = bar.done;
  f.total = bar.total;
  f.count = bar.count;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - bar.start).count();
  return f;
}

void draw_terminal(progress_bar& bar) {
  // One column stays free so the cursor doesn't reach the right edge, where a wrap would make the
  // next \r return to the wrong row.
  int width = terminal_width(bar.fd) - 1;
  int bar_width = bar.total > 0 && width >= 60 ? 20 : 0;
  // The new text overwrites the old, and the erase after it removes the tail of a longer earlier
  // line.
  write_all(bar.fd, "\r" + progress_text(figures_of(bar), bar.unit, bar.count_unit, bar_width, width) +
                        "\x1b[K");
  bar.drawn = true;
  bar.last_draw = std::chrono::steady_clock::now();
}

void draw_plain(progress_bar& bar) {
  bar.last_plain = bar.done;
  write_all(bar.fd, progress_text(figures_of(bar), bar.unit, bar.count_unit, 0, 0) + "\n");
}

// The item count at which the plain output's next line is due.
int64_t next_plain_mark(const progress_bar& bar) {
  if (bar.total <= 0) {
    // Finds the smallest power of two above done: 5 gives 8, 8 gives 16.
    int64_t mark = 1;
    while (mark <= bar.done) mark *= 2;
    return mark;
  }
  // Takes the tenth after the one reached, rounded up to whole items: 10 of 37 is in tenth 2, so
  // the mark for tenth 3 is (111 + 9) / 10 = 12.
  int64_t tenth = bar.done * 10 / bar.total + 1;
  return (tenth * bar.total + 9) / 10;
}

}  // namespace

std::string progress_text(const progress_figures& f, const std::string& unit,
                          const std::string& count_unit, int bar_width, int width) {
  std::string text;
  if (bar_width > 0 && f.total > 0) {
    // The cap matters when done exceeds total: the count of dashes would go negative and become a
    // huge size.
    int64_t filled = std::min<int64_t>(bar_width, f.done * bar_width / f.total);
    text = "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(bar_width - filled), '-') + "] ";
  }
  text += std::to_string(f.done);
  if (f.total > 0) text += "/" + std::to_string(f.total);
  text += " " + unit;
  if (!count_unit.empty()) text += "  " + std::to_string(f.count) + " " + count_unit;
  // Both must be above zero, since the rate divides by seconds and the time left divides by the
  // rate.
  if (f.seconds > 0 && f.done > 0) {
    double rate = static_cast<double>(f.done) / f.seconds;
    char rate_text[48];
    std::snprintf(rate_text, sizeof rate_text, "  %.1f %s/s", rate, unit.c_str());
    text += rate_text;
    if (f.total > f.done)
      text += "  " + duration_text(static_cast<double>(f.total - f.done) / rate) + " left";
    else if (f.total > 0)
      text += "  " + duration_text(f.seconds) + " in all";
  }
  // Cutting from the end loses the time left first and keeps the counts longest.
  if (width > 0 && text.size() > static_cast<std::size_t>(width))
    text.resize(static_cast<std::size_t>(width));
  return text;
}

void progress_begin(progress_bar& bar, int64_t total, const std::string& unit,
                    const std::string& count_unit, int fd) {
  // Clears ended, drawn and the counts, so a bar can be used again for another run.
  bar = progress_bar{};
  bar.fd = fd;
  bar.terminal = isatty(fd) == 1;
  bar.total = total > 0 ? total : 0;
  bar.unit = unit;
  bar.count_unit = count_unit;
  bar.start = std::chrono::steady_clock::now();
  // Needs bar.total set above; with nothing done, a total of 37 gives a first mark of 4.
  bar.next_plain = next_plain_mark(bar);
  if (bar.terminal) draw_terminal(bar);
}

void progress_update(progress_bar& bar, int64_t done, int64_t count) {
  if (bar.ended) return;
  // Stored even when nothing is drawn, so a later message or the end shows the current figures.
  bar.done = done;
  bar.count = count;
  if (bar.terminal) {
    bool last = bar.total > 0 && done >= bar.total;
    if (last || std::chrono::steady_clock::now() - bar.last_draw >= redraw_interval)
      draw_terminal(bar);
    return;
  }
  if (done >= bar.next_plain) {
    draw_plain(bar);
    // Computed from done, not from the old mark, so a jump over several tenths writes one line.
    bar.next_plain = next_plain_mark(bar);
  }
}

void progress_message(progress_bar& bar, const std::string& line, int fd) {
  if (fd < 0) fd = bar.fd;
  if (bar.terminal && bar.drawn && !bar.ended) {
    // The bar is erased on its own descriptor even when the message goes to another, as both may
    // show on the same terminal.
    write_all(bar.fd, "\r\x1b[K");
    write_all(fd, line + "\n");
    draw_terminal(bar);
    return;
  }
  write_all(fd, line + "\n");
}

void progress_end(progress_bar& bar) {
  if (bar.ended) return;
  // From here updates are ignored and messages no longer redraw the bar.
  bar.ended = true;
  if (bar.terminal) {
    draw_terminal(bar);
    write_all(bar.fd, "\n");
    return;
  }
  // The last plain line, unless the last update has just written it.
  if (bar.last_plain != bar.done) draw_plain(bar);
}
