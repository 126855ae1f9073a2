// image_steps.h: what the database utilities do to the image catalogue
// beside the catalogue (images/images.h), each after the catalogue's own
// change is complete on the device, with any note or failure told on the
// status line.  A failure here never undoes or fails the catalogue's
// change: the image catalogue's entries are trusted only while they match
// their diskettes, and `korvel-db check` reports those that do not.
#pragma once
#include <string>
#include <vector>

#include "images/images.h"

struct db_handle;

// After a new index file or a rebuilt data file, with the catalogue open:
// entries whose diskette is gone are dropped and the image catalogue's
// index file is made again.
void images_after_rebuild(db_handle* catalogue);
// After a re-order of the tray is complete.
// moves: each disk re-numbered, with its mark.
void images_after_reorder(const std::string& tray, const std::vector<image_renumbering>& moves);
// After the catalogue was destroyed or made again empty.
void images_after_destroy();
