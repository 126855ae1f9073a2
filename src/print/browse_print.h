// browse_print.h: what the thumb-thru browser prints -- its print menu
// and the whole record on display.
//
// The browser's p<R>int key:
//
//   int16_t choice = print_type_menu();
//   if (choice == 1) print_entire_record(db, main_index, main_keys, type_value);
//
// print_type_menu prints the label and the alignment pattern itself (from
// the field buffers of the record on display); print_entire_record prints a
// file record (type value "R") or a disk record with its files, and leaves
// the field buffers holding the displayed record.  Both end their print
// jobs.  The browser's command loop goes on afterwards.
#pragma once
#include <cstdint>

struct db_handle;
struct index_handle;

// The " Type " menu at column 4, row 3: "Label" (the ready prompt, then the
// label; -1), "Label Alignment" (the ready prompt, then the pattern; the
// menu stays), "Entire Record" (1), "Cancel" (2); -2 when the menu cannot
// be built ("Out of memory ... Press any key").
int16_t print_type_menu();

// "Entire Record" of the record on display.  main_keys are the main
// index's key field buffers, null-ended, as the browser searched with them;
// type_value "R" means a file record, anything else a disk record.  A disk
// record is printed with print_disk_report from a mark set here on the main
// index, and read again afterwards.
void print_entire_record(db_handle* db, index_handle* main_index, char* const* main_keys,
                         const char* type_value);

// The file record in the field buffers: "Disk# ... Tray# ... File type:",
// a rule, the file headings and its detail line, two line ends.  Asks the
// ready prompt first; the line counter and page number are left as they
// are.  0, or -1 when cancelled or the first line failed.
int16_t print_file_entry();
