// browse.h: "Thumb thru", the catalogue browser.
//
// browse_catalogue(mode) looks catalogue records up by a key the user
// types, in one of four modes (the Item Selection Criteria menu's items):
//
//   mode  key typed          main index  type field          view
//   1     disk and tray      Idex1       header   ("H")      disk
//   2     category           Idex6       header   ("H")      disk
//   3     subject            Idex7       header   ("H")      disk
//   4     file name          Idex4       rec_type ("R")      file
//
// and hands the search to browse_records, which shows the exact or the
// closest match and then steps through the records (next, previous,
// first, last, more with the same key), edits a record's text fields,
// deletes a record (a detail disk record with its file records) or prints
// it.  A record belongs to the browse when the first character of its type
// field is the type value, so disk and file records never mix in one view.
//
// Invariants:
// - The catalogue is open only inside browse_catalogue; it is checked
//   (with the create offer) and opened on entry and closed on every way
//   out.  The mode line shows "THUMB" and the record count, counted on
//   entry and lowered by one for every record deleted.
// - Every record shown is one of the browse's own kind, and the main
//   index's cursor stands on it whenever a command starts (after a failed
//   step it is put back), so an edit or a delete always reaches the record
//   on display and no other.
// - An edit or a delete changes every index through the engine
//   (rec_update, rec_delete) and is flushed to the files when it is done.
#pragma once
#include <cstdint>

struct db_handle;
struct index_handle;

// The lookup modes.
constexpr int browse_by_disk = 1, browse_by_category = 2, browse_by_subject = 3,
              browse_by_filename = 4;

// Runs one mode until the user presses Esc at its key prompt.  -1 when the
// catalogue is not there (and not created) or cannot be opened or counted,
// otherwise 0.
int16_t browse_catalogue(int mode);

// Searches the main index for the key fields' current contents and runs
// the command loop on what it finds.  The key field tables are the field
// buffers of the index's key fields, in key order, null-ended; the type
// field is the number of the main key field that tells the kinds apart,
// and type_value its character for this browse ('H' or 'R').  Returns 0
// when the caller is to ask for a new key, -1 when the user leaves.
int16_t browse_records(db_handle* db, index_handle* main_index, char* const* main_keys,
                       index_handle* second_index, char* const* second_keys, char type_value,
                       int type_field);

// Which view the record display draws: the disk information window, or
// the file listing and comment windows.
enum class browse_view { disk, file };
extern browse_view current_view;

// The record display: the field buffers in the current view.
void show_record();
// The disk information window cleared, with its labels and dotted
// templates.
void show_disk_template();
