// store.cpp: the on-file look-up, the removal of an old entry, the summary
// record and the next disk number, as plain operations on the open
// catalogue and the field buffers (see store.h).
#include "cataloguing/store.h"

#include <cstdio>
#include <cstdlib>

#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "cataloguing/image_record.h"
#include "engine/engine.h"

int16_t find_disk_entry() {
  field_set(fields.header, "H");
  const char* key[] = {fields.diskno, fields.disktray, fields.header};
  return cur_find(catalogue_db, Idex1, key);
}

// The key entries point at the live field buffers. Reading the disk record refills those buffers,
// so the later steps work from the stored record, whose number and tray are the ones searched for.
removal remove_disk_entry(int32_t& count, void (*removed_one)(bool file_record)) {
  const char* key[] = {fields.diskno, fields.disktray, fields.header};
  field_set(fields.header, "H");
  if (cur_find(catalogue_db, Idex1, key) != 2) return removal::not_on_file;
  int16_t read = catalogue_store_read(Idex1);
  if (read == -1) return removal::read_failed;
  if (read != 1) return removal::not_on_file;
  if (rec_delete(catalogue_db, Idex1) != 1) return removal::disk_failed;
  --count;
  if (removed_one) removed_one(false);
  if (fields.rec_type[0] != 'D') return removal::removed;
  // The stored type has already been tested for "D", so its buffer can now serve as the last part
  // of the file key.
  field_set(fields.rec_type, "R");
  const char* file_key[] = {fields.diskno, fields.disktray, fields.rec_type};
  // Each pass searches afresh, since the record found last time is gone; the loop ends once no
  // match is left.
  while (count > 0 && cur_find(catalogue_db, Idex1a, file_key) == 2) {
    if (rec_delete(catalogue_db, Idex1a) != 1) return removal::files_failed;
    --count;
    if (removed_one) removed_one(true);
  }
  return removal::removed;
}

int16_t store_summary(int16_t (*add)()) {
  field_set(fields.header, "H");
  field_set(fields.rec_type, "S");
  // This copies tray, number and mark from the field buffers, so it must run before add.
  image_read_begin();
  int16_t added = add();
  if (added == 1) image_read_commit();
  return added;
}

void advance_disk_number(char* diskno) {
  char text[16];
  // An empty or non-numeric field counts as 0 and gives "1"; there is no zero padding, so "009"
  // gives "10".
  std::snprintf(text, sizeof text, "%d", std::atoi(diskno) + 1);
  text[3] = '\0';
  field_set(diskno, text);
}
