// remove.cpp: D in the browser -- deleting the record on display.
//
// A summary disk record or a file record is one record.  A detail disk
// record ("D") is followed by its file records: they are found one at a
// time through the second index (Idex1a: disk, tray and "R") and deleted
// until none is left.  Every record removed lowers the count on the mode
// line at once, and the screen is kept current while a long cascade runs.
//
// A delete that fails shows the error window and stops: what was removed
// stays removed, the records not yet reached stay in the catalogue (file
// records without their disk record can be removed later from the
// file-name view), and each step the engine finished leaves the files
// consistent.  The catalogue is flushed when the delete is done, however
// it ended.
#include "browse/browse.h"
#include "browse/session.h"
#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "engine/engine.h"
#include "screen/keys.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/status.h"

namespace {

void record_removed() {
  --browse_count;
  browse_count_show();
  // A look at the keyboard paints the screen (at most once a tick) and
  // keeps the clock going while many records are removed.
  keyboard_word(1);
}

// The file records of the detail disk record just deleted, whose disk and
// tray are in the field buffers.
void remove_file_records(browse_session& s) {
  field_set(fields.rec_type, "R");
  while (browse_count > 0) {
    if (cur_find(s.db, s.second_index, s.second_keys) != 2) return;
    if (rec_delete(s.db, s.second_index) != 1) {
      error_window();
      return;
    }
    record_removed();
  }
}

}  // namespace

void browse_delete(browse_session& s) {
  if (catalogue_read_only_said()) return;
  beep();
  if (status_ask("Confirm DELETE this record ... <Y/N>", {'Y', 'N'}) == 'N') {
    status_show("Aborting DELETE record request ...");
    return;
  }
  status_show("Removing records from database ... Please wait");
  if (!back_to_shown(s)) {
    beep();
    status_wait("Record not found ... Press any key");
    return;
  }
  if (rec_delete(s.db, s.main_index) != 1) {
    error_window();
  } else {
    record_removed();
    s.on_display = false;
    if (fields.rec_type[0] == 'D') remove_file_records(s);
  }
  browse_flush(s.db);
  image_view_forget(s);
}
