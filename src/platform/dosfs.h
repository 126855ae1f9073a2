// DOS file services on Linux.  Every path the program uses is a DOS path
// (drive letter, colon, backslashes, case-insensitive; relative paths are
// taken from the current drive and its current directory), and this is the
// only way any code above src/platform/ reaches files.  The drive map
// (drives.h) says what each letter is: a host directory, or a FAT12/FAT16
// floppy image or block device, which is read-only.
//
// Results follow the DOS calls they stand in for: 0 (or a count, a handle)
// on success, -1 on failure with dos_error() holding the DOS error code
// (2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 15 invalid drive, 18 no more files, 32 sharing
// violation, 33 lock violation, 80 file exists, ...).
// Device errors (drive not ready, write protect, bad sector ...) first call
// the critical-error handler, which answers retry, ignore or abort.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_errors.h"

int dos_error();

// Drives and directories.  Drive numbers: 0 = A in dos_get_drive and
// dos_set_drive; 0 = current, 1 = A in dos_get_cwd and dos_free_space.
int dos_get_drive();
int dos_set_drive(int drive);          // returns the logical drive count
int dos_logical_drives();              // the highest mapped letter, C at least
int dos_get_cwd(int drive, std::string& dir);  // "CAT\DISKS" (no drive, no leading '\'), "" at the root
int dos_chdir(const char* path);
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);
int64_t dos_free_space(int drive);     // bytes free, -1 for an invalid drive

// Files.  Modes: 0 read, 1 write, 2 read and write.  Handles are small
// non-negative numbers.
int dos_open(const char* path, int mode);
int dos_create(const char* path, int attributes);  // create or truncate, open read/write
int32_t dos_read(int handle, void* buffer, int32_t count);   // bytes read (0 at end)
int32_t dos_write(int handle, const void* buffer, int32_t count);
int32_t dos_seek(int handle, int32_t offset, int whence);    // whence 0 start, 1 current, 2 end
int dos_close(int handle);
// Forces what was written through the handle to the device (and, for a
// file the handle created, the file's directory entry too), so that a
// power cut after it loses none of it.
int dos_commit(int handle);
int dos_set_size(int handle, int32_t size);  // cut (or extend) the file to size bytes
int dos_delete(const char* path);
int dos_rename(const char* from, const char* to);
int dos_access(const char* path, int mode);  // mode 0 exists, 2 writable, 4 readable
int dos_get_file_time(int handle, uint16_t* date, uint16_t* time);
int dos_set_file_time(int handle, uint16_t date, uint16_t time);
int dos_get_attributes(const char* path);    // attribute byte, -1 on failure

// For copies that never leave half a file under the name asked for.
// dos_create_new creates a file only when nothing of that name exists (DOS
// "create new file"; error 80 when something does).  dos_replace renames
// from to to on the same drive, replacing a regular file already called to
// in one step (a crash leaves the old file or the new one, never neither),
// then flushes the directory to the device so that the new name survives a
// power cut.  dos_check_delete makes the checks of dos_delete without
// deleting (and also needs a writable directory), so that a move refuses
// at the start what it could not finish; on a diskette it is the write
// protect device error, as the delete would be.  dos_same_file: whether two
// paths name one file, however they are spelt (case, short aliases, two
// letters mapped to one directory).
int dos_create_new(const char* path, int attributes);
int dos_replace(const char* from, const char* to);
int dos_check_delete(const char* path);
bool dos_same_file(const char* a, const char* b);
// Whether this program has the file open through a handle (the catalogue's
// files while a service works on them): the file manager refuses to
// delete, move or overwrite such a file.
bool dos_is_open(const char* path);

// Locks.  dos_lock takes an exclusive lock on the whole file of a handle,
// without waiting, so that other programs that ask for it are refused; it
// is held until the handle is closed, and the system drops it when the
// process ends in any way.  0; -1 with error 33 (lock violation) when
// another program holds the file's lock, 32 (sharing violation) when this
// program already holds it through another handle, 2 when the path the
// handle was opened by no longer names its file (deleted or replaced since
// the open).  A handle that already holds the lock gets 0 again; a file
// read from a diskette needs none (0).  Locks are advisory: they bind only
// the programs that ask for them.
int dos_lock(int handle);
// The same with a shared lock: any number of programs may share it, and
// it keeps out (and is refused by) an exclusive one.  On a handle that
// already holds a lock, dos_lock and dos_lock_shared change its mode.
int dos_lock_shared(int handle);
// The identity of the file a handle has open (its device and inode
// folded into one number), to tell whether a path still names the file it
// named before; 0 when the handle has no host file or none can be had.
uint64_t dos_file_id(int handle);

// Today's date and the time of day.
void dos_get_date(int* year, int* month, int* day, int* weekday);
void dos_get_time(int* hour, int* minute, int* second, int* hundredths);

// Attribute bits of directory entries.
constexpr int dos_attr_readonly = 0x01;
constexpr int dos_attr_hidden = 0x02;
constexpr int dos_attr_system = 0x04;
constexpr int dos_attr_volume = 0x08;
constexpr int dos_attr_directory = 0x10;
constexpr int dos_attr_archive = 0x20;

// One directory entry as DOS find first / find next returns it.  Dates and
// times are packed: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | second / 2.
struct dos_entry {
  std::string name;  // 8.3, upper case, e.g. "README.TXT"; a volume label has up to 11 characters
  uint8_t attributes = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
};

// Search state: find first fills it with the matching entries in directory
// order; find next hands them out one by one.
struct dos_find {
  dos_entry entry;                // the entry found last
  std::vector<dos_entry> pending; // those still to come
  std::size_t next = 0;
};

// file pattern is a path whose last component may hold the wildcards * and ?.
// The mask works as in DOS: hidden, system and directory entries only when
// the mask asks for them; a mask of the volume bit alone returns the label.
int dos_find_first(const char* file_pattern, int attributes, dos_find* find);
int dos_find_next(dos_find* find);
// Whether an 8.3 name matches a DOS wildcard pattern, as find first
// matches them ("*.*" everything, "*" names without an extension).
bool dos_wildcard_match(const std::string& pattern, const std::string& name);

// The critical-error handler (INT 24h).  code is the error code of the
// device error (0 write protect, 2 drive not ready, 4 data error, 7 unknown
// media, 8 sector not found, 9 printer out of paper ...).  It returns
// 0 ignore, 1 retry, 2 abort.
using dos_critical_handler = int (*)(int device_error_word, int code, const char* device);
void dos_set_critical_handler(dos_critical_handler handler);
// Called by the file services (and the printer) on a device error; with no
// handler installed the answer is "fail" (ignore).  drive is 0 for A:, or
// -1 for the printer (a character device: "PRN", bit 15 of the word set).
// Returns 1 (retry) or 0 (fail: the call returns -1, or a read what it
// has); an abort answer ends the process with platform_exit(255).  A call
// that fails after a device error leaves dos_error() at 5 for a write
// protect error, 15 for an unmapped drive, else 19 + code (21 drive not
// ready, 23 data error, 26 unknown media, 27 sector not found).
int dos_critical_error(int code, int drive, bool writing);
// While the handler runs: the host's text for the error it was called for
// ("Read-only file system", "Input/output error"), "" when the host gave
// none (a drive not mapped, an image not there).
const char* dos_critical_reason();

// The host path a DOS path resolves to (for running programs); "" when it
// does not resolve to a host file.
std::string dos_host_path(const char* path);
// The host path a DOS path names, for messages: the file itself when it
// exists, else its directory's host path and the last name as given; for
// a drive that is not a host directory, the drive's source and the DOS
// path.  Never fails (the DOS path itself at worst).
std::string dos_host_name(const char* path);
