// The video grid: the cells that stand in for the PC's text-mode video
// memory, and the choice of backend that shows them.
//
// The screen library writes characters and attributes straight into the
// grid as a DOS program writes B800:0000.  The headless backend leaves them
// there for the tests to read; the terminal backend (terminal.cpp) sends the
// cells that changed at each flush.
#include "platform/video.h"

#include <cstring>

#include "platform/headless.h"
#include "platform/terminal.h"

namespace {

enum class backend { none, headless, terminal };

struct video_state {
  backend active = backend::none;
  int columns = 80;
  int rows = 25;
  bool monochrome = false;
  int cursor_column = 0;
  int cursor_row = 0;
  bool cursor_visible = true;
  uint8_t grid[video_max_columns * video_max_rows * 2] = {};
};

video_state video;

void clear_grid() {
  for (int i = 0; i < video_max_columns * video_max_rows; ++i) {
    video.grid[2 * i] = ' ';
    video.grid[2 * i + 1] = 0x07;
  }
}

}  // namespace

int video_open() {
  if (video.active != backend::none) video_close();
  video.cursor_column = 0;
  video.cursor_row = 0;
  video.cursor_visible = true;
  clear_grid();
  if (headless_enabled()) {
    headless_geometry(&video.columns, &video.rows, &video.monochrome);
    video.active = backend::headless;
    return 0;
  }
  video.columns = 80;
  video.rows = 25;
  if (terminal_open(video.columns, video.rows) != 0) return -1;
  video.monochrome = terminal_monochrome();
  video.active = backend::terminal;
  return 0;
}

std::string video_open_failure() { return terminal_open_failure(); }

void video_close() {
  if (video.active == backend::terminal) terminal_close();
  video.active = backend::none;
}

bool video_is_open() { return video.active != backend::none; }

uint8_t* video_memory() { return video.grid; }
int video_columns() { return video.columns; }
int video_rows() { return video.rows; }
bool video_monochrome() { return video.monochrome; }

void video_flush() {
  if (video.active != backend::terminal) return;
  terminal_check_signals();
  terminal_flush(video.grid, video.columns, video.rows);
}

void video_set_cursor(int column, int row) {
  if (column < 0) column = 0;
  if (row < 0) row = 0;
  if (column >= video.columns) column = video.columns - 1;
  if (row >= video.rows) row = video.rows - 1;
  video.cursor_column = column;
  video.cursor_row = row;
}

void video_cursor_visible(bool visible) { video.cursor_visible = visible; }

void video_bell() {
  if (video.active == backend::terminal)
    terminal_bell();
  else if (headless_enabled())
    headless_ring_bell();
}

void video_suspend(bool blank) {
  if (video.active == backend::terminal) terminal_suspend(blank);
}

void video_wait_key_suspended() {
  if (video.active == backend::terminal)
    terminal_wait_key_suspended();
  else if (video.active == backend::headless)
    headless_read_key();
}

void video_resume() {
  if (video.active != backend::terminal) return;
  terminal_resume();
  video_flush();
}

int video_cursor_column() { return video.cursor_column; }
int video_cursor_row() { return video.cursor_row; }
bool video_cursor_is_visible() { return video.cursor_visible; }
