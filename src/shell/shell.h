// What the shell keeps for the whole run and the entry point.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t start_drive;           // 1 = A:
extern uint16_t current_drive_at_start;  // 1 = A:, read after the templates are built
extern uint16_t logical_drive_count;

int korvel_main(int argc, char** argv);
void progress_spinner(int32_t count);
void main_dispatch(int item);
// The "Dos Shell" item: the command processor with the terminal handed
// back to it, then the main screen again.
void dos_shell();

// Ends the program from anywhere once the screen may be up: gives the
// terminal back first, then prints the text (on standard output, or on the
// error output when to_error_output is set) and exits with the code.
[[noreturn]] void shell_exit(int code, const std::string& text, bool to_error_output = false);

// The critical-error handler (INT 24h stand-in): shows the device error on
// the status line and returns 0 ignore or 1 retry; Abort ends the program
// with code 255.
int critical_error_handler(int device_error_word, int code, const char* device);
// The status-line message for a device error code, or null outside 0-12.
const char* critical_error_message(int code);
