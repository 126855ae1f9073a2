// printer_types.h: the control sequences of the current printer type (the
// one chosen with "Select Printer Type" and kept in korvl.ini), over the
// plain table of the four types (printer_codes/printer_codes.h).
//
// Each sequence is a NUL-terminated string sent with print_string, which
// sends the NUL as well: the sequences that end without their parameter
// byte (ESC W and ESC - on the Epson and Brother rows) get their 0 from
// that NUL.  The label code never builds a sequence itself.
#pragma once
#include <cstdint>

#include "printer_codes/printer_codes.h"

// The sequence of the current printer type (type 0 when the current
// printer number is out of range).
const char* printer_sequence(printer_code code);
// print_string of that sequence.
int16_t print_code(printer_code code);
