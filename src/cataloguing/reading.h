// reading.h: reading a diskette into the catalogue's field buffers.
//
// The cataloguing loop asks for the filter (drive, directory and wildcard
// that name what to read), checks the drive, prompts for a diskette in a
// floppy drive, gathers the disk's statistics and shows them in the disk
// information window.  The detail pass walks the same directory again and
// turns each entry into a file record with describe_entry.
//
// The pieces that fill field buffers (clear_reading_fields,
// read_disk_statistics, entry_fields, set_label_date) show nothing, so
// that bulk cataloguing reads a diskette through the very same code as the
// form does; the others are the form's screens around them.
//
// Reading is flat: exactly the one directory the filter names, in the order
// the file services return its entries, every entry whatever its attributes
// (hidden and system files, sub-directories with "." and "..", the volume
// label).  Sub-directories are counted and listed, never entered.
#pragma once
#include <cstdint>

struct dos_entry;

// The filter, at most 35 characters, kept for the whole run and shared with
// the directory browser (which lists the directory it names).
constexpr int filter_length = 35;
extern char disk_filter[filter_length + 1];

// Every attribute bit: what the statistics and the detail pass search with.
constexpr int every_attribute = 0x3F;

// Sets the filter to "A:\*.*" and lets the user edit it on the status line;
// a filter ending in '\' gets "*.*" appended.
void ask_filter();
// The drive number of the filter (its first character's code minus 64,
// A = 1), as an unsigned 16-bit value.
uint16_t filter_drive();
// True when the filter's drive exists.  Otherwise beeps, shows "Drive is not
// available on this system .. Press any key" and waits for a key.
bool drive_check();
// For a drive letter below C: " Insert DISKETTE into Drive A: ...." until
// Enter (0) or Esc (-1).  Other drives give 0 without a prompt.  On a drive
// with an image changer the prompt puts the next image in (once the one
// there has been read) and names it in the status line's lower frame.
int16_t diskette_prompt();

// Gets the field buffers ready for the next diskette: empties what reading
// and storing fill in, and puts today's month, day and year in the label
// date fields (reading puts the label's there, or empties them).  The six
// form values are left as they are.
void clear_reading_fields();

// Fills volumeid, datemo, dateda, dateyr, used, avail, no_files and no_dir
// from the filter's drive and directory.
void read_disk_statistics();
// Fills the file-record fields (filename, type, size, date, time and the
// four attribute marks) from one directory entry; returns its size.
uint32_t entry_fields(const dos_entry& entry);
// entry_fields, then show_entry_line.
uint32_t describe_entry(const dos_entry& entry);
// The entry's line in the file listing window, from the file-record fields
// that entry_fields has filled.
void show_entry_line(const dos_entry& entry);
// Sets labeldate to today's date (the date of this cataloguing).
void set_label_date();
// set_label_date, then draws the disk information window's contents (the
// caller shows the window).
void show_disk_information();

// The texts describe_entry stores, exposed for the browser and for tests.
// Date "MM/DD/YY" (the year modulo 100: 2000 gives 03/07/00) and
// time "HH:MM am|pm" (hour modulo 12) of packed directory values.
void entry_date_text(uint16_t packed_date, char out[16]);
void entry_time_text(uint16_t packed_time, char out[16]);
