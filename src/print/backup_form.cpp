// backup_form.cpp: the "Backup Diskette Labels" item -- the backup label
// form, then the labels (backup_form.h).
//
// The backup label form keeps its four values in field buffers of the
// working record (series title in disktitle, "# disks in backup" in
// disktray, path in comment1, comment in comment2); nothing reaches the
// catalogue.  Entering a field empties it first, so every visit starts
// blank.
#include "print/backup_form.h"

#include "catalogue/fields.h"
#include "print/labels.h"
#include "print/printer_output.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/window.h"
#include "toolkit/templates.h"

namespace {

// The form's fields, as offsets inside the backup label window.
struct form_field {
  int16_t row, column, length;
  char* buffer;
  int16_t input_class;
};
const form_field backup_form[] = {
    {1, 20, 30, fields.disktitle, field_text},
    {2, 20, 3, fields.disktray, field_number},
    {3, 12, 50, fields.comment1, field_text},
    {4, 12, 50, fields.comment2, field_text},
};
constexpr int backup_form_fields = 4;

// The form's edit loop: the value that ends it (90 for Esc, any other for
// "print").
int16_t edit_backup_form() {
  int16_t next = 0;
  while (next >= 0 && next < backup_form_fields) {
    const form_field& f = backup_form[next];
    form_slot slot{static_cast<int16_t>(backup_label_window->top + f.row),
                   static_cast<int16_t>(backup_label_window->left + f.column), f.length, f.buffer,
                   f.input_class};
    field_set(f.buffer, "");
    int16_t result = edit_form_field(&slot, next);
    // F1 is the form's "done", as in the other forms of the program; a
    // field editor without memory for its work copy ends it as Esc does.
    if (result == key_f1) result = backup_form_fields;
    if (result == -1 || result == key_esc) result = field_esc;
    next = result;
  }
  return next;
}

}  // namespace

void backup_label_form() {
  win_show(backup_label_window, -1, 4, 1);
  if (edit_backup_form() != field_esc) {
    print_backup_labels();
    print_job_end();
  }
  win_hide(backup_label_window);
}
