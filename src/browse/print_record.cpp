// print_record.cpp: R in the browser -- printing the record on display.
//
// The print layer's " Type " menu prints a label or the alignment pattern
// itself; "Entire Record" prints the record on display (a disk record with
// its statistics and files, or a file record).  Both start from the record
// on display, put back in the field buffers and under the main index's
// cursor, and leave it there: the disk report sets the main index's mark
// on it again, so the session's invariant holds afterwards.
#include "browse/session.h"
#include "print/browse_print.h"

void browse_print(browse_session& s) {
  if (!back_to_shown(s)) return;
  if (print_type_menu() != 1) return;
  if (!back_to_shown(s)) return;
  const char type_value[] = {s.type_value, '\0'};
  print_entire_record(s.db, s.main_index, s.main_keys, type_value);
}
