// printer_types.h: the four printer types and their nine control
// sequences, and the sequences of the current printer type (the one chosen
// with "Select Printer Type" and kept in korvl.ini).
//
// Each sequence is a NUL-terminated string sent with print_string, which
// sends the NUL as well: the sequences that end without their parameter
// byte (ESC W and ESC - on the Epson and Brother rows) get their 0 from
// that NUL.  The label code never builds a sequence itself.
#pragma once
#include <cstdint>

enum printer_code : uint8_t {
  double_wide_on,
  double_wide_off,
  condensed_on,
  condensed_off,
  bold_on,
  bold_off,
  underline_on,
  underline_off,
  printer_reset,
};
constexpr int printer_type_count = 4;
constexpr int printer_code_count = 9;

// Rows in printer number order (0 Epson Compatible, 1 Brother M-1409,
// 2 Tandy DMP200, 3 Toshiba P321/351; the names are kept with the settings).
extern const char* const printer_codes[printer_type_count][printer_code_count];

// The sequence of the current printer type (type 0 when the current
// printer number is out of range).
const char* printer_sequence(printer_code code);
// print_string of that sequence.
int16_t print_code(printer_code code);
