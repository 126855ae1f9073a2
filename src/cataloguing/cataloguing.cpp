// cataloguing.cpp: the "Catalog a Diskette" service (ADD mode).
//
// A loop over diskettes.  For each one the user fills in the cataloguing
// form (disk number, tray, title, category, subject, label comment) and
// presses F1; the program looks the disk and tray up in Idex1 and offers
// to replace an entry that is already on file (removing its file records
// too), reads the diskette named by the filter, shows what it found, offers
// a label, and stores a summary (one disk record) or a detail catalogue
// (detail.cpp).  The form then comes back for the next diskette with the
// disk number one higher and the other values kept, until Esc.
#include "cataloguing/cataloguing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cataloguing/detail.h"
#include "cataloguing/image_record.h"
#include "cataloguing/reading.h"
#include "cataloguing/store.h"
#include "engine/engine.h"
#include "filemgr/file_manager.h"
#include "images/images.h"
#include "print/labels.h"
#include "print/printer_output.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/settings.h"
#include "toolkit/spinner.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

// The cataloguing form: absolute 0-based screen positions.
const form_slot form[6] = {
    {6, 35, 3, fields.diskno, field_number},    {7, 35, 3, fields.disktray, field_number},
    {8, 35, 30, fields.disktitle, field_text},  {6, 54, 15, fields.disk_cat, field_text},
    {7, 54, 15, fields.disk_sub, field_text},   {9, 12, 55, fields.comment1, field_text}};

// The six form values, kept while the field buffers are overwritten.
struct form_values {
  std::string diskno, disktray, disktitle, disk_cat, disk_sub, comment1;
};

form_values keep_form() {
  return {fields.diskno,   fields.disktray, fields.disktitle,
          fields.disk_cat, fields.disk_sub, fields.comment1};
}

void restore_form(const form_values& v) {
  field_set(fields.diskno, v.diskno.c_str());
  field_set(fields.disktray, v.disktray.c_str());
  field_set(fields.disktitle, v.disktitle.c_str());
  field_set(fields.disk_cat, v.disk_cat.c_str());
  field_set(fields.disk_sub, v.disk_sub.c_str());
  field_set(fields.comment1, v.comment1.c_str());
}

// Redraws the six fields over the form's dotted templates (1-based rows
// and columns).
void show_form_fields() {
  static const std::string dots3 = " ... ";
  static const std::string dots15 = " " + std::string(15, '.') + " ";
  static const std::string dots30 = " " + std::string(30, '.') + " ";
  static const std::string dots55 = " " + std::string(55, '.') + " ";
  show_field(7, 36, dots3.c_str(), fields.diskno);
  show_field(8, 36, dots3.c_str(), fields.disktray);
  show_field(9, 36, dots30.c_str(), fields.disktitle);
  show_field(7, 55, dots15.c_str(), fields.disk_cat);
  show_field(8, 55, dots15.c_str(), fields.disk_sub);
  show_field(10, 13, dots55.c_str(), fields.comment1);
}

void show_count() { mode_line_show("ADD", add_mode_count); }

// Steps 3 and 4: the form.  True when F1 ended it, false for Esc.
bool edit_form() {
  show_count();
  clear_reading_fields();
  std::string today = today_mmddyy();
  win_printf(catalog_info_window, 27, 5, colour_red, colour_white, " %s", today.c_str());
  win_show(catalog_info_window, 8, 5, 1);
  // The kept values of the last diskette show in the form at once.
  show_form_fields();

  int index = 0;
  for (;;) {
    if (index < 0 || index > 5) index = 0;
    status_show(index == 5
                    ? "Enter a LABEL COMMENT ... │ <CTRL-P>review DISK contents │ <ESC> cancel"
                    : "Enter Diskette Label Info ...│ <CTRL-P>review DISK contents │ <ESC> cancel");
    int16_t result = edit_form_field(&form[index], index);
    if (result == key_f1) {
      // A disk record needs its disk number and tray: without them it
      // could never be found again by disk and tray.
      if (fields.diskno[0] == '\0' || fields.disktray[0] == '\0') {
        beep();
        index = fields.diskno[0] == '\0' ? 0 : 1;
        continue;
      }
      return true;
    }
    if (result == key_esc || result == field_esc) return false;
    if (result == field_ctrl_p) {
      beep();
      ask_filter();
      file_manager(disk_filter, sizeof disk_filter, add_mode_count);
      show_form_fields();
      index = 0;
      continue;
    }
    index = result;
  }
}

// Step 5: is the disk and tray on file?  True when it is and the user has
// agreed to replace it; *back is set when the form must come back.
bool on_file_question(bool* back) {
  *back = false;
  int16_t found = find_disk_entry();
  if (found == -1) {
    error_window();
    *back = true;
    return false;
  }
  if (found != 2) return false;
  beep();
  beep();
  if (status_ask("This entry IS currently on file! .... <C>ontinue  <ESC> cancel",
                 {'C', key_esc}) == key_esc) {
    *back = true;
    return false;
  }
  beep();
  if (!status_yes_no("This will DELETE this Disk catalog ... Confirm <Y/N>")) {
    *back = true;
    return false;
  }
  return true;
}

// Step 6: removes the old entry, and its file records when it was a detail
// entry.  False when the old disk record could not be removed.
bool remove_old_entry() {
  status_show("Removing records from database ... Please wait");
  turning_bar_reset();
  form_values kept = keep_form();
  // Thousands of file records take a while: keep the count, the turning
  // bar and the clock moving on the screen.
  removal result = remove_disk_entry(add_mode_count, [](bool file_record) {
    show_count();
    if (!file_record) return;
    turning_bar_step();
    keep_screen_current();
  });
  if (result == removal::read_failed || result == removal::disk_failed ||
      result == removal::files_failed)
    error_window();
  fields_clear();
  restore_form(kept);
  field_set(fields.header, "H");
  fields.rec_type[0] = '\0';
  return result == removal::removed || result == removal::files_failed;
}

// Step 11: the label question.  <P> prints the diskette's label from the
// field buffers and goes on; <L> prints the alignment pattern and asks
// again (the message stays); <N> goes on.  Esc at the ready prompt only
// skips the label.
void label_question() {
  beep();
  for (;;) {
    int16_t answer = status_ask(
        "│ <P>rint diskette LABEL │ <L>abel Alignment test │ <N>o Label │", {'P', 'L', 'N'});
    if (answer == 'N') return;
    if (printer_ready_prompt() == 27) return;
    if (answer == 'P') {
      print_disk_label();
      print_job_end();
      return;
    }
    print_alignment_test();
    print_job_end();
  }
}

// Step 13, summary: one disk record.
void save_summary() {
  status_show("Saving this catalog ... ");
  if (store_summary(add_record) != 1) return;
  ++add_mode_count;
  show_count();
  // Written out before the screen calls it complete: a crash while the
  // message waits for its key loses nothing it announced.
  if (db_flush(catalogue_db) != 1) {
    error_window();
    return;
  }
  beep();
  status_wait("Cataloging of this Diskete has been COMPLETED ...  Press any key");
}

// Step 14: the next disk number, cut to the form's three characters.
void next_disk_number(const form_values& entered) {
  restore_form(entered);
  advance_disk_number(fields.diskno);
}

void leave() {
  status_show("Exiting ADD mode ...   ");
  mode_line_clear();
  printer_line_show();
  if (images_release() != 0) status_wait_text(images_problem());
  catalogue_close();
  win_hide(catalog_info_window);
  bottom_window_show();
}

}  // namespace

int16_t catalogue_diskette() {
  if (catalogue_check() != 0) return -1;
  if (catalogue_open() != 0) return -1;
  if (catalogue_read_only_said()) {
    catalogue_close();
    return -1;
  }
  fields_clear();
  win_hide(bottom_window);
  status_show("Checking Database ... Please wait ...");
  add_mode_count = count_records("ADD");
  if (add_mode_count < 0) {
    catalogue_close();
    bottom_window_show();
    return -1;
  }
  // The image catalogue stays open for the session and is written out
  // with each diskette.  The catalogue's journal is made ready while the
  // form is filled in (a failure there is reported by the first change).
  images_hold(catalogue_path, 1);
  db_ready_for_changes(catalogue_db);
  images_ready(catalogue_path);

  for (;;) {
    if (!edit_form()) break;
    bool back = false;
    if (on_file_question(&back) && !remove_old_entry()) back = true;
    if (back) continue;

    do {
      ask_filter();
    } while (!drive_check());
    if (diskette_prompt() != 0) break;

    form_values entered = keep_form();
    status_show("Reading disk information ... Please wait");
    read_disk_statistics();
    show_disk_information();
    win_hide(catalog_info_window);
    win_show(disk_info_window, -1, 4, 1);

    beep();
    if (!status_yes_no("Is this acceptable? .. <Y/N>")) {
      win_hide(disk_info_window);
      continue;
    }
    status_show(" ");
    label_question();

    beep();
    if (status_yes_no("ADD this to DATABASE? <Y/N>")) {
      beep();
      if (status_ask("Do you want a <S>UMMARY or <D>ETAIL reading?", {'S', 'D'}) == 'S') {
        save_summary();
      } else {
        field_set(fields.header, "H");
        field_set(fields.rec_type, "D");
        status_show("Doing detail cataloging ... ");
        detail_pass(add_mode_count);
      }
      // A pass that stopped short (cancelled, failed) is written out here
      // with what it stored; a finished one was written out before its
      // COMPLETE message, and this finds nothing left to write.
      if (db_flush(catalogue_db) != 1) error_window();
      else if (std::string note = image_read_note(); !note.empty()) status_wait_text(note);
    }
    win_hide(disk_info_window);
    next_disk_number(entered);
  }
  leave();
  return 0;
}
