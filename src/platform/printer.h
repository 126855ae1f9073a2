// printer.h: printer 0, the BIOS printer service (send a character, read
// the status byte) on the host target chosen with --printer.
//
// The target is a file (opened for appending, created when missing), a
// character device such as /dev/usb/lp0, or "|command": the command's
// words are split here (blanks separate them; '...' and "..." quote,
// backslash escapes one character; nothing else is special) and it is
// started with fork and exec, never through a shell string, with its
// standard input on a pipe and its standard output and error on /dev/null.
// The target is opened at the first status read of a print job and closed
// at the end of the job (a command then sees the end of its input and is
// waited for).
//
// Rendered targets -- "pdf:FILE", "png:FILE" and "pdf:|command" -- turn each
// job into pages for today's printers.  The platform knows nothing of
// pages: it spools the job's bytes to a temporary file (a file target like
// any other, with the same buffering and faults) and, at the end of the
// job, hands the spool to the renderer that the application registered
// with printer_set_renderer.  For a file the renderer writes FILE; for a
// command it writes a temporary PDF, which the command then gets on its
// standard input (its words split as above, no shell), and which is
// removed afterwards.  A job that prints nothing writes nothing and runs
// no command.  The spool is removed once the pages are out, or when the
// job is given up.  When the first status read of a job finds that FILE's
// directory cannot be written, or no renderer is registered, the status is
// a time-out at once.  A failed render or command latches like a failed
// write: a retry renders the same spool again.
//
// Status byte: 0x90 ready; 0x01 time-out when the target cannot be opened
// or a command has exited with bytes still owed to it (EPIPE is the same);
// 0x08 I/O error when a write fails; 0x20 out of paper on ENOSPC (or a
// quota).  A target that accepts no bytes for the moment (a command that
// does not read) is a busy printer: the send waits without a message.
//
// Invariants:
//  - Bytes are buffered towards the host and written out when the buffer
//    fills, at printer_end_job, and at printer_flush (which the keyboard
//    wait calls, so that everything sent is out whenever the program waits
//    for a key).
//  - No byte is ever dropped or written twice on account of a fault: a
//    byte the target did not take stays pending, in order.  For a command
//    the program keeps its own copy of the pipe's reading end, so whatever
//    the command had not read when it ended is taken back out of the pipe
//    and stays pending too.
//  - A fault is latched: once a write has failed, every status read gives
//    the same error bits, without touching the target, until
//    printer_retry (the user's "try again").  The next status read then
//    opens the target again if needed and delivers what is pending.
//  - SIGPIPE is ignored from the first open on, so that a reader that
//    goes away is an EPIPE status and never ends the program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t printer_status_ready = 0x90;
constexpr uint8_t printer_status_time_out = 0x01;
constexpr uint8_t printer_status_io_error = 0x08;
constexpr uint8_t printer_status_out_of_paper = 0x20;
constexpr uint8_t printer_status_error_bits = 0x29;

// The status byte.  Opens the target when it is not open; after
// printer_retry, delivers the pending bytes first.
uint8_t printer_status();
// Sends one byte: it joins the buffer (written out when the buffer fills)
// and the status after the send comes back.  A byte sent while a fault is
// latched is kept too, behind the pending ones.
uint8_t printer_send(uint8_t ch);
// The user asks to try again: the next status read opens the target anew
// when it is closed and delivers what is pending.
void printer_retry();
// Writes out what is buffered (opening the target when it is closed),
// unless a fault is latched.  Cheap when nothing is buffered.
void printer_flush();
// The end of a print job: delivers everything and closes the target (a
// command is waited for).  The status: ready, or the fault that kept bytes
// pending (the target is then left as the fault left it, and a retry and a
// further printer_end_job finish the job).
uint8_t printer_end_job();
// Drops the bytes still pending and the latched fault, and closes the
// target: the user gave up the job.
void printer_discard();
// Bytes pending (buffered or held back by a fault), for tests.
std::size_t printer_pending();

// Capture: while `sink` is set, every byte sent is appended to it instead
// of going to the target, and the status is always ready (the target is
// not touched, nothing pending is delivered).  For a program that wants
// the bytes of a job rather than printing them (the label picture of a
// web page).  nullptr ends the capture.
void printer_capture(std::string* sink);

// Renders the job spooled in the host file `spool` as `format` ("pdf" or
// "png") into the host path `output`: the number of pages written (0 when
// the job printed nothing and nothing was written), or minus an errno
// value (ENOSPC or EDQUOT: out of paper; a path that cannot be created:
// time-out; anything else: I/O error).
using printer_renderer = int64_t (*)(const std::string& spool, const std::string& format,
                                     const std::string& output);
// The renderer of the rendered targets (nullptr: none, such targets time out).
void printer_set_renderer(printer_renderer renderer);
// Whether a target is a rendered one: its format ("pdf", "png") and the
// rest (a file, or "|command").
bool printer_target_rendered(const std::string& target, std::string* format = nullptr,
                             std::string* rest = nullptr);
