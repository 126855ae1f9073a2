// print_record.cpp: R in the browser -- printing the record on display.
//
// Printing belongs to the print layer (the printer type menu with its
// "Entire Record", "Label" and "Label Alignment" items, the single-record
// prints and the disk report).  Until that layer has them, this is the one
// place the browser's print key reaches: it says so on the status line and
// waits for a key, and the command loop goes on with the record still on
// display.
#include "browse/session.h"
#include "toolkit/status.h"

void browse_print(browse_session& s) {
  (void)s;
  status_wait("Printing is not available yet ... Press any key");
}
