// store.h: what storing a diskette does to the catalogue, shared by the
// cataloguing form and bulk cataloguing: the on-file look-up by disk and
// tray, removing an old entry with its file records, the summary record,
// and the disk number that follows.
//
// Nothing here shows anything: results are codes with the reason left in
// db_error, and the callers put their own screens (or messages) around
// them, so the form and bulk cataloguing store exactly the same records.
#pragma once
#include <cstdint>

// Looks (diskno, disktray, "H") up in Idex1 (setting `header` to "H"):
// cur_find's result: 2 when that diskette is on file (the cursor is then on
// its disk record), 3 or -3 when it is not, -1 on failure.
int16_t find_disk_entry();

enum class removal {
  not_on_file,   // no disk record (or it could not be read: db_error says)
  read_failed,   // the disk record could not be read (db_error)
  disk_failed,   // the disk record could not be deleted (db_error); nothing removed
  files_failed,  // the disk record went, a file record could not (db_error)
  removed,       // the disk record and, for a detail entry, its file records
};

// Removes the entry of (diskno, disktray): its disk record and, when that
// was a detail entry ("D"), its file records, found through Idex1a.  count
// (the records in the catalogue) goes down by one per record removed, and
// the removal stops when it reaches 0; after each record removed,
// removed_one (when given) is called with whether it was a file record.
// The field buffers are left holding the old disk record, `rec_type` "R"
// for a detail entry.
removal remove_disk_entry(int32_t& count, void (*removed_one)(bool file_record));

// Marks the field buffers as a summary disk record (`header` "H",
// `rec_type` "S") and adds it with add, which returns 1 or -1.
int16_t store_summary(int16_t (*add)());

// The disk number that follows diskno, cut to the field's 3 characters
// (after 999 comes "100"), written back into diskno.
void advance_disk_number(char* diskno);
