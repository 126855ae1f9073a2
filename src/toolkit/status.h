// status.h: the status line (rows 22-24), the mode line (row 0), the
// printer line in the desktop's top frame row, the progress box line, and
// the single-key questions asked on the status line.
//
// The status line has no state: it is whatever was written last, painted
// straight into video memory over the bottom window.  A message that waits
// for a key hides the bottom window first and shows it again afterwards
// (status_wait), so the clock's row does not cut through it.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

void status_show(const char* text);
// A short notice in the status line's lower frame row (row 24), centred
// between box joints ("╡ A: DISK07.IMG (7 of 30) ╞"): what the user should
// see beside the message without the message itself changing.  UTF-8, cut
// to 70 cells; the next status_show paints the plain frame again.
void status_notice(const char* text);
// status_show, wait_key, then the bottom window again (or a blank status
// line when the bottom window was not shown): the usual "... Press any
// key" pause.
void status_wait(const char* text);
// status_wait with text + " ... Press any key", the text cut so that the
// end always shows whole on the status line's 79 cells.
void status_wait_text(const std::string& text);
// Shows the bottom window again at (0, 22), over whatever the status line
// left there.
void bottom_window_show();

// Reads keys until one of the answers comes: a letter answer matches its
// letter in either case and comes back in upper case; any other answer
// (key_esc, key_enter, a digit) matches the key code as it is.  Any other
// key beeps, unless beep_others is false, and is read again.
int16_t wait_answer(std::initializer_list<int16_t> answers, bool beep_others = true);
// status_show(text), then wait_answer.
int16_t status_ask(const char* text, std::initializer_list<int16_t> answers,
                   bool beep_others = true);
// A Y/N question on the status line: true for Y, false for N.
bool status_yes_no(const char* text);

// Between the steps of long work that reads no key: lets the clock tick
// and brings the terminal up to date (at most once per tick), through a
// keyboard peek, which takes no key.
void keep_screen_current();

void mode_line_clear();
void printer_line_show();
void index_progress_show(int n);
// Shows "Not available yet ... Press any key" for a service still to come.
void service_not_available();
