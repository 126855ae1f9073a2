// file_copy.h: the byte copy of one file to another, by the file manager's
// copy and move and by the tray re-order's saved copies and restore.
//
// Invariants:
// - The target name never holds half a file.  The bytes go to a temporary
//   file ("~KVnnnnn.TMP") in the target's directory, which is flushed to
//   the device, given the source's date and time of last write, closed,
//   and only then renamed over the target in one step.  A copy that fails
//   half-way (disk full, a read or write error) removes the temporary file
//   and leaves the target as it was (absent, or the old file kept); a kill
//   at any moment leaves at most a stray temporary file.
// - A move never loses the file: the source is deleted only after the
//   target is complete, flushed and under its name, and a source that could
//   not be deleted (a read-only file, a diskette) is refused before
//   anything is copied.
// - A file is never copied onto itself, however the two paths are spelt.
// - Diskette drives are read-only: a target there is refused with the
//   write protect device error before a byte is written.
#pragma once
#include <cstdint>
#include <string>

// Modes: copy or move, and a flag that replaces an existing target without
// asking (the re-order's restore of the catalogue from its saved copies).
constexpr int16_t file_copy_copy = 1;
constexpr int16_t file_copy_move = 2;
constexpr int16_t file_copy_overwrite = 4;

// Copies source to target (DOS paths).  Returns 0 on success; -1 after a
// message or the user's own answer: not enough disk space ("Not enough disk
// space available .. Press any key"), a read or write that failed ("Error"
// on row 22 of the screen), a move whose source cannot be deleted ("Cannot
// MOVE this file: it cannot be deleted ... Press any key"), or a declined
// overwrite ("Target exists .... OVERWRITE? <Y/N> .."); otherwise, with
// nothing shown, the DOS error code of the allocation, open, create or
// rename that failed (5 also for a target that is a directory or the
// source itself), which the caller reports.  Nothing is shown on success.
int16_t file_copy(const char* source, const char* target, int16_t mode);

// Whether a file name (8.3, any case) is one of the temporary files the
// copy makes: "~KV", five digits, ".TMP".
bool file_copy_temporary(const std::string& name);
