// progress_bar.h: the progress of a long command-line run on standard
// error: items done out of the total, a second count (records written),
// the rate and the time left.
//
//   progress_bar bar;
//   progress_begin(bar, images.size(), "images", "records");
//   for (...) { ...; progress_update(bar, done, records); }
//   progress_message(bar, "DISK7.IMG: Unknown media type");   // a line of its own
//   progress_end(bar);
//
// On a terminal the bar is one line drawn again in place (at most ten
// times a second, and always for the last item), cut to the terminal's
// width; messages go above it and it is drawn again under them, and
// progress_end leaves the last state on its line.  When the output is no
// terminal (a log, a pipe) it degrades to plain lines: one each time the
// work passes a tenth of the total (or, with no total known, a power of two
// of items), and a last one at the end, so a log holds a few lines however
// long the run.  The figures are computed from the steady clock; the text
// of one line is progress_text, which takes them as values.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

struct progress_bar {
  int fd = 2;
  bool terminal = false;
  int64_t total = 0;     // 0: not known
  std::string unit;      // "images"
  std::string count_unit;  // "records"; "" for none
  int64_t done = 0;
  int64_t count = 0;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_draw;
  bool drawn = false;    // the terminal line holds a bar
  int64_t next_plain = 1;  // the plain output's next line is due at this many items
  int64_t last_plain = -1; // the items done when the last plain line was written
  bool ended = false;
};

// Starts the bar on fd (standard error unless told), which decides between
// the terminal line and plain lines.  A total of 0 means it is not known.
void progress_begin(progress_bar& bar, int64_t total, const std::string& unit,
                    const std::string& count_unit = "", int fd = 2);
// The work so far: items done and the second count.
void progress_update(progress_bar& bar, int64_t done, int64_t count = 0);
// A line of its own above the bar, written to fd (the bar's own unless
// told: standard output, say); on a terminal the bar's line is cleared
// first and drawn again under it.
void progress_message(progress_bar& bar, const std::string& line, int fd = -1);
// The last state: the final line (drawn once more on a terminal, where the
// cursor then goes to the next line).
void progress_end(progress_bar& bar);

// The figures of one line and its text: "37/1000 images  1517 records
// 12.5 images/s  1:17 left", with "[####----] " in front when bar_width is
// above 0.  The text is cut to width cells when width is above 0.
struct progress_figures {
  int64_t done = 0, total = 0, count = 0;
  double seconds = 0;  // since the start
};
std::string progress_text(const progress_figures& figures, const std::string& unit,
                          const std::string& count_unit, int bar_width, int width);
