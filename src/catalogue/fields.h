// fields.h: the 27 field buffers of the catalogue record.
//
// The application keeps one working copy of a catalogue record: 27 text
// buffers, one per field, in the order the catalogue database stores them.
// Every service (cataloguing, the browser, reports, labels) reads records
// into these buffers, edits them in place with the field editor and adds
// or updates records from them.
//
// Two kinds of record share the layout: a disk record (`header` "H",
// `rec_type` "S" for a summary or "D" for a detail catalogue) describes a
// diskette; a file record (`header` empty, `rec_type` "R") describes one
// entry of its directory and carries the `diskno` and `disktray` of its
// disk.  The disk fields of a file record are empty, and the file fields of
// a disk record are empty.
//
// The buffers are members of one structure (not free globals) because
// several field names (`read`, `time`, `system` ...) are also names of the
// C library.  Every buffer holds field_capacity - 1 characters and a NUL,
// which is room for the longest entry field (55) and for the field
// editor's limit of 68 characters.
#pragma once
#include <cstddef>

constexpr int field_count = 27;
constexpr std::size_t field_capacity = 70;

struct catalogue_fields {
  char diskno[field_capacity];     //  1 diskette number (3)
  char disktray[field_capacity];   //  2 tray number (3)
  char disktitle[field_capacity];  //  3 diskette title (30)
  char disk_cat[field_capacity];   //  4 category (15)
  char disk_sub[field_capacity];   //  5 subject (15)
  char datemo[field_capacity];     //  6 month of the volume label's date
  char dateda[field_capacity];     //  7 day of that date
  char dateyr[field_capacity];     //  8 year of that date
  char volumeid[field_capacity];   //  9 volume label or "NO LABEL"
  char no_files[field_capacity];   // 10 number of files
  char no_dir[field_capacity];     // 11 number of sub-directories
  char used[field_capacity];       // 12 bytes used
  char avail[field_capacity];      // 13 bytes free
  char filename[field_capacity];   // 14 file name
  char type[field_capacity];       // 15 "File", "Directory" or "Volume ID"
  char date[field_capacity];       // 16 file date
  char time[field_capacity];       // 17 file time
  char size[field_capacity];       // 18 file size
  char read[field_capacity];       // 19 "*" when read-only
  char hidden[field_capacity];     // 20 "*" when hidden
  char system[field_capacity];     // 21 "*" when system
  char archive[field_capacity];    // 22 "*" when archive
  char labeldate[field_capacity];  // 23 date of cataloguing, MM/DD/YY
  char comment1[field_capacity];   // 24 label comment (55)
  char comment2[field_capacity];   // 25 file comment (55)
  char header[field_capacity];     // 26 "H" for a disk record
  char rec_type[field_capacity];   // 27 "S", "D" or "R"
};

// The working copy of one catalogue record.
extern catalogue_fields fields;

// The stored field names, in field order, followed by a null.
extern const char* const field_names[field_count + 1];

// The buffer of field i (0 to 26).
char* field_buffer(int i);
// The buffer of field i of another copy of the buffers.
char* field_buffer_of(catalogue_fields& record, int i);
// The 27 buffers as the value table of rec_add and rec_update (field
// order, then a null).
const char** field_table();

// Copies text into a field buffer, cut to the buffer's capacity.
void field_set(char* buffer, const char* text);
// field_set of a text whose length n is known (no NUL among its n bytes).
void field_set_length(char* buffer, const char* text, std::size_t n);
// Empties all 27 buffers.
void fields_clear();
