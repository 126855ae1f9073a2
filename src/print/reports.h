// reports.h: the index reports -- the Diskette Detail Listing and the
// listings by tray, file name, category, subject and title -- for ALL
// records or for those whose key begins with a selection value; the
// browser's print of a whole disk record; and the label mode of the walk
// that the label runs by date and by tray use.
//
// A report prints one line at a time through the line buffer
// (printer_output.h): a page header at its start, again before a line when
// the line counter has passed 58 (index listings), the printed-records
// window with its counter before each record and the Esc check between
// records.  Key fields are passed as a null-ended table of field buffers
// (catalogue/fields.h) in the index's key order; their contents are the
// search values, and every record read overwrites them.
//
// Byte conventions, which every report keeps: a line of text is formatted
// into the line buffer and sent with print_line_buffer (its text, a NUL,
// CR LF); a run of one character ("80 '='", "33 blanks") goes through
// print_repeat; a bare "line end" is print_line_end; a text between runs
// or before a form feed goes through print_string (with its NUL).
//
// None of these ends the print job: the caller does (print_job_end).
#pragma once
#include <cstdint>
#include <string>

struct db_handle;
struct index_handle;

// Report codes.
constexpr int16_t report_detail = 1;   // Diskette Detail Listing, a disk's files
constexpr int16_t report_disks = 2;    // a listing of disk records
constexpr int16_t report_files = 3;    // a listing of file records
constexpr int16_t report_labels = 76;  // 'L': the label runs
constexpr int16_t report_duplicates = 4;  // the Duplicate Files Listing

// Centred on the first line of every page header; at most 40 characters.
extern std::string report_title;

// An index listing: the selection value is the key field's buffer (empty:
// report_walk instead); prints every record from the start position to the
// end of the index whose key field begins with it, letter case counting.
// type_field names the index's last key field, which gets type_value
// before the search.  0, or -1 after an abort.
int16_t print_index_report(db_handle* db, index_handle* index, char* const* keys,
                           const char* type_value, int16_t code, int key_field, int type_field);
// The walk of ALL records whose type field begins with type_value; in
// label mode with a selection, of the records whose key equals (selection,
// type_value).  0, or -1 after an abort or when nothing could be printed.
int16_t report_walk(db_handle* db, index_handle* index, char* const* keys, const char* type_value,
                    int16_t code, int key_field, int type_field);
// One record of a walk, already read into the field buffers: the counter,
// a new page when the line counter is above 58, then its detail line (a
// label in label mode).  0, or -1 when the header or the line failed.
int16_t print_report_line();
// The Diskette Detail Listing: ALL disks in the order they were catalogued
// (Idex8) when diskno and disktray are both empty, else the one disk with
// exactly that number and tray (Idex1); each disk's files through Idex1a.
void print_detail_listing(db_handle* db, index_handle* idex8, char* const* idex8_keys,
                          index_handle* idex1a, char* const* idex1a_keys, index_handle* idex1,
                          char* const* idex1_keys);
// Whether the last index listing, detail listing or label run looked at
// every record it could print and printed none: the selection (or the
// catalogue) holds no match.  False after Esc, an abort or a failure.
bool report_found_nothing();
// The files of the current disk record (when it is a detail entry), then
// "End of 'DETAIL'" and a form feed.  0, or -1 when a line failed.
int16_t print_disk_files(db_handle* db, index_handle* idex1a, char* const* idex1a_keys);
// The browser's "Entire Record" of a disk record: back to the mark the
// browser set on the main index, the disk's statistics and its files.
void print_disk_report(db_handle* db, index_handle* main_index, char* const* main_keys,
                       index_handle* idex1a, char* const* idex1a_keys);
// The Duplicate Files Listing: the files found on two or more diskettes
// under one name and size (catalogue/duplicates.h), largest wasted size
// first; for each group a line of its name, size, copies and wasted bytes,
// a line per copy (tray, disk, name, size, date, diskette title) and an
// empty line.  The page header is the index listings' (title, criteria line
// "ALL", "=" line, column headings), again before a line when the line
// counter has passed 58; the counter counts groups and Esc is looked for
// between them.  0, or -1 after an abort or a failed line.
int16_t print_duplicates_report(db_handle* db, index_handle* idex4, index_handle* idex1);
// The page header of a report code.  0, or -1 when a column heading line
// of code 3 failed.
int16_t print_page_header(int16_t code);
// The file column headings of a detail listing.
int16_t print_file_headings();
// The detail line of the current record for a report code.
int16_t print_detail_line(int16_t code);
