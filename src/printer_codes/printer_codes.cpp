// printer_codes.cpp: the control sequences of the four printer types
// (printer_codes.h).
#include "printer_codes/printer_codes.h"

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
