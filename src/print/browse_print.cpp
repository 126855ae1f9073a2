// browse_print.cpp: the browser's "Entire Record" (browse_print.h).
#include "print/browse_print.h"

#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "engine/engine.h"
#include "print/printer_output.h"
#include "print/reports.h"
#include "toolkit/catalogue_screen.h"

int16_t print_file_entry() {
  line_buffer.clear();
  if (printer_ready_prompt() == 27) return -1;
  line_printf("Disk# %3s     Tray# %3s   File type: %-13s", fields.diskno, fields.disktray,
              fields.type);
  // Only this first line's result is checked; the rule, headings and detail line after it are sent
  // without a test, so a later failure still gives 0.
  if (print_line_buffer() < 0) return -1;
  print_repeat(80, '-');
  print_line_end();
  print_file_headings();
  print_detail_line(report_detail);
  print_line_end();
  print_line_end();
  return 0;
}

void print_entire_record(db_handle* db, index_handle* main_index, char* const* main_keys,
                         const char* type_value) {
  // Only the first character counts, and a null type_value takes the disk branch.
  if (type_value && type_value[0] == 'R') {
    print_file_entry();
  } else {
    char* const idex1a_keys[] = {fields.diskno, fields.disktray, fields.rec_type, nullptr};
    // The mark must be set before the report reads other records through the same field buffers.
    cur_set_mark(db, main_index);
    print_disk_report(db, main_index, main_keys, Idex1a, idex1a_keys);
    // Unless the mark is reached (1), nothing is read again and the buffers stay as the report
    // left them.
    if (cur_goto_mark(db, main_index) == 1) read_current_record(main_index);
  }
  // Reached on both branches, even when print_file_entry was cancelled, since its result is
  // dropped.
  print_job_end();
}
