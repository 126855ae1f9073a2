// Painting the grid on a terminal.
//
// The painter keeps a shadow copy of what the terminal shows and sends only
// the cells that differ from it: each changed stretch of a row is one cursor
// move followed by its characters, with a colour change wherever the
// attribute changes.  Short unchanged gaps inside a stretch are sent again
// rather than jumped, since a jump costs more bytes than a few cells.
//
// Characters are code page 437 sent as UTF-8 (0x00 a blank, the glyphs of
// the control codes, 0xFF a no-break space).  Attributes are DOS colours:
// red and blue swap places between the PC's colour numbers and the ANSI
// ones, and the bright colours 8-15 are SGR 90-97 (foreground) and 100-107
// (background, since blinking is off).  A terminal without colour gets the
// monochrome adapter's rendering instead: reverse video for a non-black
// background, bold for the intensity bit, underline for foreground 1 on
// black, and nothing visible for black on black.
//
// Autowrap is off while the program runs (terminal.cpp), so writing the
// last cell of the last row never scrolls.
//
// A terminal larger than the grid shows it centred (the painter's origin),
// with a plain border of light lines round it where there is room.
#include <cstdio>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace {

// Unchanged cells shorter than this inside a changed stretch are rewritten.
constexpr int max_gap = 4;

const std::string& glyph(uint8_t code) {
  static const struct table {
    std::string utf8[256];
    table() {
      for (int i = 0; i < 256; ++i) utf8[i] = cp437_glyph_utf8(uint8_t(i));
    }
  } t;
  return t.utf8[code];
}

int ansi_colour(int dos) { return (dos & 2) | ((dos & 1) << 2) | ((dos & 4) >> 2); }

void append_number(std::string& out, int n) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%d", n);
  out += buf;
}

void append_move(std::string& out, int column, int row) {
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
}

// A plain border of light lines, in the terminal's own colours, round the
// grid where the terminal has room for it: each side only when there is a
// row or column for it.
void append_border(std::string& out, const terminal_painter& p, int columns, int rows) {
  const int left = p.origin_column - 1, right = p.origin_column + columns;
  const int top = p.origin_row - 1, bottom = p.origin_row + rows;
  const bool has_left = left >= 0, has_right = right < p.terminal_columns;
  const bool has_top = top >= 0, has_bottom = bottom < p.terminal_rows;
  if (!has_left && !has_right && !has_top && !has_bottom) return;
  out += "\x1b[0m";
  auto line = [&](int row, const char* first, const char* last) {
    append_move(out, has_left ? left : p.origin_column, row);
    if (has_left) out += first;
    for (int c = 0; c < columns; ++c) out += "─";
    if (has_right) out += last;
  };
  if (has_top) line(top, "┌", "┐");
  if (has_bottom) line(bottom, "└", "┘");
  for (int r = 0; r < rows; ++r) {
    if (has_left) {
      append_move(out, left, p.origin_row + r);
      out += "│";
    }
    if (has_right) {
      append_move(out, right, p.origin_row + r);
      out += "│";
    }
  }
}

bool mono_invisible(uint8_t attr) { return (attr & 0x77) == 0; }

void append_attribute(std::string& out, uint8_t attr, bool monochrome) {
  if (monochrome) {
    const int fg = attr & 7, bg = (attr >> 4) & 7;
    out += "\x1b[0";
    if (attr & 8) out += ";1";
    if (bg == 0 && fg == 1) out += ";4";
    if (bg != 0) out += ";7";
    out += 'm';
    return;
  }
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
  out += "\x1b[";
  append_number(out, (fg < 8 ? 30 : 90) + ansi_colour(fg & 7));
  out += ';';
  append_number(out, (bg < 8 ? 40 : 100) + ansi_colour(bg & 7));
  out += 'm';
}

}  // namespace

void terminal_paint(terminal_painter& p, const uint8_t* grid, int columns, int rows,
                    int cursor_column, int cursor_row, bool cursor_visible, std::string& out) {
  const std::size_t cells = std::size_t(columns) * std::size_t(rows);
  bool all = false;
  if (!p.valid || p.columns != columns || p.rows != rows || p.shadow.size() != 2 * cells) {
    // Clear in the terminal's own colours, so that the part of a larger
    // terminal outside the grid is plain.
    out += "\x1b[0m\x1b[2J";
    if (p.terminal_columns > 0) append_border(out, p, columns, rows);
    p.shadow.assign(2 * cells, 0);
    p.columns = columns;
    p.rows = rows;
    p.valid = true;
    p.cursor_column = p.cursor_row = p.cursor_visible = -1;
    all = true;
  }
  int current_attr = -1;
  bool wrote = false;
  for (int row = 0; row < rows; ++row) {
    const uint8_t* src = grid + 2 * std::size_t(row) * columns;
    uint8_t* shadow = p.shadow.data() + 2 * std::size_t(row) * columns;
    const auto changed = [&](int c) {
      return all || src[2 * c] != shadow[2 * c] || src[2 * c + 1] != shadow[2 * c + 1];
    };
    int column = 0;
    while (column < columns) {
      if (!changed(column)) {
        ++column;
        continue;
      }
      // A stretch: from here to the last changed cell not followed by a
      // gap of max_gap unchanged cells.
      int end = column + 1;
      int last_changed = column;
      while (end < columns && end - last_changed <= max_gap) {
        if (changed(end)) last_changed = end;
        ++end;
      }
      end = last_changed + 1;
      append_move(out, p.origin_column + column, p.origin_row + row);
      for (int c = column; c < end; ++c) {
        uint8_t ch = src[2 * c];
        const uint8_t attr = src[2 * c + 1];
        if (attr != current_attr) {
          append_attribute(out, attr, p.monochrome);
          current_attr = attr;
        }
        if (p.monochrome && mono_invisible(attr)) ch = ' ';
        out += glyph(ch);
        shadow[2 * c] = src[2 * c];
        shadow[2 * c + 1] = attr;
      }
      wrote = true;
      column = end;
    }
  }
  if (wrote) out += "\x1b[0m";
  const bool visible = cursor_visible;
  if (visible && (wrote || cursor_column != p.cursor_column || cursor_row != p.cursor_row)) {
    append_move(out, p.origin_column + cursor_column, p.origin_row + cursor_row);
    p.cursor_column = cursor_column;
    p.cursor_row = cursor_row;
  }
  if (!visible && wrote) p.cursor_column = p.cursor_row = -1;  // the writing moved it
  if (int(visible) != p.cursor_visible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    p.cursor_visible = visible;
  }
}
