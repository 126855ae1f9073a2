// dosfs_fault.h: a test hook in the DOS file services, for fault-injection
// tests of the operations that must survive a full disk or a crash.
//
// Off until a test arms it (in the process under test).  Once armed, the
// file services count every change they are asked to make: each write,
// create, delete, rename, replace and size change, counting from 1.  From
// the n-th change on:
//   - full_disk: every write that would make its file longer is refused as
//     a full disk refuses it (nothing written, a short count, no DOS
//     error code, and the host's ENOSPC in errno for its reason); writes within a file's present size, and the other changes,
//     go through, as they do on a real full disk;
//   - io_error: every write fails as a failing device fails it (-1 with
//     the host's EIO), which goes to the critical-error handler;
//   - kill: the process is killed with SIGKILL just before the n-th change,
//     as a kill -9 from outside would kill it (no clean-up of any kind).
// With kind none the changes are only counted.  The hook costs one test of
// a flag per change when it is off.
//
// A test can also have a function called just before every change (from
// the first on, whatever the kind), with the change's number: to start
// another program at each step of an operation and see what it finds.
#pragma once
#include <cstdint>

enum class dos_fault { none, full_disk, io_error, kill };

// Arms the hook: the count starts again at 0.  n of 0 or below never fires.
void dos_fault_arm(dos_fault kind, int64_t n);
// Calls fn(n) just before the n-th change, for every change from now on;
// nullptr stops it.  The calls are made while the hook is armed.
void dos_fault_call_each(void (*fn)(int64_t change));
// The changes counted since the hook was armed (0 when it never was).
int64_t dos_fault_changes();
// The device forces (dos_commit of a file open for writing) since the hook
// was armed, with any kind: counted only, never failed.
int64_t dos_fault_commits();
// For the file services: one device force.
void dos_fault_commit();

// For the file services: one change other than a write.
void dos_fault_change();
// For the file services: one write of count bytes at position of the host
// file fd; the host error number it is to fail with (ENOSPC, EIO), or 0.
int dos_fault_write(int fd, int64_t position, int32_t count);
