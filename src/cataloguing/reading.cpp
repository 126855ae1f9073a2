// reading.cpp: the filter prompt, the drive check, the diskette prompt, the
// statistics pass, the conversion of one directory entry into the values
// of a file record, and the disk information display.
//
// All values end up as plain text in the field buffers (catalogue/fields.h):
// the catalogue stores strings only, so the formats chosen here are what
// every later listing and report shows.
#include "cataloguing/reading.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/fields.h"
#include "platform/changer.h"
#include "platform/dosfs.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/settings.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

char disk_filter[filter_length + 1] = "A:\\*.*";

namespace {

// Field values are code page 437 bytes (typed, or read from a diskette), so
// they are formatted here and written without UTF-8 decoding.
__attribute__((format(printf, 6, 7))) void put_value(window* w, int column, int row, int fg,
                                                      int bg, const char* format, ...) {
  char text[266];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  win_puts_cp437(w, column, row, fg, bg, text);
}

}  // namespace

void ask_filter() {
  std::snprintf(disk_filter, sizeof disk_filter, "A:\\%s", "*.*");
  status_show("Enter FILTER ie., [C:*.EXE, F???.*, etc.]? ");
  screen_puts(41, 23, colour_lightblue, colour_lightgray,
              "[___________________________________]");
  edit_field(43, 24, filter_length, disk_filter, field_text);
  std::size_t n = std::strlen(disk_filter);
  // Room is checked so that a full 35-character filter ending in '\' is
  // never written past its buffer; such a filter is left as typed.
  if (n > 0 && disk_filter[n - 1] == '\\' && n + 3 <= filter_length)
    std::strcat(disk_filter, "*.*");
}

uint16_t filter_drive() {
  return static_cast<uint16_t>(static_cast<unsigned char>(disk_filter[0]) - 64);
}

bool drive_check() {
  uint16_t drive = filter_drive();
  // Drive 0 ('@') names no drive at all, so it is refused as well.
  if (drive != 0 && drive <= logical_drive_count) return true;
  beep();
  status_wait("Drive is not available on this system .. Press any key");
  return false;
}

int16_t diskette_prompt() {
  if (static_cast<unsigned char>(disk_filter[0]) >= 'C') return 0;
  // With an image changer in the drive, the prompt is where the next image
  // goes in; its name shows under the prompt, which stays as it is.
  int drive = filter_drive() - 1;
  std::string notice = changer_prompt(drive);
  status_show(" Insert DISKETTE into Drive A: .... <ENTER> continue  <ESC> cancel");
  if (!notice.empty()) status_notice(notice.c_str());
  if (wait_answer({key_enter, key_esc}) != key_enter) return -1;
  changer_taken(drive);
  return 0;
}

void clear_reading_fields() {
  char* emptied[] = {fields.volumeid, fields.no_files, fields.no_dir,   fields.used,
                     fields.avail,    fields.type,     fields.filename, fields.date,
                     fields.time,     fields.size,     fields.read,     fields.hidden,
                     fields.system,   fields.archive,  fields.comment2, fields.labeldate,
                     fields.rec_type};
  for (char* f : emptied) f[0] = '\0';
  std::string today = today_mmddyy();
  field_set(fields.datemo, today.substr(0, 2).c_str());
  field_set(fields.dateda, today.size() >= 5 ? today.substr(3, 2).c_str() : "");
  field_set(fields.dateyr, today.size() >= 8 ? today.substr(6, 2).c_str() : "");
}

void read_disk_statistics() {
  uint16_t files = 0, directories = 0;
  uint32_t used = 0;
  fields.volumeid[0] = '\0';

  int64_t free_bytes = dos_free_space(filter_drive());
  if (free_bytes < 0) free_bytes = 0;  // the drive cannot say: show nothing free

  dos_find find;
  for (int found = dos_find_first(disk_filter, every_attribute, &find); found == 0;
       found = dos_find_next(&find)) {
    const dos_entry& e = find.entry;
    if (e.attributes & dos_attr_directory) {
      ++directories;
    } else if (e.attributes & dos_attr_volume) {
      field_set(fields.volumeid, e.name.c_str());
      // Two digits each; the year modulo 100, as in the MM/DD/YY dates.
      std::snprintf(fields.datemo, field_capacity, "%02d", (e.date >> 5) & 0x0F);
      std::snprintf(fields.dateda, field_capacity, "%02d", e.date & 0x1F);
      std::snprintf(fields.dateyr, field_capacity, "%02d", (80 + (e.date >> 9)) % 100);
    } else {
      ++files;
    }
    used += e.size;
  }

  if (fields.volumeid[0] == '\0') {
    field_set(fields.volumeid, "NO LABEL");
    fields.datemo[0] = fields.dateda[0] = fields.dateyr[0] = '\0';
  }
  std::snprintf(fields.used, field_capacity, "%ld", static_cast<long>(used));
  std::snprintf(fields.avail, field_capacity, "%ld", static_cast<long>(free_bytes));
  std::snprintf(fields.no_files, field_capacity, "%d", files);
  std::snprintf(fields.no_dir, field_capacity, "%d", directories);
}

// The year is taken modulo 100, as DOS's own listings show it: 1980 gives
// 80, 2000 gives 00 and 2107 gives 07, so the text is always eight
// characters and fits every column that shows it.
void entry_date_text(uint16_t packed_date, char out[16]) {
  std::snprintf(out, 16, "%2.2d/%2.2d/%2.2d", (packed_date >> 5) & 0x0F, packed_date & 0x1F,
                (80 + (packed_date >> 9)) % 100);
}

void entry_time_text(uint16_t packed_time, char out[16]) {
  int hour = packed_time >> 11;
  int minute = (packed_time >> 5) & 0x3F;
  std::snprintf(out, 16, "%2.2d:%2.2d %cm", hour % 12, minute, hour <= 11 ? 'a' : 'p');
}

uint32_t entry_fields(const dos_entry& entry) {
  char date[16], time[16];
  entry_date_text(entry.date, date);
  entry_time_text(entry.time, time);

  if (entry.attributes & dos_attr_directory) {
    field_set(fields.type, "Directory");
    field_set(fields.size, "<DIR>");
  } else if (entry.attributes & dos_attr_volume) {
    field_set(fields.type, "Volume ID");
    field_set(fields.size, "<VOLID>");
  } else {
    field_set(fields.type, "File");
    std::snprintf(fields.size, field_capacity, "%8.8ld", static_cast<long>(entry.size));
  }
  field_set(fields.filename, entry.name.c_str());
  field_set(fields.read, (entry.attributes & dos_attr_readonly) ? "*" : "");
  field_set(fields.hidden, (entry.attributes & dos_attr_hidden) ? "*" : "");
  field_set(fields.system, (entry.attributes & dos_attr_system) ? "*" : "");
  field_set(fields.archive, (entry.attributes & dos_attr_archive) ? "*" : "");
  field_set(fields.time, time);
  field_set(fields.date, date);
  return entry.size;
}

uint32_t describe_entry(const dos_entry& entry) {
  entry_fields(entry);
  show_entry_line(entry);
  return entry.size;
}

void show_entry_line(const dos_entry& entry) {
  auto yes = [&](int bit) { return (entry.attributes & bit) ? "YES" : "NO "; };
  put_value(file_header_window, 4, 3, colour_red, colour_white,
             "%-12.12s  %8.8s  %-8.8s   %-8.8s    %3s   %3s    %3s    %3s", fields.filename,
             fields.size, fields.date, fields.time, yes(dos_attr_readonly), yes(dos_attr_hidden),
             yes(dos_attr_system), yes(dos_attr_archive));
}

void set_label_date() { field_set(fields.labeldate, today_mmddyy().c_str()); }

void show_disk_information() {
  window* w = disk_info_window;
  const int fg = colour_black, bg = colour_white;
  set_label_date();
  win_fill(w, nullptr, fg, bg, -1);

  win_puts(w, 2, 1, fg, bg, "#");
  win_puts_cp437(w, 3, 1, fg, bg, fields.diskno);
  win_puts_cp437(w, 32 - static_cast<int>(std::strlen(fields.disktitle)) / 2, 1, fg, bg,
                 fields.disktitle);
  win_puts(w, 54, 1, fg, bg, "Tray: ");
  win_puts_cp437(w, 60, 1, fg, bg, fields.disktray);

  win_puts(w, 2, 2, fg, bg, "Volume Label:");
  put_value(w, 15, 2, fg, bg, "%-13s     Created on %2s/%2s/%2s", fields.volumeid, fields.datemo,
            fields.dateda, fields.dateyr);

  win_puts(w, 4, 3, fg, bg, "Bytes used: ");
  put_value(w, 16, 3, fg, bg, "%8s", fields.used);
  win_puts(w, 29, 3, fg, bg, "Free: ");
  put_value(w, 35, 3, fg, bg, "%8s", fields.avail);
  win_puts(w, 49, 3, fg, bg, "Date: ");
  win_puts_cp437(w, 55, 3, fg, bg, fields.labeldate);

  win_puts(w, 9, 4, fg, bg, "Files: ");
  win_puts_cp437(w, 16, 4, fg, bg, fields.no_files);
  win_puts(w, 38, 4, fg, bg, "Sub-directories: ");
  win_puts_cp437(w, 55, 4, fg, bg, fields.no_dir);

  win_puts(w, 6, 5, fg, bg, "Category: ");
  put_value(w, 16, 5, fg, bg, "%-15s", fields.disk_cat);
  win_puts(w, 39, 5, fg, bg, "Subject: ");
  put_value(w, 48, 5, fg, bg, "%-15s", fields.disk_sub);

  win_puts_cp437(w, -1, 6, fg, bg, fields.comment1);
}
