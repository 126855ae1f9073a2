// The terminal backend: the video grid shown on the user's terminal through
// termios and ANSI/ECMA-48 sequences, keys read from it, and the signal
// handling that gives the terminal back in its own modes on every way out.
// video.cpp and keyboard.cpp call these when no headless backend is chosen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Opens /dev/tty and takes it over (raw mode, alternate screen, autowrap
// off, bracketed paste).  0 on success; -1 when there is no terminal or it
// is smaller than columns x rows.
int terminal_open(int columns, int rows);
// Why the last terminal_open failed, for standard error: "" when it did
// not, else for example "the terminal shows 70 x 20; Korvel needs at least
// 80 x 25".
const std::string& terminal_open_failure();
void terminal_close();  // safe to call twice and from exit paths
bool terminal_is_open();
// True when fd is the terminal the program is drawing on right now (open
// and not handed over to a child).
bool terminal_owns_fd(int fd);
bool terminal_monochrome();
// True while the open terminal is smaller than the grid and shows the
// too-small notice instead of it.
bool terminal_too_small();
int terminal_fd();      // -1 when closed

// Sends the cells that changed since the last flush, and the cursor.
void terminal_flush(const uint8_t* grid, int columns, int rows);
void terminal_bell();
// Suspend gives the terminal its own modes and main screen back; with
// blank, the main screen is also cleared in its default colours and the
// cursor put home (the blank screen of the command shell and of programs
// run from the file manager).
void terminal_suspend(bool blank = false);
void terminal_resume();  // the next flush repaints everything
// While suspended: waits for one key in the terminal's own screen (no
// echo, no line editing for the wait) and returns; the bytes of the key
// are read and dropped.
void terminal_wait_key_suspended();
void terminal_repaint_all();

// Keys: kbd_read and kbd_peek on the terminal.
uint16_t terminal_read_key();
uint16_t terminal_peek_key();
void terminal_input_reset();  // forget half-read sequences (after a child program)

// Signals noticed since the last call: SIGTERM and SIGHUP end the program
// through platform_exit(128 + signal); SIGINT rings the bell; SIGWINCH and
// SIGCONT repaint.  Called from the key wait and from video_flush.
void terminal_check_signals();
// Installs the handlers for the open terminal (fd, and the modes to give
// back on a crash), and removes them again.
void terminal_signals_install(int fd, const void* saved_termios);
void terminal_signals_remove();
// After the process was stopped and continued: take the terminal again.
void terminal_continued();

// Painting: the sequences that bring a terminal showing the shadow copy to
// showing the grid.  Kept apart from the device so that it can be tested
// and measured on its own.
struct terminal_painter {
  bool monochrome = false;
  bool valid = false;  // false: the terminal shows nothing known; clear and paint all
  int columns = 0;
  int rows = 0;
  std::vector<uint8_t> shadow;  // the cells as the terminal shows them
  int cursor_column = -1;
  int cursor_row = -1;
  int cursor_visible = -1;      // -1 unknown
  // Where the grid's top-left cell lies on the terminal: a terminal larger
  // than the grid shows it centred, inside a plain border where there is
  // room for one.
  int origin_column = 0;
  int origin_row = 0;
  int terminal_columns = 0;     // the terminal's size, for the border
  int terminal_rows = 0;
};
// Appends to out what brings the terminal to the grid and cursor, and
// updates the shadow copy.
void terminal_paint(terminal_painter& painter, const uint8_t* grid, int columns, int rows,
                    int cursor_column, int cursor_row, bool cursor_visible, std::string& out);
// The sequence that gives the terminal back its main screen and modes.
extern const char terminal_restore_sequence[];
