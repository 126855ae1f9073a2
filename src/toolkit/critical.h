// critical.h: the critical-error handler, what the user sees when a drive
// is not ready, a diskette is write-protected, the printer is out of paper.
#pragma once

// Installed with dos_set_critical_handler at start-up.  Shows the device
// error on the status line and returns 0 ignore or 1 retry; Abort ends the
// program with code 255.
int critical_error_handler(int device_error_word, int code, const char* device);
// The status-line message for a device error code, or null outside 0-12.
const char* critical_error_message(int code);
