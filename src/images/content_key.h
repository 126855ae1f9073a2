// content_key.h: `duplicates --by content`: file records grouped by the
// SHA-256 of their bytes, as the image catalogue keeps it for the files
// of diskettes read in detail from an image.
//
// Invariants: a file record has a content key only when its diskette's
// image entry is trusted (the disk record carries the entry's mark,
// images.h) and the entry holds that file under the same name (letter
// case ignored) and size; every other record belongs to no group, so a
// group never joins two files on a guess.
#pragma once
#include <string>

#include "catalogue/duplicates.h"

struct db_handle;
struct index_handle;

// Reads the image catalogue beside the catalogue (open as db, with its
// Idex1) and gives the way of grouping by content, valid until the next
// call.  Null with images_problem() set when the image catalogue cannot be
// read; a catalogue without one gives a key under which no record has
// content.
const duplicate_key* images_content_key(const std::string& catalogue, db_handle* db, index_handle* idex1);
