// Keyboard: the BIOS keyboard service (read, peek, shift state) on the
// backend in use.  Keys are BIOS key words (keytable.h); the terminal
// backend decodes them from the terminal's bytes, the headless backend
// takes them from the test's key script.  Reading a key first writes out
// what the printer still holds.
#include "platform/keyboard.h"

#include "platform/headless.h"
#include "platform/printer.h"
#include "platform/terminal.h"

uint16_t kbd_read() {
  // Everything sent to the printer is out before the program waits.
  printer_flush();
  if (headless_enabled()) return headless_read_key();
  return terminal_read_key();
}

uint16_t kbd_peek() {
  if (headless_enabled()) return headless_peek_key();
  return terminal_peek_key();
}

// A terminal reports no shift state of its own, and a key script has none.
uint16_t kbd_shift_state() { return 0; }
