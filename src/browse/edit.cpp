// edit.cpp: E in the browser -- correcting the text fields of the record
// on display and storing them.
//
// A disk record's title, category, subject and label comment, or a file
// record's comment, are edited in place with the field editor; then "M"
// stores the record (rec_update, which changes every index whose key
// changed) and Esc leaves the browser without storing.  After the update
// the record is found again in the main index -- a changed key moves its
// entry -- so the next step goes on from where the record now stands.
//
// The two forms use the field editor's result as the next field; F1 (a
// negative result) ends the editing like Esc, as it ends the cataloguing
// form.
#include <string>
#include <vector>

#include "browse/browse.h"
#include "browse/session.h"
#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "engine/engine.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/status.h"

namespace {

// Absolute 0-based screen positions, over the disk information window
// centred at row 4 and the comment window centred at row 16.
const form_slot disk_form[4] = {{5, 21, 30, fields.disktitle, field_text},
                                {9, 22, 15, fields.disk_cat, field_text},
                                {9, 54, 15, fields.disk_sub, field_text},
                                {10, 11, 55, fields.comment1, field_text}};
const form_slot file_form = {17, 8, 55, fields.comment2, field_text};

bool ends_edit(int16_t result, int16_t last_field) {
  return result == field_esc || result == key_esc || result > last_field || result < 0;
}

void edit_disk_record() {
  int index = 0;
  for (;;) {
    if (index >= 4) index = 0;
    if (index == 0) {
      // The old title is centred and may start left of the field.
      screen_puts(disk_form[0].column, disk_form[0].row, colour_white, colour_white,
                  std::string(38, ' ').c_str());
    }
    int16_t result = edit_form_field(&disk_form[index], index);
    if (ends_edit(result, 4)) return;
    index = result;
  }
}

void edit_file_record() {
  for (;;) {
    int16_t result = edit_form_field(&file_form, 0);
    if (ends_edit(result, 1)) return;
  }
}

}  // namespace

int16_t browse_edit(browse_session& s) {
  if (catalogue_read_only_said()) return 0;
  status_show("Enter NEW field data ... <ESC> when done");
  if (current_view == browse_view::disk)
    edit_disk_record();
  else
    edit_file_record();

  beep();
  if (status_ask("<M>odify this record ... ESC> to cnacel", {'M', key_esc}) == key_esc) return -1;
  status_show("Modifying this record");

  // The cursor goes back to the record on display (which also reads it
  // into the buffers), then the edited values are put back for the update.
  std::vector<std::string> edited;
  for (int i = 0; i < field_count; ++i) edited.emplace_back(field_buffer(i));
  bool placed = back_to_shown(s);
  for (int i = 0; i < field_count; ++i)
    field_set(field_buffer(i), edited[static_cast<std::size_t>(i)].c_str());
  if (!placed) {
    beep();
    status_wait("Record not found ... Press any key");
    back_to_shown(s);
    show_record();
    return 0;
  }

  int16_t r = rec_update(s.db, s.main_index, field_table());
  if (r != 1) {
    if (r == -1) error_window();
    browse_flush(s.db);
    // What is stored now is shown again.
    back_to_shown(s);
    show_record();
    return 0;
  }
  // Written out before the changed record is shown as stored.
  browse_flush(s.db);
  show_record();
  find_updated(s);
  return 0;
}
