// printer_types.cpp: the sequences of the current printer type
// (printer_types.h).
#include "print/printer_types.h"

#include "print/printer_output.h"
#include "toolkit/settings.h"

const char* printer_sequence(printer_code code) {
  int type = current_printer >= 0 && current_printer < printer_type_count ? current_printer : 0;
  return printer_codes[type][code];
}

int16_t print_code(printer_code code) { return print_string(printer_sequence(code)); }
