// Painting the grid: colours, glyphs, the monochrome rendering, and that a
// flush sends only what changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal.h"

namespace {

struct grid {
  int columns, rows;
  std::vector<uint8_t> cells;
  grid(int c = 80, int r = 25) : columns(c), rows(r), cells(std::size_t(2 * c * r)) {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  void put(int column, int row, uint8_t ch, uint8_t attr) {
    cells[std::size_t(2 * (row * columns + column))] = ch;
    cells[std::size_t(2 * (row * columns + column) + 1)] = attr;
  }
};

std::string paint(terminal_painter& p, const grid& g, bool cursor = false, int cc = 0, int cr = 0) {
  std::string out;
  terminal_paint(p, g.cells.data(), g.columns, g.rows, cc, cr, cursor, out);
  return out;
}

TEST(Paint, FirstPaintClearsThenOnlyChangesAreSent) {
  terminal_painter p;
  grid g;
  const std::string first = paint(p, g);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_NE(first.find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(paint(p, g), "");  // nothing changed, cursor still hidden
  g.put(79, 24, 0xDB, 0x1E);   // the bottom-right cell, yellow on blue
  EXPECT_EQ(paint(p, g), "\x1b[25;80H\x1b[93;44m█\x1b[0m");
  // Two changes close together are one stretch; far apart, two.
  g.put(10, 3, 'a', 0x07);
  g.put(12, 3, 'b', 0x07);
  EXPECT_EQ(paint(p, g), "\x1b[4;11H\x1b[37;40ma b\x1b[0m");
  g.put(0, 5, 'x', 0x07);
  g.put(70, 5, 'y', 0x07);
  EXPECT_EQ(paint(p, g), "\x1b[6;1H\x1b[37;40mx\x1b[6;71Hy\x1b[0m");
  // The cursor is placed after the cells and shown.
  EXPECT_EQ(paint(p, g, true, 4, 2), "\x1b[3;5H\x1b[?25h");
  EXPECT_EQ(paint(p, g, true, 4, 2), "");
  p.valid = false;  // a resize: everything again
  EXPECT_EQ(paint(p, g, true, 4, 2).rfind("\x1b[0m\x1b[2J", 0), 0u);
}

TEST(Paint, DosColoursBecomeAnsiColours) {
  // Red and blue swap; 8-15 are the bright SGR ranges.
  const struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x00, "\x1b[30;40m"},  {0x01, "\x1b[34;40m"},  {0x04, "\x1b[31;40m"},
      {0x03, "\x1b[36;40m"},  {0x06, "\x1b[33;40m"},  {0x09, "\x1b[94;40m"},
      {0x0C, "\x1b[91;40m"},  {0x0E, "\x1b[93;40m"},  {0x0F, "\x1b[97;40m"},
      {0x4F, "\x1b[97;41m"},  {0x1F, "\x1b[97;44m"},  {0x70, "\x1b[30;47m"},
      {0xB0, "\x1b[30;106m"}, {0xF1, "\x1b[34;107m"}, {0x8C, "\x1b[91;100m"},
  };
  for (const auto& c : cases) {
    terminal_painter p;
    grid g(1, 1);
    paint(p, g);
    g.put(0, 0, 'X', c.attr);
    EXPECT_EQ(paint(p, g), std::string("\x1b[1;1H") + c.sgr + "X\x1b[0m") << int(c.attr);
  }
}

TEST(Paint, MonochromeRendering) {
  const struct {
    uint8_t attr;
    const char* out;
  } cases[] = {
      {0x07, "\x1b[0mX"},   {0x70, "\x1b[0;7mX"}, {0x0F, "\x1b[0;1mX"},
      {0x7F, "\x1b[0;1;7mX"}, {0x01, "\x1b[0;4mX"}, {0x00, "\x1b[0m "},
  };
  for (const auto& c : cases) {
    terminal_painter p;
    p.monochrome = true;
    grid g(1, 1);
    paint(p, g);
    g.put(0, 0, 'X', c.attr);
    EXPECT_EQ(paint(p, g), std::string("\x1b[1;1H") + c.out + "\x1b[0m") << int(c.attr);
  }
}

TEST(Paint, AllCodesAreSentAsTheirGlyphs) {
  terminal_painter p;
  grid g(16, 16);
  for (int i = 0; i < 256; ++i) g.put(i % 16, i / 16, uint8_t(i), 0x07);
  const std::string out = paint(p, g);
  for (const char* glyph : {"☺", "◘", "►", "⌂", "Ç", "░", "╬", "α", "■", "\u00A0"})
    EXPECT_NE(out.find(glyph), std::string::npos) << glyph;
  // No raw control byte other than ESC reaches the terminal.
  for (char c : out) EXPECT_TRUE(uint8_t(c) >= 0x20 || c == 0x1B) << int(c);
}

}  // namespace
