// detail.h: the detail cataloguing pass (one file record per directory
// entry after the disk record), used by the cataloguing loop.
#pragma once
#include <cstdint>

// The number of records in the catalogue while ADD mode runs.  The loop and
// the detail pass both keep it up to date and show it on the mode line.
extern int32_t add_mode_count;

// Stores the disk record from the field buffers (`header` "H", `rec_type`
// "D"), then one file record per entry of the filter's directory, asking
// for a comment per entry when the user wants comments.  Cancelling keeps
// what was written.  Takes the record count before the disk record and
// returns the count afterwards, or 0 when writing a record failed
// (add_mode_count is right either way).
int32_t detail_pass(int32_t record_count);

// Empties `comment2` and edits it in the comment field: 6 after Enter,
// otherwise the field editor's result (90 for Esc).
int16_t edit_file_comment();
// Adds one file record and shows the progress; false when the add failed.
bool save_file_record();
