// detail.h: the detail cataloguing pass (one file record per directory
// entry after the disk record): the form's pass with its screens, and the
// storing steps under it, which bulk cataloguing runs as well.
#pragma once
#include <cstdint>

struct dos_entry;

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

// The storing steps of a detail pass.  `add` adds the field buffers as a
// record and returns 1 or -1 (the form's add_record with its error window,
// or the catalogue's plain add); nothing else here shows anything.

// Adds the disk record (`header` "H", `rec_type` "D") and gets the field
// buffers ready for the file records: the disk fields emptied, `rec_type`
// "R", `diskno` and `disktray` kept.  1, or -1 when the add failed.
int16_t detail_store_disk(int16_t (*add)());

enum class entry_choice { save, skip, finish };

// What a caller puts around each entry; a null hook does nothing (a null
// choose saves every entry).
struct detail_steps {
  int16_t (*add)() = nullptr;
  // After entry_fields has filled the file-record fields from the entry.
  void (*entry_read)(const dos_entry& entry, bool first) = nullptr;
  // Before the entry is stored: save it, skip it, or end the pass here.
  entry_choice (*choose)(bool first) = nullptr;
  // After its record was added (the entry fields are emptied by then).
  void (*saved)() = nullptr;
};

// Walks the filter's directory with every attribute, in directory order,
// adding one file record per entry that choose lets through.  1 when the
// walk ended (the last entry, or a finish), -1 when an add failed: the
// records added before it stay.
int16_t detail_store_entries(const detail_steps& steps);
