// cataloguing.h: the "Catalog a Diskette" service.
//
// catalogue_diskette() runs the cataloguing loop: the cataloguing form,
// reading the diskette's statistics, the on-file check, and adding a
// summary record or a detail pass of one record per file.  The shell's
// menu dispatch calls it; it returns when the user leaves the form.
#pragma once
#include <cstdint>

// -1 at once when the catalogue is missing (and not created) or cannot be
// opened or counted; 0 when the user has left ADD mode with Esc.
int16_t catalogue_diskette();

