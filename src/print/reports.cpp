// reports.cpp: the index reports, the detail listing, the browser's disk
// report and the label mode of the walk (reports.h).
//
// A record that cannot be read, or a cursor that fails, ends the walk in
// hand after the engine error window (read_current_record shows it for a
// read; a cursor failure is shown here), so a damaged catalogue stops the
// job instead of looping.
#include "print/reports.h"

#include <cstring>
#include <vector>

#include "catalogue/duplicates.h"
#include "catalogue/fields.h"
#include "engine/engine.h"
#include "print/labels.h"
#include "print/printer_output.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/settings.h"
#include "toolkit/templates.h"

std::string report_title;

namespace {

int16_t report_code = 0;
// Records printed so far plus one, shown before each record.  Counted in 32
// bits so that a catalogue of more than 32,767 records does not show a
// negative count.
int32_t printed_count = 1;
std::string selection;       // the selection value of the report in hand
std::string selection_text;  // the value, or "ALL"
// True once the walk in hand has looked at every record it could print (it
// reached the end of its index or found no start): with nothing printed,
// the selection matched no record.  A cancel, an abort or a failure leaves
// it false.
bool walk_completed = false;

void start_report(int16_t code, const char* value) {
  print_line_count = 1;
  print_page_number = 1;
  printed_count = 1;
  walk_completed = false;
  report_code = code;
  selection = value ? value : "";
  selection_text = selection.empty() ? "ALL" : selection;
}

void count_shown() { show_printed_count(printed_count++); }
void progress_show() { win_show(print_progress_window, 5, 4, 1); }
void progress_hide() { win_hide(print_progress_window); }

bool begins_with(const char* text, const std::string& prefix) {
  return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// The size column: "<VOL ID>" for the volume label, "<DIR>" for a
// directory, else the size.
const char* size_text() {
  if (fields.type[0] == 'V') return "<VOL ID>";
  if (fields.type[0] == 'D') return "<DIR>";
  return fields.size;
}

// The values of a table of key buffers as they stand now.
std::vector<std::string> key_values(char* const* keys) {
  std::vector<std::string> values;
  for (; *keys; ++keys) values.emplace_back(*keys);
  return values;
}
std::vector<const char*> key_table(const std::vector<std::string>& values) {
  std::vector<const char*> table;
  for (const std::string& v : values) table.push_back(v.c_str());
  table.push_back(nullptr);
  return table;
}

// A cursor move's result: true on a record; a failure shows the error
// window.
bool on_record(int16_t rc) {
  if (rc == -1) error_window();
  return rc == 1;
}

// A step of the walk's cursor: on_record, and the end of the index (or an
// empty one) completes the walk.
bool step(int16_t rc) {
  if (rc == -2 || rc == -3) walk_completed = true;
  return on_record(rc);
}

void end_of_report_line() {
  print_repeat(33, ' ');
  print_string("-End of report-");
}

// The end of an index report: its closing line, the page out, the
// printed-records window gone, the line ended; the report's result.
int16_t end_of_report(int16_t result) {
  end_of_report_line();
  print_form_feed();
  progress_hide();
  print_line_end();
  return result;
}

// Appends text to the line buffer as printf's %[-]WIDTH[.MOST]s puts it:
// at most `most` characters (0: all), padded with blanks to `width`, on
// the left unless `left`.
void append_padded(const char* text, std::size_t width, bool left, std::size_t most = 0) {
  std::size_t n = most ? strnlen(text, most) : std::strlen(text);
  if (!left && n < width) line_buffer.append(width - n, ' ');
  line_buffer.append(text, n);
  if (left && n < width) line_buffer.append(width - n, ' ');
}

// A comment that may need a second line: up to `width` characters go on
// the line in hand (padded to the width); the rest goes on the next line
// after `indent` blanks.
int16_t print_with_comment(const char* lead, int width, int indent) {
  const char* comment = fields.comment2;
  std::size_t n = std::strlen(comment);
  if (n == 0) return print_line_buffer();
  line_buffer += lead;
  if (n <= static_cast<std::size_t>(width)) {
    line_buffer += comment;
    line_buffer.append(static_cast<std::size_t>(width) - n, ' ');
    return print_line_buffer();
  }
  line_buffer.append(comment, static_cast<std::size_t>(width));
  if (print_line_buffer() < 0 || print_repeat(indent, ' ') < 0) return -1;
  line_buffer = comment + width;
  return print_line_buffer();
}

}  // namespace

int16_t print_page_header(int16_t code) {
  print_repeat(40 - static_cast<int>(report_title.size()) / 2, ' ');
  line_buffer = report_title;
  print_line_buffer();
  std::string today = today_mmddyy();
  if (code == report_detail) {
    print_string(today);
    print_repeat(60, ' ');
    line_printf("Page %d", print_page_number);
    print_line_buffer();
    print_repeat(80, '=');
    print_line_end();
    line_printf("Disk title-> %s", fields.disktitle);
    print_line_buffer();
    line_printf("  Disk #: %-3s     Tray: %-3s                        Cataloged on: %9s",
                fields.diskno, fields.disktray, fields.labeldate);
    print_line_buffer();
    line_printf("Category: %-15s                               Subject: %-15s", fields.disk_cat,
                fields.disk_sub);
    print_line_buffer();
    print_repeat(28, '-');
    print_string(" Diskette Statistics ");
    print_repeat(30, '-');
    print_line_end();
    line_printf("Volume Label: %-15s                        Created on: %2s/%2s/%2s",
                fields.volumeid, fields.datemo, fields.dateda, fields.dateyr);
    print_line_buffer();
    line_printf("  Bytes used: %-8s                                     Free: %-8s", fields.used,
                fields.avail);
    print_line_buffer();
    line_printf("  # of Files: %-8s                          Sub-directories: %-8s",
                fields.no_files, fields.no_dir);
    print_line_buffer();
    print_repeat(80, '=');
    print_line_end();
    line_printf("  --> %-55s <--", fields.comment1);
    print_line_buffer();
    print_repeat(80, '-');
    print_line_end();
    return 0;
  }
  if (code != report_disks && code != report_files && code != report_duplicates) return 0;
  line_printf("%8s   Selection Criteria = %-30.30s         Page %d", today.c_str(),
              selection_text.c_str(), print_page_number);
  print_line_buffer();
  print_repeat(80, '=');
  print_line_end();
  if (code == report_disks) {
    line_buffer = "Try# Dsk#            Title               Category       Subject      Date   Typ";
    print_line_buffer();
    line_buffer = "---  ---  ---------------------------  ------------  ------------  -------- ---";
    print_line_buffer();
    return 0;
  }
  if (code == report_duplicates) {
    line_buffer = "Try# Dsk#    Filename      Size      Date      Diskette title";
    if (print_line_buffer() < 0) return -1;
    line_buffer = "---  ---   ------------  --------  --------  ------------------------------";
    return print_line_buffer();
  }
  line_buffer = "Try# Dsk#    Filename      Size      Date                   Comment";
  if (print_line_buffer() < 0) return -1;
  line_buffer = "---  ---   ------------  --------  --------  -----------------------------------";
  return print_line_buffer();
}

int16_t print_file_headings() {
  line_buffer = " FILENAME      SIZE       DATE                       Comment";
  if (print_line_buffer() < 0) return -1;
  line_buffer = "------------  --------  --------  ----------------------------------------------";
  return print_line_buffer();
}

int16_t print_detail_line(int16_t code) {
  switch (code) {
    case report_detail:
      line_printf("%-12s  %-8s  %-8s  ", fields.filename, size_text(), fields.date);
      return print_with_comment("", 46, 34);
    case report_disks:
      line_printf("%3s %3s   %-27.27s  %-12.12s  %-12.12s  %-9s %s", fields.disktray, fields.diskno,
                  fields.disktitle, fields.disk_cat, fields.disk_sub, fields.labeldate,
                  fields.rec_type);
      return print_line_buffer();
    case report_files:
      // "%3s  %3s   %-12.12s  %-8s  %-8s", put together without printf: this
      // line is printed once per record of the Filename Index Listing.
      line_buffer.clear();
      append_padded(fields.disktray, 3, false);
      line_buffer += "  ";
      append_padded(fields.diskno, 3, false);
      line_buffer += "   ";
      append_padded(fields.filename, 12, true, 12);
      line_buffer += "  ";
      append_padded(size_text(), 8, true);
      line_buffer += "  ";
      append_padded(fields.date, 8, true);
      return print_with_comment("  ", 35, 45);
    default:
      return print_line_end();
  }
}

int16_t print_report_line() {
  count_shown();
  if (report_code == report_labels) {
    print_disk_label();
    print_line_count = 1;
    return 0;
  }
  if (print_line_count > 58) {
    if (print_char(12) < 0) return -1;
    ++print_page_number;
    print_line_count = 1;
    if (print_page_header(report_code) < 0) return -1;
  }
  return print_detail_line(report_code);
}

int16_t print_index_report(db_handle* db, index_handle* index, char* const* keys,
                           const char* type_value, int16_t code, int key_field, int type_field) {
  start_report(code, keys[key_field]);
  if (selection.empty()) return report_walk(db, index, keys, type_value, code, key_field, type_field);
  int16_t result = 0;
  if (printer_ready_prompt() != 27) {
    if (printer_wait_ready() < 0) {
      progress_hide();
      print_form_feed();
      return 0;
    }
    progress_show();
    field_set(keys[type_field], type_value);
    // Without an exact match every record of the index is examined.
    int16_t rc = cur_find(db, index, keys);
    if (rc != 2 && rc != -1) rc = cur_first(db, index);
    if (rc == -1) error_window();
    rc = rc == -1 ? -1 : read_current_record(index);
    if (rc != -1) {
      print_page_header(code);
      if (rc == 1 && begins_with(keys[key_field], selection)) {
        count_shown();
        print_detail_line(code);
      }
      // The walk runs to the end of the index.
      for (;;) {
        if (check_abort() < 0) {
          progress_hide();
          return -1;
        }
        if (!step(cur_next(db, index)) || read_current_record(index) != 1) break;
        if (begins_with(keys[key_field], selection) && print_report_line() < 0) {
          result = -1;
          break;
        }
      }
    }
  }
  return end_of_report(result);
}

int16_t report_walk(db_handle* db, index_handle* index, char* const* keys, const char* type_value,
                    int16_t code, int key_field, int type_field) {
  start_report(code, keys[key_field]);
  bool labels = code == report_labels;
  if (printer_ready_prompt() == 27 || printer_wait_ready() < 0) {
    progress_hide();
    print_form_feed();
    return -1;
  }
  progress_show();
  field_set(keys[type_field], type_value);
  // A label run with a typed answer prints the records whose whole key
  // equals (answer, type value).
  std::vector<std::string> wanted_values = key_values(keys);
  std::vector<const char*> wanted = key_table(wanted_values);
  bool first_printed = true;
  int16_t rc;
  if (selection.empty()) {
    // The first record of the wanted type, then the first record with its
    // key.
    rc = cur_first(db, index);
    for (;;) {
      if (!step(rc) || (rc = read_current_record(index)) == -1) {
        progress_hide();
        return -1;
      }
      if (rc == 1 && std::strcmp(keys[type_field], type_value) == 0) break;
      rc = cur_next(db, index);
    }
    field_set(keys[type_field], type_value);
    if (cur_find(db, index, keys) == -1) {
      error_window();
      progress_hide();
      return -1;
    }
    if (read_current_record(index) != 1) {
      progress_hide();
      return -1;
    }
  } else {
    rc = cur_find(db, index, keys);
    if (rc == -1) {
      error_window();
      progress_hide();
      return -1;
    }
    rc = read_current_record(index);
    if (rc == -1) {
      progress_hide();
      return -1;
    }
    first_printed = rc == 1 && cur_match(db, index, wanted.data()) == 1;
  }
  if (labels) {
    if (first_printed) print_disk_label();
  } else {
    print_page_header(code);
  }
  if (first_printed) {
    count_shown();
    if (!labels) print_detail_line(code);
  }
  if (labels) print_line_count = 1;
  int16_t result = 0;
  if (rc == -3) {
    walk_completed = true;  // the search found nothing from the answer on
  } else {
    for (;;) {
      if (check_abort() < 0) {
        progress_hide();
        return -1;
      }
      if (!step(cur_next(db, index)) || read_current_record(index) != 1) break;
      bool chosen = selection.empty() ? begins_with(keys[type_field], type_value)
                                      : cur_match(db, index, wanted.data()) == 1;
      if (chosen && print_report_line() < 0) {
        result = -1;
        break;
      }
    }
  }
  progress_hide();
  print_line_end();
  if (!labels) end_of_report_line();
  print_form_feed();
  return result;
}

void print_detail_listing(db_handle* db, index_handle* idex8, char* const*, index_handle* idex1a,
                          char* const* idex1a_keys, index_handle* idex1, char* const* idex1_keys) {
  printed_count = 1;
  print_page_number = 1;
  print_line_count = 1;
  report_code = report_detail;
  walk_completed = false;
  if (printer_ready_prompt() == 27 || printer_wait_ready() < 0) {
    progress_hide();
    return;
  }
  progress_show();
  field_set(fields.header, "H");
  if (!*fields.diskno && !*fields.disktray) {
    // ALL: Idex8 holds the file records first (their header is empty), then
    // the disk records in the order they were added.  The walk starts at the
    // first disk record: the file records before it would only be read to
    // be passed over.  The end of the index shows as the read's -3.
    bool stopped = false;
    const char* disk_header[] = {"H", nullptr};
    int16_t rc = cur_find(db, idex8, disk_header);
    if (rc == 2 || rc == 3) rc = 1;
    while (step(rc)) {
      int16_t got = read_current_record(idex8);
      if (got == -3) walk_completed = true;  // no disk record at all
      if (got != 1) break;
      if (fields.rec_type[0] == 'D') {
        count_shown();
        print_page_header(report_detail);
        if (print_disk_files(db, idex1a, idex1a_keys) < 0) {
          stopped = true;
          break;
        }
      } else if (fields.rec_type[0] == 'S') {
        count_shown();
        print_page_header(report_detail);
        print_line_end();
        print_string("End of 'SUMMARY'");
        print_form_feed();
      }
      if (check_abort() < 0) {
        stopped = true;
        break;
      }
      rc = cur_next(db, idex8);
    }
    if (!stopped) {
      print_line_end();
      end_of_report_line();
      print_form_feed();
    }
  } else {
    // One disk: only an exact (disk, tray) prints.
    int16_t rc = cur_find(db, idex1, idex1_keys);
    if (rc == 2 && read_current_record(idex1) == 1) {
      count_shown();
      print_page_header(report_detail);
      print_disk_files(db, idex1a, idex1a_keys);
    } else if (rc != -1 && rc != 2) {
      walk_completed = true;  // no such disk
    }
  }
  progress_hide();
}

bool report_found_nothing() { return walk_completed && printed_count == 1; }

int16_t print_disk_files(db_handle* db, index_handle* idex1a, char* const*) {
  if (fields.rec_type[0] == 'D') {
    const std::string diskno = fields.diskno, disktray = fields.disktray;
    if (print_file_headings() < 0) return -1;
    field_set(fields.rec_type, "R");
    const char* disk_key[] = {diskno.c_str(), disktray.c_str(), "R", nullptr};
    int16_t rc = cur_find(db, idex1a, disk_key);
    if (rc == -1) {
      error_window();
      return -1;
    }
    // The disk's file records follow one another in Idex1a; the first
    // record of another disk ends them.
    while (cur_match(db, idex1a, disk_key) == 1) {
      if (read_current_record(idex1a) != 1) return -1;
      count_shown();
      if (print_detail_line(report_detail) < 0) return -1;
      if (!on_record(cur_next(db, idex1a))) break;
    }
  }
  print_line_end();
  print_string("End of 'DETAIL'");
  print_form_feed();
  return 0;
}

void print_disk_report(db_handle* db, index_handle* main_index, char* const*, index_handle* idex1a,
                       char* const*) {
  printed_count = 1;
  print_page_number = 1;
  print_line_count = 1;
  line_buffer.clear();
  report_code = report_detail;
  field_set(fields.header, "H");
  if (cur_goto_mark(db, main_index) == 1 && printer_ready_prompt() != 27 &&
      printer_wait_ready() == 0) {
    progress_show();
    count_shown();
    line_printf("Disk title-> %s", fields.disktitle);
    print_line_buffer();
    print_repeat(80, '=');
    print_line_end();
    if (read_current_record(main_index) == 1) {
      const std::string diskno = fields.diskno, disktray = fields.disktray;
      line_printf("Disk# %3s    Tray # %3s                             Cataloged on %8s",
                  fields.diskno, fields.disktray, fields.labeldate);
      print_line_buffer();
      line_printf("  Category: %-15s                             Subject: %-15s", fields.disk_cat,
                  fields.disk_sub);
      print_line_buffer();
      line_printf(" Volume ID: %-15s                          Created on: %2s/%2s/%2s",
                  fields.volumeid, fields.datemo, fields.dateda, fields.dateyr);
      print_line_buffer();
      line_printf("Bytes used: %-8s                                 Bytes Free: %-8s", fields.used,
                  fields.avail);
      print_line_buffer();
      line_printf("# of Files: %-8s                  Number of Sub-directories: %-8s",
                  fields.no_files, fields.no_dir);
      print_line_buffer();
      print_repeat(80, '-');
      print_line_end();
      line_printf("--> %-55s", fields.comment1);
      print_line_buffer();
      print_repeat(80, '-');
      print_line_end();
      bool aborted = false;
      if (fields.rec_type[0] == 'D') {
        field_set(fields.rec_type, "R");
        field_set(fields.diskno, diskno.c_str());
        field_set(fields.disktray, disktray.c_str());
        const char* disk_key[] = {diskno.c_str(), disktray.c_str(), "R", nullptr};
        int16_t rc = cur_find(db, idex1a, disk_key);
        if (rc == -1) error_window();
        if (rc == 2) {
          count_shown();
          read_current_record(idex1a);
          print_file_headings();
          print_detail_line(report_detail);
          // Every record to the end of the index is looked at.
          while (on_record(cur_next(db, idex1a))) {
            if (check_abort() < 0) {
              aborted = true;
              break;
            }
            if (cur_match(db, idex1a, disk_key) == 1) {
              count_shown();
              if (read_current_record(idex1a) != 1) break;
              print_detail_line(report_detail);
            }
          }
        }
        if (!aborted) {
          print_line_end();
          print_string("- END of 'DETAIL' -");
        }
      } else {
        print_line_end();
        print_string("- END of 'SUMMARY' -");
      }
    }
  }
  progress_hide();
  print_form_feed();
}

namespace {

// A new page (form feed, header) when the line counter has passed 58, as
// the index listings start one before a line.
int16_t duplicates_page_room() {
  if (print_line_count <= 58) return 0;
  if (print_char(12) < 0) return -1;
  ++print_page_number;
  print_line_count = 1;
  return print_page_header(report_duplicates);
}

// One group: its line, a line per copy, an empty line.
int16_t print_duplicate_group(db_handle* db, index_handle* idex4, const duplicate_key& key,
                              const duplicate_group& g, disk_titles& titles) {
  std::vector<duplicate_copy> copies;
  if (duplicate_copies(db, idex4, key, g, copies) != 1) {
    error_window();
    return -1;
  }
  if (duplicates_page_room() < 0) return -1;
  line_printf("%-12.12s  %8llu bytes  %lu copies on %lu diskettes, %llu bytes wasted", g.name.c_str(),
              static_cast<unsigned long long>(g.size), static_cast<unsigned long>(g.copies),
              static_cast<unsigned long>(g.diskettes), static_cast<unsigned long long>(g.wasted));
  if (print_line_buffer() < 0) return -1;
  std::string title;
  for (const duplicate_copy& c : copies) {
    if (!titles.title(c.diskno, c.disktray, title)) {
      error_window();
      return -1;
    }
    if (duplicates_page_room() < 0) return -1;
    line_printf("%3s  %3s   %-12.12s  %-8s  %-8s  %-30.30s", c.disktray.c_str(), c.diskno.c_str(),
                c.filename.c_str(), c.size.c_str(), c.date.c_str(), title.c_str());
    if (print_line_buffer() < 0) return -1;
  }
  return print_line_end();
}

}  // namespace

int16_t print_duplicates_report(db_handle* db, index_handle* idex4, index_handle* idex1) {
  start_report(report_duplicates, "");
  if (printer_ready_prompt() == 27) return 0;
  if (printer_wait_ready() < 0) {
    print_form_feed();
    return 0;
  }
  progress_show();
  const duplicate_key& key = *duplicate_key_named("name-size");
  std::deque<duplicate_group> groups;
  int16_t result = 0;
  if (duplicate_groups(db, idex4, key, groups) != 1) {
    error_window();
    groups.clear();
  }
  disk_titles titles;
  titles.db = db;
  titles.idex1 = idex1;
  print_page_header(report_duplicates);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0 && check_abort() < 0) {
      progress_hide();
      return -1;
    }
    count_shown();
    if (print_duplicate_group(db, idex4, key, groups[i], titles) < 0) {
      result = -1;
      break;
    }
  }
  return end_of_report(result);
}
