// Replacing one file by another in a single step, for files that must
// never be seen half-written (an index file rebuilt beside the old one).
//
// DOS rename refuses an existing target, and deleting the target first
// leaves a moment with neither file.  dos_replace renames `from` over `to`
// on a host directory so that at every moment `to` is either the old file
// or the new one whole, then makes the directory change durable.  Both
// paths must be on the same drive.
#pragma once

// 0, or -1 with dos_error() (2 `from` missing, 5 not a host directory or
// refused, 17 another drive).  A `to` that does not exist is a plain
// rename.
int dos_replace(const char* from, const char* to);
