// images.h: the image catalogue -- where each diskette catalogued from an
// image came from -- kept beside the catalogue in a database of its own
// (the catalogue KORVEL gives KORVELIM.DB / KORVELIM.IDX).
//
// For a diskette (tray, disk number) it holds one image record (kind "I":
// the image's absolute host path, the member when the image sat in an
// archive, its size, SHA-256 and CRC-32, the time it was read, and the
// diskette's mark, below) and one file record per file of the diskette
// read in detail (kind "F": the file's name, size and SHA-256).
//
// Invariants:
// - It is the engine's own database, so it has the engine's lock, journal
//   and write-out: every operation here opens it, makes its change as one
//   epoch, writes it out (db_flush) and closes it, so a kill -9 or a power
//   cut at any moment leaves it as before or after the whole operation
//   (held open, images_hold, a batch of operations is the epoch).
// - The catalogue never needs it: nothing here is called to open the
//   catalogue, and a damaged or missing image catalogue is made again
//   empty (with a note, images_note) at its next use, never used as it is.
//   An image catalogue that is not there is made at its first record.
// - A diskette's entry is written just before the catalogue's write-out
//   that stores the diskette; a delete, a re-order and a rebuild change
//   the image catalogue just after the catalogue's.  A crash in between
//   leaves an entry whose diskette is gone or is another one (or, after a
//   delete, an entry too many); the mark tells them apart: it is
//   what the disk record held when the image was read (volume label and
//   its date, bytes used and free, files, sub-directories, cataloguing
//   date, record kind), fields no edit in Thumb thru changes and a
//   re-order carries along.  An entry is trusted only while the disk
//   record under its tray and number has its mark (images_diskette_state).
// - At most one image record per (tray, disk number): recording a diskette
//   replaces whatever was there for it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/fields.h"
#include "platform/image_digest.h"

struct db_handle;
struct index_handle;

struct image_file {
  std::string name;  // as the catalogue's file record names it
  uint64_t size = 0;
  std::string sha256;
};

struct image_entry {
  std::string tray, diskno;
  image_identity image;
  std::string read_time;  // UTC, "YYYY-MM-DD HH:MM:SS"
  std::string mark;       // images_mark of the disk record
  std::vector<image_file> files;
};

// The DOS path of the image catalogue beside a catalogue (the base name cut
// to 6 characters, then "IM": KORVEL -> KORVELIM); "" when the catalogue's
// name would give its own name back.
std::string images_name(const std::string& catalogue_path);
// The mark of a disk record (the field buffers' layout).
std::string images_mark(const catalogue_fields& disk);
// The mark of a disk record given as its 27 values in field order.
std::string images_mark_of(const std::vector<std::string>& values);
// The current time in UTC as read_time has it.
std::string images_time_now();

// The note of the last operation that found the image catalogue damaged
// and made it again empty (or "" when none did), then cleared.
std::string images_take_note();
// Why the last operation failed.
const std::string& images_problem();

// Each returns 0, or -1 with images_problem() set.
// Replaces the entry of (tray, disk number) by this one.
int images_record(const std::string& catalogue, const image_entry& entry);
// Removes the entry of (tray, disk number), if there is one (an image
// catalogue that does not exist is left so).
int images_forget(const std::string& catalogue, const std::string& tray, const std::string& diskno);
// Gives the entries of a tray their new disk numbers, all at once: an
// entry under `from` goes to `to` of the move whose mark it carries (two
// disks a tray held under one number are told apart so); an entry under a
// number moved whose mark no move carries was no longer its diskette's and
// is dropped.  Entries of numbers not moved stay as they are.
struct image_renumbering {
  std::string from, to, mark;
};
int images_renumber(const std::string& catalogue, const std::string& tray,
                    const std::vector<image_renumbering>& moves);
// Keeps the image catalogue of this catalogue open from its next use until
// images_release, for a run of many operations (bulk cataloguing, an ADD
// session), and writes it out every `batch` operations and at
// images_release instead of closing it after each: a kill loses at most
// the entries since the last write-out, never more, and leaves them as the
// journal rolls them back.  (Bulk cataloguing, with batches of 32, puts
// such entries back at its next run, by what the images hold:
// cataloguing/image_record.h; an ADD session writes each diskette out.)
// It is locked against other programs all that time.  images_release
// gives 0, or -1 when the last write-out failed.
void images_hold(const std::string& catalogue, int batch = 32);
// For a held image catalogue that exists: opens it now and makes its
// journal ready (db_ready_for_changes), so that the first diskette does
// not wait for either.
void images_ready(const std::string& catalogue);
int images_release();
// Deletes the image catalogue's files (Destroy, and a new catalogue).
int images_destroy(const std::string& catalogue);
// The entry of (tray, disk number), with its files when with_files: 1
// found, 0 none, -1 failure.
int images_find(const std::string& catalogue, const std::string& tray, const std::string& diskno,
                image_entry& out, bool with_files);
// Every entry, in tray and disk-number order (as text), with its files
// when with_files.
int images_all(const std::string& catalogue, std::vector<image_entry>& out, bool with_files);

// Whether the catalogue still holds the diskette an entry was read for,
// looked up in the open catalogue's Idex1 (disk number, tray, "H"):
enum class diskette_state { present, gone, other, failed };
diskette_state images_diskette_state(db_handle* catalogue, index_handle* idex1,
                                     const image_entry& entry);

// After the catalogue was rebuilt or given a new index file: drops the
// entries whose diskette is gone or another one (checked against the open
// catalogue) and builds the image catalogue's own index file again.  The
// number of entries dropped, or -1.
int images_tidy(const std::string& catalogue, db_handle* open_catalogue, index_handle* idex1);
// Makes the image catalogue again empty, with why in the note (what
// `korvel-db check` does when it finds it unsound).
int images_make_empty(const std::string& catalogue, const std::string& why);
