// command_shell.h: the command shell, reached from the main menu's "Dos
// Shell" and from the file manager (F8), and the shell screen that covers
// the display while a program or the command shell runs.
//
// The terminal is handed over on a cleared screen (in the terminal's own
// colours, cursor home), so nothing the terminal showed before Korvel
// started appears above the banner; it is taken back and repainted from
// the grid afterwards.
#pragma once
#include <cstdint>

// What is printed before the command processor starts: the program's own
// line, then how to leave the command processor of this platform, where
// EXIT in capitals is not a command.
extern const char command_shell_banner[];

// Hands the terminal over, prints the banner (when given) on standard
// output, runs the command processor interactively and takes the terminal
// back when the user leaves it (the caller repaints).  When the command
// processor cannot be started: beep, "Unable to execute Command.com...
// Press any key" on the status line and a wait for a key.
void run_command_shell(const char* banner = nullptr);

// The shell screen: an empty 80 x 25 window at (0, 0) over everything.
// shell_screen_close removes it, turns blinking off, shows the mode line
// with "ADD" and record_count, and blanks the status line.
void shell_screen_open();
void shell_screen_close(int32_t record_count);
