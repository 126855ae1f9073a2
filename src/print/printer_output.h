// printer_output.h: the character output every report and label goes
// through, with line counting, automatic form feeds, the shared line
// buffer, the printer's two windows ("Please Ready Your Printer .." before a
// job, "Printer NOT READY .." on a fault), the Esc check between records
// and the "Record(s) printed" counter.
//
// Every byte goes to printer 0 (platform/printer.h) one at a time, with a
// status read before it.  Texts are sent as they are held: field values
// are code page 437 bytes, and the program's own printed texts are ASCII.
//
// Invariants:
//  - A page holds 59 line ends: the line end that brings print_line_count
//    to 60 is followed at once by a form feed, which sets it to 1 and
//    raises print_page_number.  The counters are set by their users before
//    each job (reports to 1, labels as their code says) and changed here
//    only by line ends and form feeds.
//  - A fault is shown in the not-ready window; Enter tries again and no
//    byte is lost or sent twice (the platform keeps what the target did not
//    take); Esc makes the operation in hand give -1.
//  - Each print job ends with print_job_end, which delivers what is still
//    held (a command then sees the end of its input).
//
// Results: 0 success, -1 after Esc in the not-ready window, except where a
// line says otherwise.
#pragma once
#include <cstdint>
#include <string>

// Lines printed on the current page, from 1, and the number printed in
// report page headers.
extern int16_t print_line_count;
extern int16_t print_page_number;
// The shared line buffer that reports and labels format a line into.
extern std::string line_buffer;

// Waits until the printer is ready; on a fault shows the not-ready window,
// where Enter tries again and Esc gives -1.
int16_t printer_wait_ready();
int16_t print_char(uint8_t ch);
// Every character of s and then its terminating NUL.
int16_t print_string(const char* s);
inline int16_t print_string(const std::string& s) { return print_string(s.c_str()); }
// ch n times: n (nothing sent when n <= 0), or -1 at the first failure.
int16_t print_repeat(int n, char ch);
// CR LF after a status wait (-1 and nothing sent when the wait failed);
// counts the line and sends the form feed at line 60.
int16_t print_line_end();
int16_t print_cr();
// FF; line counter 1 and page number + 1 (both unchanged on -1).
int16_t print_form_feed();
// print_string of the line buffer, print_line_end, empty the buffer.
int16_t print_line_buffer();
// Formats into the line buffer (replacing what it held).
void line_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Please Ready Your Printer ..": 27 for Esc, 0 for Enter.
int16_t printer_ready_prompt();
// Looks at the keyboard without waiting; a waiting key is read.  Esc
// prints "-Aborted by user-" and a form feed and gives -1; other keys are
// thrown away (0).
int16_t check_abort();
// "Record(s) printed [c] nnnn" on row 1 of the print progress window, with
// the next character of the turning bar.
void show_printed_count(int32_t n);

// The end of a print job: what is still held goes to the target.  A fault
// shows the not-ready window: Enter tries again, Esc gives up what is
// still held (-1).
int16_t print_job_end();
