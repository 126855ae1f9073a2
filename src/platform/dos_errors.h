// dos_errors.h: the error numbers of the DOS file services and the device
// error codes of the critical-error protocol, by name.
//
// The file services give DOS's own error numbers (dos_error()), which the
// program's Parts and messages rely on; a device error is the INT 24h code
// handed to the critical-error handler (0 write protect ... 12 general
// failure).  Inside the platform an attempt reports a device error as
// access_device + its code (drives_access.h).
#pragma once

// DOS error numbers.
constexpr int dos_err_function = 1;           // invalid function
constexpr int dos_err_file_not_found = 2;
constexpr int dos_err_path_not_found = 3;
constexpr int dos_err_too_many_open = 4;      // no handle left
constexpr int dos_err_access_denied = 5;
constexpr int dos_err_bad_handle = 6;
constexpr int dos_err_bad_access_code = 12;
constexpr int dos_err_bad_drive = 15;
constexpr int dos_err_current_directory = 16; // cannot remove the current directory
constexpr int dos_err_not_same_device = 17;
constexpr int dos_err_no_more_files = 18;
constexpr int dos_err_seek = 25;
constexpr int dos_err_write_fault = 29;
constexpr int dos_err_sharing = 32;           // this program holds the file already
constexpr int dos_err_lock = 33;              // another program holds the file
constexpr int dos_err_file_exists = 80;

// Device error codes (INT 24h), as the critical-error handler gets them.
constexpr int device_write_protect = 0;
constexpr int device_not_ready = 2;
constexpr int device_data_error = 4;
constexpr int device_unknown_media = 7;
constexpr int device_sector_not_found = 8;
constexpr int device_write_fault = 10;
constexpr int device_general_failure = 12;
