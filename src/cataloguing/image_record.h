// image_record.h: what cataloguing tells the image catalogue
// (images/images.h) about the diskette it stores.
//
// image_read_begin is called as the disk record is stored, image_read_file
// after each file record of a detail pass, image_read_commit when the
// diskette's records are all stored (the summary record added, the detail
// pass ended), before the catalogue is written out: the image catalogue
// is written first, so a crash before the catalogue's write-out leaves an
// entry whose diskette is not in the catalogue -- never trusted, and put
// right when the diskette is catalogued again -- rather than a diskette
// that would keep no entry.  A diskette read from an
// image (a --drive image, an image of the changer, one inside an archive)
// gets its entry: the image's identity, taken when the disk record is
// stored, and the SHA-256 of every file stored in detail; a diskette read
// from anything else (a host directory, a floppy drive) takes away any
// entry its tray and number had, since that image is not this diskette.
//
// Invariants: files are read only from an image, and only to hash them;
// nothing is written to a diskette.  A file that cannot be read is left
// out of the entry, never given a hash of part of it.
#pragma once
#include <string>

struct dos_entry;

// The field buffers hold the disk record about to be added.
void image_read_begin();
// The entry just stored as a file record.
void image_read_file(const dos_entry& entry);
// Records the diskette begun (if any) in the image catalogue beside the
// catalogue (written out when it returns).
void image_read_commit();
// A diskette skipped as already on file (bulk cataloguing; the cursor of
// Idex1 on its disk record, the field buffers holding what was just read):
// when it was read from an image, the disk record on file says what was
// just read (label and its date, bytes used and free, files,
// sub-directories) and the image catalogue holds no entry it bears out,
// the entry is made now, its files hashed again -- what a run killed
// before the image catalogue's write-out leaves to do.
void image_read_heal();
// What the user should be told of the last commit, then forgotten ("" for
// nothing): the note of an image catalogue made again, or why the entry
// could not be written.
std::string image_read_note();
