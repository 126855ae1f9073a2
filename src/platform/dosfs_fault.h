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
//
// The device log, for power-cut tests: once a test turns it on (in the
// process under test), every change the file services make on a host file
// is appended to a log file, in the order made, each as one record:
//   'W' a write that went through: host path, offset, the bytes (a write
//       the host took in pieces gives one record per piece);
//   'S' a size change (dos_set_size): host path, the new size;
//   'F' a device force (dos_commit of a file open for writing, logged once
//       fdatasync returned): host path;
//   'C' a create (an existing file cut to nothing, or a new one): host path;
//   'D' a delete; 'R' a rename or a replace: the old and the new host path
//       (a directory too, which moves every file under it).
// A path is its length (4 bytes) and its bytes; an offset, size or count
// 8 bytes, in the host's byte order (the log is read where it was written).
// Failed calls are not logged.  Files are named by their host path, which
// each open handle keeps up to date across renames made through the file
// services; a file deleted or replaced while open is not named at all, and
// what its handles still do is not logged (no one sees that file again).  The log is written with plain appends, never forced: a test
// ends the process with a kill, which the page cache survives.  What a
// power cut would leave is for the reader of the log to work out
// (tests/dbtool/power_cut.h): a file's writes and size changes are certain
// only at its next force; directory changes are logged as made, and the
// reader may take them as durable at once, since the file services sync
// the directory of a created file at its first force and of a replace at
// once.  Off by default; one test of a flag per write or change when off.
#pragma once
#include <cstdint>
#include <string>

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

// Starts the device log in the file log_path (made anew), or stops it
// (nullptr).  False when the file cannot be made.
bool dos_fault_log_device(const char* log_path);
// For the file services: the device log's records (see above); each does
// nothing while the log is off.
void dos_fault_log_write(const std::string& host_path, int64_t offset, const void* data, int64_t count);
void dos_fault_log_size(const std::string& host_path, int64_t size);
void dos_fault_log_force(const std::string& host_path);
void dos_fault_log_create(const std::string& host_path);
void dos_fault_log_delete(const std::string& host_path);
void dos_fault_log_rename(const std::string& from, const std::string& to);
