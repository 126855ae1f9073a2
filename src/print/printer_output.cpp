// printer_output.cpp: character output with paging, the printer's two
// windows, the Esc check and the printed-records counter
// (printer_output.h).
#include "print/printer_output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/printer.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/templates.h"

int16_t print_line_count = 1;
int16_t print_page_number = 1;
std::string line_buffer;

namespace {

constexpr int16_t page_lines = 60;
constexpr uint8_t cr = 13, lf = 10, ff = 12;

// Set when the user answered Esc in the not-ready window and no byte has
// gone out since: the end of the job then gives up what is still held
// without asking once more.
bool gave_up = false;

// The two printer windows: 40 by 7 with a shadow and a frame, a message on
// row 1, a divider and the two keys.  Enter gives 0, Esc gives `esc`;
// other keys beep.
int16_t printer_window(int column, int row, int foreground, int background, const char* message,
                       int16_t esc) {
  static colour_pair fill;
  static frame_desc frame;
  static shadow_desc shadow;
  window* w = nullptr;
  if (win_create(&w, 40, 7) < 0 || !w) {
    // No memory for the window: the question is asked without it.
    for (;;) {
      int16_t key = get_key();
      if (key == key_enter) return 0;
      if (key == key_esc) return esc;
      beep();
    }
  }
  win_shadow(w, &shadow, 3, colour_black, 219);
  win_frame(w, &frame, 'd', 's', foreground, background);
  win_fill(w, &fill, foreground, background, ' ');
  win_puts(w, -1, 1, foreground, background, message);
  win_puts(w, 1, 3, foreground, background, "├─────────────────────────────────────┤");
  win_puts(w, -1, 4, colour_black, background, "<ESC> to Abort    <ENTER> continue");
  win_show(w, column, row, 1);
  int16_t result;
  for (;;) {
    int16_t key = get_key();
    if (key == key_enter) {
      result = 0;
      break;
    }
    if (key == key_esc) {
      result = esc;
      break;
    }
    beep();
  }
  win_hide(w);
  win_destroy(&w);
  return result;
}

int16_t not_ready_window() {
  return printer_window(10, 7, colour_red, colour_white, "Printer NOT READY ..", -1);
}

bool has_error(uint8_t status) { return (status & printer_status_error_bits) != 0; }

}  // namespace

int16_t printer_wait_ready() {
  for (;;) {
    uint8_t status = printer_status();
    if (status == printer_status_ready) {
      gave_up = false;
      return 0;
    }
    if (has_error(status)) {
      if (not_ready_window() < 0) {
        gave_up = true;
        return -1;
      }
      printer_retry();
    }
    // Neither ready nor in error: busy, read again.
  }
}

int16_t print_char(uint8_t ch) {
  if (printer_wait_ready() < 0) return -1;
  // The byte is kept by the platform even when its send reports a fault,
  // so the retry delivers it once.
  if (has_error(printer_send(ch)) && printer_wait_ready() < 0) return -1;
  return 0;
}

// The bytes as print_char would send them one by one: while the printer
// stays ready they go in runs (printer_send_run), and after a fault the
// ready wait (the not-ready window) comes before the next byte.
int16_t print_bytes(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    if (printer_wait_ready() < 0) return -1;
    bool fault = false;
    const std::size_t sent = printer_send_run(s + i, n - i, &fault);
    if (sent == 0 && !fault) {
      if (print_char(static_cast<uint8_t>(s[i])) < 0) return -1;
      ++i;
      continue;
    }
    i += sent;
    if (fault && printer_wait_ready() < 0) return -1;
  }
  return 0;
}

int16_t print_string(const char* s) {
  if (print_bytes(s, std::strlen(s)) < 0) return -1;
  return print_char(0);
}

int16_t print_repeat(int n, char ch) {
  for (int i = 0; i < n; ++i)
    if (print_char(static_cast<uint8_t>(ch)) < 0) return -1;
  return static_cast<int16_t>(n);
}

int16_t print_line_end() {
  if (printer_wait_ready() < 0) return -1;
  printer_send(cr);
  printer_send(lf);
  if (++print_line_count >= page_lines) return print_form_feed();
  return 0;
}

int16_t print_cr() { return print_char(cr); }

int16_t print_form_feed() {
  if (print_char(ff) < 0) return -1;
  print_line_count = 1;
  ++print_page_number;
  return 0;
}

int16_t print_line_buffer() {
  int16_t result = print_string(line_buffer);
  if (result == 0) result = print_line_end();
  line_buffer.clear();
  return result;
}

void line_printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) length = 0;
  line_buffer.assign(text, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1));
}

int16_t printer_ready_prompt() {
  return printer_window(30, 2, colour_black, colour_lightcyan, "Please Ready Your Printer ..", 27);
}

int16_t check_abort() {
  if (keyboard_word(1) == 0) return 0;
  uint16_t word = keyboard_word(0);
  if ((word & 0xFF) != key_esc) return 0;
  print_string("-Aborted by user-");
  print_form_feed();
  return -1;
}

void show_printed_count(int32_t n) {
  static const char spinner[] = {'\\', '|', '/', '-'};
  static int index = 0;
  if (index > 3) index = 0;
  // Shown before every record of a report: formatted here (by hand, as
  // "Record(s) printed [c] %4ld" would be, since a printf per record is a
  // good part of a report's time) and written as the code page 437 text it
  // already is, only the cells that changed.
  static const char lead[] = "Record(s) printed [";
  char text[48];
  std::memcpy(text, lead, sizeof lead - 1);
  char* at = text + sizeof lead - 1;
  *at++ = spinner[index];
  *at++ = ']';
  *at++ = ' ';
  char digits[12];
  int count = 0;
  unsigned long value = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (n < 0) digits[count++] = '-';
  for (int pad = count; pad < 4; ++pad) *at++ = ' ';
  while (count > 0) *at++ = digits[--count];
  *at = '\0';
  win_update_cp437(print_progress_window, -1, 1, colour_red, colour_lightcyan, text);
  ++index;
}

int16_t print_job_end() {
  for (;;) {
    uint8_t status = printer_end_job();
    if (status == printer_status_ready) {
      gave_up = false;
      return 0;
    }
    if (gave_up || printer_wait_ready() < 0) {
      printer_discard();
      gave_up = false;
      return -1;
    }
  }
}
