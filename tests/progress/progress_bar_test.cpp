// The progress bar of command-line runs: the text of one line for given
// figures, the plain lines written to a pipe (a tenth of the total at a
// time, and one at the end), and the line drawn again in place on a
// terminal, with messages above it.
#include "platform/progress_bar.h"
#include "support/pty_pair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(ProgressText, FiguresBecomeOneLine) {
  struct text_case {
    progress_figures figures;
    int bar_width, width;
    const char* expected;
  };
  const text_case cases[] = {
      {{37, 1000, 1517, 3.0}, 0, 0, "37/1000 images  1517 records  12.3 images/s  1:18 left"},
      {{0, 1000, 0, 0.5}, 0, 0, "0/1000 images  0 records"},
      {{500, 1000, 20000, 1800.0}, 10, 0,
       "[#####-----] 500/1000 images  20000 records  0.3 images/s  30:00 left"},
      {{10, 10, 44, 2.0}, 4, 0, "[####] 10/10 images  44 records  5.0 images/s  0:02 in all"},
      {{1, 5000, 3, 2.0}, 0, 0, "1/5000 images  3 records  0.5 images/s  2:46:38 left"},
      {{37, 1000, 1517, 3.0}, 0, 20, "37/1000 images  1517"},
  };
  for (const text_case& c : cases)
    EXPECT_EQ(progress_text(c.figures, "images", "records", c.bar_width, c.width), c.expected);
  // No total and no second count: only what is known.
  EXPECT_EQ(progress_text({7, 0, 0, 2.0}, "records", "", 10, 0), "7 records  3.5 records/s");
}

TEST(ProgressBar, PlainLinesForAPipe) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  progress_bar bar;
  progress_begin(bar, 25, "images", "records", p[1]);
  EXPECT_FALSE(bar.terminal);
  for (int i = 1; i <= 25; ++i) {
    if (i == 4) progress_message(bar, "korvel: D4.IMG: Unknown media type");
    progress_update(bar, i, i * 3);
  }
  progress_end(bar);
  progress_update(bar, 26, 0);  // after the end: nothing
  close(p[1]);
  std::vector<std::string> lines = lines_of(read_all(p[0]));
  close(p[0]);
  // A line at each tenth of the 25 (3, 5, 8, 10, 13, 15, 18, 20, 23, 25),
  // the message where it came, and no second line for the end.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0].substr(0, 21), "3/25 images  9 record");
  EXPECT_EQ(lines[1], "korvel: D4.IMG: Unknown media type");
  EXPECT_EQ(lines[2].substr(0, 23), "5/25 images  15 records");
  EXPECT_EQ(lines[10].substr(0, 24), "25/25 images  75 records");
  EXPECT_NE(lines[10].find(" in all"), std::string::npos) << lines[10];
  for (const std::string& l : lines) EXPECT_EQ(l.find('\r'), std::string::npos) << l;
}

TEST(ProgressBar, UnknownTotalWritesAtPowersOfTwoAndAtTheEnd) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  progress_bar bar;
  progress_begin(bar, 0, "records", "", p[1]);
  for (int i = 1; i <= 20; ++i) progress_update(bar, i);
  progress_end(bar);
  close(p[1]);
  std::vector<std::string> lines = lines_of(read_all(p[0]));
  close(p[0]);
  std::vector<std::string> heads;
  for (const std::string& l : lines) heads.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(heads, (std::vector<std::string>{"1", "2", "4", "8", "16", "20"}));
}

TEST(ProgressBar, OneLineRedrawnOnATerminal) {
  pty_pair terminal;
  ASSERT_TRUE(open_pty_pair(terminal));
  const int master = terminal.master, slave = terminal.slave;

  progress_bar bar;
  progress_begin(bar, 3, "images", "records", slave);
  EXPECT_TRUE(bar.terminal);
  progress_update(bar, 1, 5);
  progress_message(bar, "korvel: B.IMG: Sector not found");
  progress_update(bar, 3, 9);  // the last item is always drawn
  progress_end(bar);
  close(slave);
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.find("in all") != std::string::npos && out.back() == '\n') break;
  }
  close(master);
  // Each drawing starts at the line's beginning and clears what is left of
  // it; the message gets a line of its own and the bar comes back under it.
  EXPECT_EQ(out.substr(0, 1), "\r");
  EXPECT_NE(out.find("0/3 images  0 records\x1b[K"), std::string::npos) << out;
  std::size_t message = out.find("\r\x1b[Kkorvel: B.IMG: Sector not found\r\n");
  ASSERT_NE(message, std::string::npos) << out;
  EXPECT_NE(out.find("3/3 images  9 records", message), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

}  // namespace
