// bulk.h: unattended cataloguing of a whole collection of diskette images
// (`korvel catalogue ...`), without the full-screen interface.
//
// Each image goes into drive A: through the image changer and is read and
// stored by the very functions the cataloguing form uses (reading.h,
// store.h, detail.h), so a diskette catalogued here gives the same records
// as one catalogued through the form with the same values.
//
// Invariants:
// - An image that cannot be read takes no disk number; every other image
//   takes the next one (after 999 comes 100, as in the form), whether it is
//   stored or skipped as already on file.
// - Each finished image is written out (db_flush) before the next is read,
//   so a run killed at any moment keeps every image it had finished.
//   Ctrl-C, SIGTERM and SIGHUP stop the run after the image in hand, with
//   the catalogue closed properly.
// - Nothing is written but the catalogue: images are only read, and those
//   inside archives only in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/buffer_count.h"

struct known_dumps;

struct bulk_request {
  bool detail = true;             // false: one summary record per diskette
  std::string tray;               // digits, 1 to 3
  int first = -1;                 // first disk number; -1: one above the tray's highest
  bool title_from_name = false;   // titles from the image names (cut to 30)
  // Titles from the DATs' names of the images they know (cut to 30); an
  // image they do not know keeps title_from_name's title or none.  The
  // dumps are ready for dat_lookup (dumps/dat_file.h).
  const known_dumps* title_dats = nullptr;
  std::string category;           // code page 437, at most 15
  std::string subject;            // code page 437, at most 15
  bool replace = false;           // replace entries already on file instead of skipping
  std::vector<std::string> paths; // images, folders, lists, archives
  int16_t buffers = buffer_count_default;  // the engine's buffer pool (--buffers)
};

// Exit statuses of a run.
constexpr int bulk_ok = 0;           // every image catalogued or skipped
constexpr int bulk_failures = 1;     // some images failed (named on standard error)
constexpr int bulk_in_use = 3;       // the catalogue is open in another program
constexpr int bulk_no_catalogue = 4; // the catalogue could not be opened or written
constexpr int bulk_interrupted = 5;  // stopped by Ctrl-C (or SIGTERM, SIGHUP) between two images

// Catalogues the images of the request into the catalogue of the data
// directory (korvl.ini in the current directory, as the program finds it),
// creating the catalogue when it does not exist yet.  One line per image on
// standard output, the progress bar and every failure on standard error.
int bulk_catalogue(const bulk_request& request);
