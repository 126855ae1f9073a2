// labels.h: diskette labels on continuous label stock -- the label of a
// catalogued diskette, the alignment pattern, numbered backup-set labels
// and their form, and the label menu's walks by date and by tray.
//
// Every label is exactly six lines of 34 columns at normal pitch (17
// double-wide, up to 59 condensed), each ended by print_line_end, and it
// switches print modes only with the current printer type's sequences
// (printer_types.h).  No form feed ever falls between labels: the code
// keeps the line counter far below the page length (print_disk_label and
// the alignment pattern set it to 1 at their start and end, the label walk
// after every label, print_backup_labels sets counter and page number to 0
// before the first label, twice inside each and at the end).
//
// The label routines do not test what their strings give back: after Esc
// in the not-ready window a label goes on with its next string, which
// meets the printer check again.
#pragma once
#include <cstdint>
#include <string>

// One label from the field buffers of the current disk record.  The
// caller asks printer_ready_prompt first.  Returns 0.
int16_t print_disk_label();
// The bytes print_disk_label sends for the current field buffers, with
// the current printer type's sequences, captured instead of printed (the
// printer target is not touched; the line counter is left as it was).
std::string disk_label_bytes();
// Five lines of 34 "X" and an empty line.  The caller asks
// printer_ready_prompt first.
void print_alignment_test();
// Labels for a backup set from the backup label form's values (series
// title in disktitle, "# disks in backup" in disktray, path in comment1,
// comment in comment2).  Asks printer_ready_prompt itself.  0, or -1 after
// Esc at that prompt or in the not-ready window before the first label.
int16_t print_backup_labels();
