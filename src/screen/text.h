// Text output into window buffers (kept, shown whenever the window is
// shown) and straight onto the screen (not kept anywhere).  Texts are the
// program's UTF-8 strings; they become code page 437 cells here, and widths
// and centring count cells.  Nothing is clipped at a window's or the
// screen's right edge (text, single cells included, runs on into the next
// row); output stops at the end of the buffer or of the screen.
#pragma once
#include <cstdint>

struct window;

int16_t win_puts(window* w, int column, int row, int foreground, int background, const char* text);
int16_t win_printf(window* w, int column, int row, int foreground, int background, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
void win_putc(window* w, int column, int row, int foreground, int background, int character);
void win_refresh_row(window* w, int row);
// Copies count cells of a window row, from column, to the screen (the
// cells the window owns there), leaving the rest of the row alone.
void win_refresh_cells(window* w, int column, int row, int count);
void screen_puts(int column, int row, int foreground, int background, const char* text);
void screen_printf(int column, int row, int foreground, int background, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void screen_putc(int column, int row, int foreground, int background, int character);

// The same for text that already is code page 437 (field values, names read
// from a diskette): the bytes become cells as they are, with no UTF-8
// decoding, so a byte pair that happens to look like UTF-8 is not merged.
int16_t win_puts_cp437(window* w, int column, int row, int foreground, int background,
                       const char* text);
void screen_puts_cp437(int column, int row, int foreground, int background, const char* text);
// win_puts_cp437 for a text written over and over at one place (a running
// count): the window's cells end up the same, but only the cells whose
// character or colour changed are written and copied to the screen.
int16_t win_update_cp437(window* w, int column, int row, int foreground, int background,
                         const char* text);
