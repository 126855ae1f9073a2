// The key table: key names and characters to BIOS key words.
//
// Scan codes are those of the PC's US keyboard.  A character gets the scan
// code of the key that types it (with or without Shift), a control code the
// scan code of its letter, and an Alt combination the scan code with
// character 0.  Both the terminal input decoder and the headless key script
// parser take their words from here, so that a key typed on the terminal and
// the same key named in a test are the same word.
#include "platform/keytable.h"

#include <cctype>
#include <string>

namespace {

// Scan code of the key that types each ASCII character 0x20-0x7E.
uint8_t scan_for_printable(uint8_t ch) {
  static constexpr char letters[] = "qwertyuiop";  // 0x10..0x19
  static constexpr char letters2[] = "asdfghjkl";  // 0x1E..0x26
  static constexpr char letters3[] = "zxcvbnm";    // 0x2C..0x32
  const uint8_t lower = uint8_t(std::tolower(ch));
  for (int i = 0; letters[i]; ++i)
    if (lower == uint8_t(letters[i])) return uint8_t(0x10 + i);
  for (int i = 0; letters2[i]; ++i)
    if (lower == uint8_t(letters2[i])) return uint8_t(0x1E + i);
  for (int i = 0; letters3[i]; ++i)
    if (lower == uint8_t(letters3[i])) return uint8_t(0x2C + i);
  if (ch >= '1' && ch <= '9') return uint8_t(0x02 + (ch - '1'));
  switch (ch) {
    case '0': case ')': return 0x0B;
    case '!': return 0x02;
    case '@': return 0x03;
    case '#': return 0x04;
    case '$': return 0x05;
    case '%': return 0x06;
    case '^': return 0x07;
    case '&': return 0x08;
    case '*': return 0x09;
    case '(': return 0x0A;
    case '-': case '_': return 0x0C;
    case '=': case '+': return 0x0D;
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    case ' ': return 0x39;
  }
  return 0;
}

struct named_key {
  const char* name;
  uint16_t word;
};

constexpr named_key named_keys[] = {
    {"Esc", key_word_esc},         {"Escape", key_word_esc},
    {"Enter", key_word_enter},     {"Tab", key_word_tab},
    {"Shift-Tab", key_word_shift_tab},
    {"BS", key_word_backspace},    {"Backspace", key_word_backspace},
    {"Space", key_word_space},     {"Home", key_word_home},
    {"Up", key_word_up},           {"PgUp", key_word_pgup},
    {"Left", key_word_left},       {"Right", key_word_right},
    {"End", key_word_end},         {"Down", key_word_down},
    {"PgDn", key_word_pgdn},       {"Ins", key_word_ins},
    {"Del", key_word_del},
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

bool starts_with_name(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && same_name(name.substr(0, prefix.size()), prefix);
}

}  // namespace

uint16_t key_word_function(int n) {
  if (n >= 1 && n <= 10) return uint16_t(key_word_f1 + ((n - 1) << 8));
  if (n == 11) return key_word_f11;
  if (n == 12) return key_word_f12;
  return 0;
}

uint16_t key_word_ctrl(uint8_t letter) {
  if (!std::isalpha(letter)) return 0;
  const uint8_t code = uint8_t(std::toupper(letter) - '@');
  return uint16_t(scan_for_printable(letter) << 8 | code);
}

uint16_t key_word_for_char(uint8_t ch) {
  switch (ch) {
    case 0x00: return 0x0300;  // Ctrl-2 / Ctrl-@
    case 0x08: case 0x7F: return key_word_backspace;
    case 0x09: return key_word_tab;
    case 0x0A: case 0x0D: return key_word_enter;
    case 0x1B: return key_word_esc;
    case 0x1C: return 0x2B1C;  // Ctrl-Backslash
    case 0x1D: return 0x1B1D;  // Ctrl-]
    case 0x1E: return 0x071E;  // Ctrl-^
    case 0x1F: return 0x0C1F;  // Ctrl-_
  }
  if (ch < 0x20) return key_word_ctrl(uint8_t('@' + ch));
  if (ch < 0x7F) return uint16_t(scan_for_printable(ch) << 8 | ch);
  return ch;
}

uint16_t key_word_alt(uint8_t ch) {
  if (std::isalpha(ch)) return uint16_t(scan_for_printable(ch) << 8);
  if (ch >= '1' && ch <= '9') return uint16_t((0x78 + (ch - '1')) << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  if (ch > 0x20 && ch < 0x7F) {
    const uint8_t scan = scan_for_printable(ch);
    return uint16_t(scan << 8);
  }
  return 0;
}

int key_word_by_name(std::string_view name) {
  for (const auto& k : named_keys)
    if (same_name(name, k.name)) return k.word;
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
      if (n > 12) return -1;
    }
    const uint16_t word = key_word_function(n);
    return word ? word : -1;
  }
  if (starts_with_name(name, "Ctrl-") && name.size() == 6) {
    const uint16_t word = key_word_ctrl(uint8_t(name[5]));
    return word ? word : -1;
  }
  if (starts_with_name(name, "Alt-") && name.size() == 5) {
    const uint16_t word = key_word_alt(uint8_t(name[4]));
    return word ? word : -1;
  }
  return -1;
}
