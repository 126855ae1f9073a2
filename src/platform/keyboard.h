// Keyboard: the BIOS keyboard service (INT 16h) on top of the terminal or
// the headless key script.  A key is a BIOS key word: scan code in the high
// byte, character (0 for keys without one) in the low byte, for example
// 0x011B Esc, 0x1C0D Enter, 0x4800 Up, 0x3B00 F1, 0x2300 Alt-H.
//
// While kbd_read waits it flushes the video grid and calls the tick hook
// (clock.h) at least once per tick, so the on-screen clock keeps running.
// Ctrl-C arrives as an ordinary key (0x2E03); SIGINT from outside only
// rings the bell.
#pragma once
#include <cstdint>

uint16_t kbd_read();         // waits for a key and removes it
uint16_t kbd_peek();         // the waiting key's word, or 0 when none waits
uint16_t kbd_shift_state();  // BIOS shift flags (always 0 on a terminal)
