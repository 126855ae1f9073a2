// Video: the cell grid that stands in for the PC's text-mode video memory,
// and the backend that shows it (a real terminal, or the headless grid that
// tests read back).
//
// The grid is columns x rows cells of two bytes each: the code page 437
// character, then the attribute (foreground + 16 x background; bit 7 is a
// bright background, since blinking is always off).  The screen library
// writes cells straight into video_memory() exactly as a DOS program writes
// B800:0000; nothing else draws.  video_flush() sends the cells that changed
// since the last flush to the terminal.
#pragma once
#include <cstdint>
#include <string>

constexpr int video_max_columns = 132;
constexpr int video_max_rows = 50;

// Opens the backend chosen before (headless_enable) or the terminal on
// /dev/tty.  0 on success; -1 when there is no terminal or it cannot show
// 80 x 25 (the caller prints "Error in setting video mode .. Aborting").
int video_open();
// Restores the terminal (modes, main screen, cursor).  Safe to call twice,
// and from signal handlers and exit paths.
void video_close();
// Why the last video_open failed, for standard error ("" when it did not
// or when no reason is known).
std::string video_open_failure();
bool video_is_open();

uint8_t* video_memory();  // columns * rows * 2 bytes
int video_columns();
int video_rows();
bool video_monochrome();  // the terminal has no colour (TERM=dumb, vt100 ...)

void video_flush();
void video_set_cursor(int column, int row);  // 0-based screen cell
void video_cursor_visible(bool visible);
void video_bell();

// Around a child program that uses the terminal: suspend gives the terminal
// back in its own modes (blank: on a cleared screen, as the command shell
// and programs run from the file manager get it); resume takes it again and
// repaints from the grid.
void video_suspend(bool blank = false);
void video_resume();
// While suspended: waits for any key on the terminal's own screen, so that
// a program's last output can be read ("Press any key ..."); headless, it
// takes the next key of the script.
void video_wait_key_suspended();

// The cursor as last set (for the backends and tests).
int video_cursor_column();
int video_cursor_row();
bool video_cursor_is_visible();
