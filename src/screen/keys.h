// Keyboard input: the program's key codes (get_key), the raw BIOS key word
// (keyboard_word, used by bar menus), "Press any key" waits and the bell.
#pragma once
#include <cstdint>

// Key codes returned by get_key: the character, -1 for Ctrl-Z, or minus the
// scan code of a key without a character.
constexpr int16_t key_enter = 13, key_esc = 27, key_tab = 9, key_backspace = 8;
constexpr int16_t key_ctrl_d = 4, key_ctrl_p = 16, key_ctrl_w = 23, key_ctrl_z = -1;
constexpr int16_t key_f1 = -59, key_f2 = -60, key_f3 = -61, key_f8 = -66, key_f10 = -68;
constexpr int16_t key_alt_h = -35;
constexpr int16_t key_home = -71, key_up = -72, key_pgup = -73, key_left = -75,
                  key_right = -77, key_end = -79, key_down = -80, key_pgdn = -81,
                  key_ins = -82, key_del = -83;

// The character of Ctrl-C, the break key: the menus and "Press any key"
// waits only sound the bell for it.
constexpr uint8_t ctrl_c_character = 3;

int16_t get_key();
uint16_t keyboard_word(int service);  // 0 read, 1 peek (0 when none), 2 shift state
int16_t wait_key();
void beep();
