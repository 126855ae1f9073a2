// cataloguing.h: the "Catalog a Diskette" service.
//
// catalogue_diskettes() runs the cataloguing loop: the cataloguing form,
// reading the diskette's statistics, the on-file check, and adding a
// summary record or a detail pass of one record per file.  The shell's
// menu dispatch calls it; it returns when the user leaves the form.
#pragma once

void catalogue_diskettes();
