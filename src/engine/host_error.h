// Inside the engine: the host's reason for the last file operation that
// failed or came short (for example "No space left on device" or "File
// too large"), kept beside the engine's error code so that a caller can
// show why, not only what, failed (db_host_error in engine.h).
//
// A file operation that can fail is preceded by host_error_arm (which
// clears the C library's error number) and followed, when it failed, by
// host_error_note, which keeps the text of the error number the host left
// (nothing when it left none).  Operations that change files clear the
// kept text when they start.
#pragma once
#include <cstdint>
#include <string>

void host_error_arm();
void host_error_note();
void host_error_clear();
// Puts back a reason kept across an inner operation that cleared it.
void host_error_restore(const std::string& reason);
// The engine's code for a change of the index file that failed: 7 (an
// I/O error) when the host gave a reason (a full disk, a read-only file
// system, a device error), 9 ("Corrupted file.. Internal error") when it
// gave none, which leaves damage found in the file.  The reason is cleared
// when a changing operation starts, so it is this operation's.
int16_t tree_failure_code();
