// detail.cpp: the detail cataloguing pass.
//
// The pass writes as it goes: first the disk record (rec_type "D"), then,
// in directory order, one file record per entry of the directory the filter
// names, each the field buffers after describe_entry has filled them, plus
// an optional comment.  A cancel between entries keeps every record already
// written and drops only the entry in hand, so a cancelled pass leaves a
// consistent catalogue: a "D" disk record followed by the file records of
// the entries done so far.
//
// Without comments the keyboard is only looked at (never waited for)
// between entries, so the pass runs at the speed of the directory search
// and the record adds; only Esc stops it, after a confirmation.  The
// catalogue is written out when the diskette is stored, so a crash in the
// middle of such a pass comes back to the catalogue without the diskette
// (the engine's journal), to be read again.  With comments the pass waits
// for the user at every entry, and writes out what is stored before each
// wait, so that a crash loses no comment typed but the one in hand.
//
// The storing itself (detail_store_disk, detail_store_entries) shows
// nothing; the form's pass puts its screens around it through the hooks of
// detail_steps, and bulk cataloguing runs the same steps without them.
#include "cataloguing/detail.h"

#include <cstdlib>

#include "catalogue/catalogue.h"
#include "cataloguing/image_record.h"
#include "cataloguing/reading.h"
#include "engine/engine.h"
#include "platform/dosfs.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/spinner.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

int32_t add_mode_count = 0;

namespace {

constexpr const char* working_text = "Working .... Please wait... <ESC> cancel";
constexpr const char* comment_underscores =
    "_______________________________________________________";  // 55
constexpr const char* comment_dots =
    " ....................................................... ";  // 55 between blanks

uint16_t entry_counter = 1;
int32_t entry_total = 1;
bool comments_on = false;

void record_written() {
  ++add_mode_count;
  mode_line_show("ADD", add_mode_count);
}

// The file listing window as the pass starts: the column header, its
// underline and an empty entry line.
void prepare_listing_window() {
  file_listing_header_show();
  win_printf(file_header_window, 2, 3, colour_black, colour_white, "%69s", "");
}

// Empties the disk fields after the disk record is written; what is left
// (diskno, disktray) ties the file records to their disk.
void clear_disk_fields() {
  char* disk_fields[] = {fields.disktitle, fields.disk_cat,  fields.disk_sub, fields.datemo,
                         fields.dateda,    fields.dateyr,    fields.volumeid, fields.no_files,
                         fields.no_dir,    fields.used,      fields.avail,    fields.labeldate,
                         fields.header,    fields.comment1};
  for (char* f : disk_fields) f[0] = '\0';
  field_set(fields.rec_type, "R");
}

// Empties the fields of one entry after its record is written.
void clear_entry_fields() {
  char* emptied[] = {fields.comment2, fields.filename, fields.date,   fields.size,   fields.time,
                     fields.read,     fields.hidden,   fields.system, fields.archive};
  for (char* f : emptied) f[0] = '\0';
}

// Without comments: true when the user has confirmed an abort.  Keys other
// than Esc that were typed during the pass are thrown away.
bool abort_requested() {
  for (;;) {
    if (keyboard_word(1) == 0) return false;
    uint16_t word = keyboard_word(0);
    if ((word & 0xFF) != 27) continue;
    if (status_yes_no("Abort selected ... Are You SURE? <Y/N>")) return true;
    status_show(working_text);
  }
}

// With comments: Enter saves the entry with a comment, Space or C skips it,
// Esc ends the pass.
entry_choice comment_entry() {
  int16_t answer =
      status_ask("<ENTER> saves │ <SPACE> skips │ <ESC> cancel", {' ', 'C', key_esc, key_enter});
  if (answer == ' ' || answer == 'C') return entry_choice::skip;
  if (answer == key_esc) return entry_choice::finish;
  win_show(comments_window, -1, 17, 1);
  status_show("Enter comment for this FILE ...");
  int16_t result;
  do {
    result = edit_file_comment();
  } while (result != 6 && result != field_esc && result != -1);
  if (result != 6) {
    win_hide(comments_window);
    return entry_choice::finish;
  }
  status_show("Saving ....");
  win_hide(comments_window);
  return entry_choice::save;
}

// The form's hooks around the storing steps.
void form_entry_read(const dos_entry& entry, bool first) {
  show_entry_line(entry);
  if (first) status_show(working_text);
}

entry_choice form_choose(bool first) {
  if (comments_on) {
    if (db_flush(catalogue_db) != 1) error_window();
    return comment_entry();
  }
  return !first && abort_requested() ? entry_choice::finish : entry_choice::save;
}

// After each file record: the progress line, the spinner, the percentage
// in the listing window's top border and the mode line's count.
void form_saved() {
  int32_t percentage = 100 * static_cast<int32_t>(entry_counter) / entry_total;
  screen_puts(0, 23, colour_black, colour_white, working_text);
  turning_bar_step();
  win_printf(file_header_window, -1, 0, colour_blue, colour_white, "══╡ %.2d%% Completed ╞═",
             static_cast<int>(percentage));
  ++entry_counter;
  record_written();
}

}  // namespace

int16_t detail_store_disk(int16_t (*add)()) {
  field_set(fields.header, "H");
  field_set(fields.rec_type, "D");
  image_read_begin();
  if (add() != 1) return -1;
  clear_disk_fields();
  return 1;
}

namespace {

int16_t store_entries(const detail_steps& steps) {
  dos_find find;
  if (dos_find_first(disk_filter, every_attribute, &find) != 0) return 1;
  for (bool first = true;; first = false) {
    entry_fields(find.entry);
    if (steps.entry_read) steps.entry_read(find.entry, first);
    entry_choice choice = steps.choose ? steps.choose(first) : entry_choice::save;
    if (choice == entry_choice::finish) return 1;
    if (choice == entry_choice::save) {
      if (steps.add() != 1) return -1;
      image_read_file(find.entry);
      clear_entry_fields();
      if (steps.saved) steps.saved();
    }
    if (dos_find_next(&find) != 0) return 1;
  }
}

}  // namespace

int16_t detail_store_entries(const detail_steps& steps) {
  int16_t result = store_entries(steps);
  image_read_commit();
  return result;
}

int16_t edit_file_comment() {
  fields.comment2[0] = '\0';
  screen_printf(12, 18, colour_white, colour_blue, "[%s]", comment_underscores);
  int16_t result = edit_field(14, 19, 55, fields.comment2, field_text);
  if (result == field_enter) {
    show_field(19, 13, comment_dots, fields.comment2);
    return 6;
  }
  return result;
}

int32_t detail_pass(int32_t record_count) {
  add_mode_count = record_count;
  turning_bar_reset();
  entry_counter = 1;
  entry_total = std::atoi(fields.no_files) + std::atoi(fields.no_dir);
  if (entry_total <= 0) entry_total = 1;
  prepare_listing_window();

  if (detail_store_disk(add_record) != 1) return 0;
  record_written();

  beep();
  comments_on = status_yes_no("Do you want to add COMMENTS with each file? <Y/N>");
  if (comments_on) status_show(" ");

  win_show(file_header_window, -1, 12, 1);

  detail_steps steps;
  steps.add = add_record;
  steps.entry_read = form_entry_read;
  steps.choose = form_choose;
  steps.saved = form_saved;
  if (detail_store_entries(steps) != 1) {
    win_hide(file_header_window);
    return 0;
  }
  // The diskette reaches the disk before the screen calls it complete.
  if (db_flush(catalogue_db) != 1) {
    error_window();
    win_hide(file_header_window);
    return add_mode_count;
  }
  beep();
  status_show("Cataloging of this diskette COMPLETE ... Press any key ");
  wait_key();
  win_hide(file_header_window);
  return add_mode_count;
}
