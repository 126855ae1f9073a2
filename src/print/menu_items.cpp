// menu_items.cpp: the Reports Menu and Print Label Menu items
// (menu_items.h): prompts, report titles and the report calls with their
// indexes and key fields.
#include "print/menu_items.h"

#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "print/backup_form.h"
#include "print/free_form.h"
#include "print/labels.h"
#include "print/printer_output.h"
#include "print/reports.h"
#include "screen/keys.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/prompts.h"
#include "toolkit/status.h"

namespace {

enum report_item_number {
  detail_item, tray_item, filename_item, category_item, subject_item, title_item, duplicates_item
};
enum label_item_number { by_date_item, by_tray_item, backup_item, alignment_item, free_form_item };

// Check and open; false (after the beep or the open's own message) when
// the catalogue cannot be used.
bool open_catalogue() {
  if (catalogue_check() != 0) {
    beep();
    return false;
  }
  return catalogue_open() == 0;
}

// Asks a prompt into a field buffer: false on Esc.
bool ask_into(char* field, int16_t (*prompt)(char*)) {
  char value[selection_capacity];
  if (prompt(value) != 0) return false;
  field_set(field, value);
  return true;
}

int16_t ask_start_tray(char* value) { return ask_tray(value, tray_message_start); }

// After a job has ended: a report or label run that went through the
// catalogue without printing one record says so, instead of returning to
// the menu as if it had printed.
void tell_if_nothing_found(const char* message) {
  if (!report_found_nothing()) return;
  beep();
  status_wait(message);
}
const char no_records[] = "No records found for this selection ... Press any key";
const char no_labels[] = "No diskettes found for this selection ... Press any key";

// One index listing: the prompt, then the report over the index whose key
// fields are (key, type field).
void index_listing(const char* title, int16_t (*prompt)(char*), index_handle* index, char* key,
                   char* type_field, const char* type_value, int16_t code) {
  if (!ask_into(key, prompt)) return;
  report_title = title;
  char* const keys[] = {key, type_field, nullptr};
  print_index_report(catalogue_db, index, keys, type_value, code, 0, 1);
  print_job_end();
  tell_if_nothing_found(no_records);
}

void detail_listing() {
  if (!ask_into(fields.disktray, ask_start_tray) || !ask_into(fields.diskno, ask_disk)) return;
  report_title = "Detail Catalog Index Listing";
  char* const idex8_keys[] = {fields.header, nullptr};
  char* const idex1a_keys[] = {fields.diskno, fields.disktray, fields.rec_type, nullptr};
  char* const idex1_keys[] = {fields.diskno, fields.disktray, fields.header, nullptr};
  print_detail_listing(catalogue_db, Idex8, idex8_keys, Idex1a, idex1a_keys, Idex1, idex1_keys);
  print_job_end();
  tell_if_nothing_found(no_records);
}

// Labels of the disk records of one date or tray (or all): the walk in
// label mode.
void label_walk(bool by_date) {
  char* key = by_date ? fields.labeldate : fields.disktray;
  if (!ask_into(key, by_date ? ask_label_date : ask_start_tray)) return;
  char* const keys[] = {key, fields.header, nullptr};
  report_walk(catalogue_db, by_date ? Idex5 : Idex2, keys, "H", report_labels, 0, 1);
  print_job_end();
  tell_if_nothing_found(no_labels);
}

void alignment_pattern() {
  if (printer_ready_prompt() == 27) return;
  print_alignment_test();
  print_job_end();
}

}  // namespace

void report_menu_item(int item) {
  if (item < detail_item || item > duplicates_item || !open_catalogue()) return;
  fields_clear();
  switch (item) {
    case detail_item:
      detail_listing();
      break;
    case tray_item:
      index_listing("Tray Index Listing Summary", ask_start_tray, Idex2, fields.disktray,
                    fields.header, "H", report_disks);
      break;
    case filename_item:
      index_listing("Index Listing by 'FILENAME'", ask_filename, Idex4, fields.filename,
                    fields.rec_type, "R", report_files);
      break;
    case category_item:
      index_listing("Index Listing by 'CATEGORY'", ask_category, Idex6, fields.disk_cat,
                    fields.header, "H", report_disks);
      break;
    case subject_item:
      index_listing("Index Listing by 'SUBJECT'", ask_subject, Idex7, fields.disk_sub,
                    fields.header, "H", report_disks);
      break;
    case title_item:
      index_listing("Index Listing by 'DISK TITLE'", ask_title, Idex3, fields.disktitle,
                    fields.header, "H", report_disks);
      break;
    case duplicates_item:
      report_title = "Duplicate Files Listing";
      print_duplicates_report(catalogue_db, Idex4, Idex1);
      print_job_end();
      break;
  }
  catalogue_close();
}

void label_menu_item(int item) {
  switch (item) {
    case by_date_item:
    case by_tray_item:
      if (!open_catalogue()) return;
      fields_clear();
      label_walk(item == by_date_item);
      catalogue_close();
      break;
    case backup_item:
      backup_label_form();
      break;
    case alignment_item:
      alignment_pattern();
      break;
    case free_form_item:
      free_form_label_editor();
      break;
  }
}
