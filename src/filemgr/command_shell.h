// command_shell.h: the command shell, reached from the main menu's "Dos
// Shell" and from the file manager.
#pragma once

// Hands the terminal over, prints the banner (when given) on standard
// output, runs the command processor interactively and takes the terminal
// back when the user leaves it (the caller repaints).  When the command
// processor cannot be started: beep, "Unable to execute Command.com...
// Press any key" on the status line and a wait for a key.
void run_command_shell(const char* banner = nullptr);
