// Keyboard input in the three conventions the program uses, and the bell.
//
//  - get_key: the program's key code: the character 1-255, -1 for Ctrl-Z
//    (so that 26 never reaches a caller), or minus the scan code of a key
//    that gives no character (F1 -59, Up -72, Alt-H -35).
//  - keyboard_word: the raw BIOS key word (scan code << 8 | character), as
//    the bar menus compare it with their key tables; also peek and the
//    shift state.
//  - wait_key: the "Press any key" pause.  Ctrl-C here is the break key: it
//    only sounds the bell, and the wait goes on.
//
// All of them read the platform keyboard (platform/keyboard.h), which keeps
// the screen flushed and the timer callbacks running while it waits.
#include "screen/keys.h"

#include "platform/keyboard.h"
#include "platform/video.h"

namespace {
constexpr uint8_t ctrl_z = 26;
}  // namespace

int16_t get_key() {
  uint16_t word = kbd_read();
  uint8_t ch = static_cast<uint8_t>(word & 0xFF);
  if (ch == 0) return static_cast<int16_t>(-(word >> 8));
  if (ch == ctrl_z) return key_ctrl_z;
  return ch;
}

uint16_t keyboard_word(int service) {
  switch (service) {
    case 0: return kbd_read();
    case 1: return kbd_peek();
    case 2: return kbd_shift_state();
    default: return 0;
  }
}

int16_t wait_key() {
  for (;;) {
    uint16_t word = kbd_read();
    uint8_t ch = static_cast<uint8_t>(word & 0xFF);
    if (ch == ctrl_c_character) {
      beep();
      continue;
    }
    // A key without a character is taken whole (the console read would
    // leave its scan code waiting for the next read); the result is 0.
    return ch;
  }
}

void beep() { video_bell(); }
