// printer_codes.h: the four printer types and their nine control
// sequences, byte for byte -- the one table that the program prints with
// (print/printer_types.h) and that the renderer reads printer streams by
// (render/stream_decode.h).  Plain data: no screen, no settings, no I/O, so
// a tool can link it alone.
//
// Each sequence is a NUL-terminated string and is sent with its NUL: the
// sequences that end without their parameter byte (ESC W and ESC - on the
// Epson and Brother rows) get their 0 from that NUL.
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
