// printer_types.cpp: the control sequences of the four printer types, byte
// for byte (printer_types.h).
#include "print/printer_types.h"

#include "print/printer_output.h"
#include "toolkit/settings.h"

// Order: double-wide on, off, condensed on, off, bold on, off, underline
// on, off, printer reset.
const char* const printer_codes[printer_type_count][printer_code_count] = {
    // Epson Compatible
    {"\x1B\x57\x01", "\x1B\x57", "\x1B\x0F", "\x1B\x12", "\x1B\x47", "\x1B\x48", "\x1B\x2D\x01",
     "\x1B\x2D", "\x1B\x40"},
    // Brother M-1409
    {"\x1B\x57\x01", "\x1B\x57", "\x0F", "\x12", "\x1B\x47", "\x1B\x48", "\x1B\x2D\x01", "\x1B\x2D",
     "\x1B\x40"},
    // Tandy DMP200
    {"\x1B\x0E", "\x1B\x0F", "\x1B\x14", "\x1B\x13", "\x1B\x1F", "\x1B\x20", "\x0F", "\x0E",
     "\x1B\x13"},
    // Toshiba P321/351
    {"\x1B\x21", "\x1B\x22", "\x1B\x5B", "\x1B\x5D", "\x1B\x4B\x02", "\x1B\x4D", "\x1B\x49\x01",
     "\x1B\x4A", "\x1B\x1A\x49"},
};

const char* printer_sequence(printer_code code) {
  int type = current_printer >= 0 && current_printer < printer_type_count ? current_printer : 0;
  return printer_codes[type][code];
}

int16_t print_code(printer_code code) { return print_string(printer_sequence(code)); }
