// session.h: what the pieces of one browse share -- the search it runs
// (indexes, key fields, kind of record), the record on display, the
// record count -- and the commands that change or print that record.
//
// Invariants:
// - `shown` is a copy of the field buffers as the record on display was
//   read (on_display says whether there is one), and the main index's mark
//   is set on that record's entry whenever it is shown.  back_to_shown puts
//   the cursor and the buffers back on it, through the mark, or, should the
//   mark have moved, by looking its key up and comparing whole records, so
//   of two records with equal keys the one on display is found.
// - browse_count is the number of records in the catalogue; every record
//   removed lowers it by one and repaints the mode line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct db_handle;
struct index_handle;

struct browse_session {
  db_handle* db = nullptr;
  index_handle* main_index = nullptr;
  char* const* main_keys = nullptr;  // field buffers, null-ended
  index_handle* second_index = nullptr;
  char* const* second_keys = nullptr;
  char type_value = 'H';
  int type_field = 0;
  std::vector<std::string> shown;  // the 27 values of the record on display
  bool on_display = false;
};

// The records in the catalogue while Thumb thru runs.
extern int32_t browse_count;
// The mode line with "THUMB" and browse_count.
void browse_count_show();

// True when the record in the field buffers is of the browse's kind.
bool type_matches(const browse_session& s);
// Shows the record in the field buffers, remembers it as the record on
// display and marks its entry.
void display_current(browse_session& s);
// Puts the main index's cursor and the field buffers back on the record on
// display.  False when there is none or it cannot be found.
bool back_to_shown(browse_session& s);
// Finds the record now in the field buffers (just written by an update)
// in the main index and makes it the record on display again.
bool find_updated(browse_session& s);

// E: edits the record on display and asks whether to store it.  -1 when
// the user leaves the browser (Esc at the modify question), 0 otherwise.
int16_t browse_edit(browse_session& s);
// D: asks, then deletes the record on display (a detail disk record with
// its file records).  The browser asks for a new key afterwards.
void browse_delete(browse_session& s);
// R: prints the record on display.
void browse_print(browse_session& s);

// The image catalogue's entries, read for one browse (image_view.cpp).
void image_view_load();
// The image of the disk record on display, in the status line's lower
// frame (nothing when none is on file for it).
void image_view_notice(const browse_session& s);
// I: the file manager on the image of the disk record on display, as drive
// A:; or why it cannot be.
void browse_image(browse_session& s);
// After a delete: the deleted disk record's entry leaves the image
// catalogue (the catalogue was written out first).
void image_view_forget(const browse_session& s);

// Writes what an edit or a delete changed through to the catalogue's
// files, so a crash afterwards loses nothing that was finished.
void browse_flush(db_handle* db);
