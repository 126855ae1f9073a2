// What every file service does first: take the DOS path apart, find what
// is behind its drive, and run the operation under the critical-error
// protocol (retry while the handler says retry).
//
// An attempt returns 0 for success, a DOS error (1..99), or access_device +
// an INT 24h code for a device error.  A device error goes to the critical
// error handler; retry runs the attempt again, ignore (or no handler) makes
// the call fail with the DOS error that goes with the device error.
#pragma once
#include <string>

#include "platform/drives.h"
#include "platform/fat.h"

constexpr int access_device = fat_device;

// A located path: its drive, what the drive is right now, and the parsed
// path.  root is the host path of the drive's source; memory holds the
// image when the drive's changer has one from an archive in it.
struct access_target {
  dos_path path;
  drive_kind kind = drive_kind::none;
  std::string root;
  std::shared_ptr<const std::vector<uint8_t>> memory;
};

// Mounts the FAT volume of an image target (from memory or from root),
// whatever its format (platform/drive_image.h).
int access_mount(const access_target& target, fat_volume& volume);

// Parses the path and looks at its drive.  Returns 0, a DOS error (15 bad
// drive letter, 3 bad path), or access_device + 2 when the drive is not
// mapped or its source is missing (drive not ready).
int access_locate(const char* path, access_target& target);
// The same for a drive number (0 = A).
int access_locate_drive(int drive, access_target& target);

// The DOS error a call fails with after a device error was not retried.
int access_failure_error(int device_code, int drive);

// What a Retry does before the attempt runs again: after "Drive not
// ready" on a drive with an image changer, the next image goes in.
void access_before_retry(int device_code, int drive);

// Runs attempt until it does not report a device error, or the handler
// answers other than retry.  Returns 0 or the DOS error, and sets dos_error.
template <class Attempt>
int access_run(int drive, bool writing, Attempt attempt) {
  for (;;) {
    int rc = attempt();
    if (rc < access_device) return rc;
    int code = rc - access_device;
    int answer = dos_critical_error(code, drive, writing);
    if (answer == 1) {
      access_before_retry(code, drive);
      continue;
    }
    return access_failure_error(code, drive);
  }
}

// Sets the DOS error of the last call (0 clears it).
void access_set_error(int error);
// The host's error number behind the device error about to go to the
// critical-error handler (0: none), for dos_critical_reason.
void access_note_reason(int host_errno);
