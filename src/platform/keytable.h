// The key table: how keys are named and which BIOS key word each one gives.
//
// A BIOS key word has the PC scan code in its high byte and the character in
// its low byte (0 for keys without one).  The same table serves the terminal
// input decoder (keydecode.h), which turns escape sequences and bytes into
// these words, and the headless key scripts, which name keys as <Enter>,
// <F1>, <Ctrl-D> and so on.
#pragma once
#include <cstdint>
#include <string_view>

constexpr uint16_t key_word_esc = 0x011B;
constexpr uint16_t key_word_enter = 0x1C0D;
constexpr uint16_t key_word_tab = 0x0F09;
constexpr uint16_t key_word_shift_tab = 0x0F00;
constexpr uint16_t key_word_backspace = 0x0E08;
constexpr uint16_t key_word_space = 0x3920;
constexpr uint16_t key_word_f1 = 0x3B00;   // F1..F10 are 0x3B00..0x4400
constexpr uint16_t key_word_f11 = 0x8500;
constexpr uint16_t key_word_f12 = 0x8600;
constexpr uint16_t key_word_home = 0x4700;
constexpr uint16_t key_word_up = 0x4800;
constexpr uint16_t key_word_pgup = 0x4900;
constexpr uint16_t key_word_left = 0x4B00;
constexpr uint16_t key_word_right = 0x4D00;
constexpr uint16_t key_word_end = 0x4F00;
constexpr uint16_t key_word_down = 0x5000;
constexpr uint16_t key_word_pgdn = 0x5100;
constexpr uint16_t key_word_ins = 0x5200;
constexpr uint16_t key_word_del = 0x5300;

// F1..F12 by number (1-12).
uint16_t key_word_function(int n);
// The word of the key that types the character ch (a code page 437 byte):
// letters, digits and punctuation with their scan codes on the US layout,
// control codes as Ctrl-letters, except that 0x08 and 0x7F are Backspace,
// 0x09 Tab, 0x0D and 0x0A Enter and 0x1B Esc.  Characters above 0x7F have
// no key of their own and come with scan code 0 (as if typed with Alt and
// the numeric keypad).
uint16_t key_word_for_char(uint8_t ch);
// Alt held with the key that types ch: scan code, character 0 (Alt-H
// 0x2300, Alt-1 0x7800).  0 when there is no such key.
uint16_t key_word_alt(uint8_t ch);
// Ctrl held with a letter (either case): the control code with the letter's
// scan code (Ctrl-C 0x2E03, Ctrl-D 0x2004).  0 for other characters.
uint16_t key_word_ctrl(uint8_t letter);
// A key by its script name ("Enter", "F1", "PgUp", "Ctrl-D", "Alt-H"),
// without regard to case; -1 when the name is unknown.
int key_word_by_name(std::string_view name);
