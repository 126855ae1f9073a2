// The terminal input decoder.
//
// Terminals send plain keys as their characters (UTF-8 beyond ASCII) and
// the other keys as escape sequences, in several dialects: SS3 (ESC O P) and
// CSI (ESC [ 11~) forms of the function keys, the Linux console's ESC [ [ A,
// both cursor-key modes of the arrows, and xterm's modifier parameters
// (ESC [ 1;5A is Ctrl-Up).  Everything is brought to the BIOS key word of
// the key on a PC keyboard; a modifier that the PC's BIOS would have turned
// into another word is dropped and the base key delivered.  Alt+key comes
// as ESC followed by the key.  Bracketed paste (ESC [ 200~ ... ESC [ 201~)
// is delivered as the plain characters typed one by one, so pasted text can
// never act as a function key.  Unknown sequences are swallowed whole.
#include "platform/keydecode.h"

#include "platform/cp437.h"
#include "platform/keytable.h"

namespace {

constexpr char esc = 0x1B;

// Result of looking at the front of the buffer: how many bytes were used,
// or 0 when more bytes are needed to tell.
using consumed = std::size_t;

uint16_t csi_tilde_key(int n) {
  switch (n) {
    case 1: case 7: return key_word_home;
    case 2: return key_word_ins;
    case 3: return key_word_del;
    case 4: case 8: return key_word_end;
    case 5: return key_word_pgup;
    case 6: return key_word_pgdn;
    case 11: case 12: case 13: case 14: case 15: return key_word_function(n - 10);
    case 17: case 18: case 19: case 20: case 21: return key_word_function(n - 11);
    case 23: case 24: return key_word_function(n - 12);
  }
  return 0;
}

// The key of a final byte that names it (CSI or SS3 forms).
uint16_t final_key(char final) {
  switch (final) {
    case 'A': return key_word_up;
    case 'B': return key_word_down;
    case 'C': return key_word_right;
    case 'D': return key_word_left;
    case 'H': return key_word_home;
    case 'F': return key_word_end;
    case 'P': return key_word_function(1);
    case 'Q': return key_word_function(2);
    case 'R': return key_word_function(3);
    case 'S': return key_word_function(4);
    case 'Z': return key_word_shift_tab;
  }
  return 0;
}

// A plain character (not ESC), with UTF-8 beyond ASCII.
consumed decode_char(std::string_view buf, bool final, std::vector<uint16_t>& keys) {
  const uint8_t b = uint8_t(buf[0]);
  if (b < 0x80) {
    keys.push_back(key_word_for_char(b));
    return 1;
  }
  char32_t ch;
  const int n = utf8_decode(buf, 0, &ch);
  if (n < 0 && !final) return 0;  // the rest of the character is still to come
  if (n <= 0) {
    // Not UTF-8: a terminal in an 8-bit code page.  Take it as it is.
    keys.push_back(key_word_for_char(b));
    return 1;
  }
  const int code = cp437_from_unicode(ch);
  if (code > 0) keys.push_back(key_word_for_char(uint8_t(code)));
  return std::size_t(n);  // characters without a CP437 form are dropped
}

// ESC [ ... : parameters, intermediates, a final byte.
consumed decode_csi(key_decoder& d, std::string_view buf, bool final,
                    std::vector<uint16_t>& keys) {
  // The Linux console's F1-F5: ESC [ [ A .. E.
  if (buf.size() >= 3 && buf[2] == '[') {
    if (buf.size() < 4) return final ? 3 : 0;
    if (buf[3] >= 'A' && buf[3] <= 'E') keys.push_back(key_word_function(buf[3] - 'A' + 1));
    return 4;
  }
  std::size_t i = 2;
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool private_marker = false;
  while (i < buf.size() && uint8_t(buf[i]) >= 0x30 && uint8_t(buf[i]) <= 0x3F) {
    const char c = buf[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4 && params[count - 1] < 10000) params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      if (count == 0) count = 1;
      ++count;
    } else {
      private_marker = true;  // < = > ?: replies and mouse reports, not keys
    }
    ++i;
  }
  while (i < buf.size() && uint8_t(buf[i]) >= 0x20 && uint8_t(buf[i]) <= 0x2F) ++i;
  if (i >= buf.size()) return final ? buf.size() : 0;
  const char last = buf[i];
  const std::size_t used = i + 1;
  if (uint8_t(last) < 0x40 || uint8_t(last) > 0x7E) {
    // A control byte inside the sequence: drop what came before it and let
    // the byte be read as a key of its own.
    return i;
  }
  if (private_marker) return used;
  if (last == '~') {
    if (params[0] == 200) {
      d.paste = true;
    } else if (const uint16_t word = csi_tilde_key(params[0])) {
      keys.push_back(word);
    }
    return used;
  }
  // ESC [ A or ESC [ 1;5A; any other parameters make it something else.
  if (count <= 1 || params[0] == 1) {
    if (const uint16_t word = final_key(last)) keys.push_back(word);
  }
  return used;
}

// ESC O x (application cursor keys, F1-F4), possibly with a modifier digit.
consumed decode_ss3(std::string_view buf, bool final, std::vector<uint16_t>& keys) {
  std::size_t i = 2;
  while (i < buf.size() && buf[i] >= '0' && buf[i] <= '9') ++i;
  if (i >= buf.size()) {
    if (!final) return 0;
    // ESC O and nothing more: Alt-O.
    if (buf.size() == 2) keys.push_back(key_word_alt('O'));
    return buf.size();
  }
  const char last = buf[i];
  if (const uint16_t word = final_key(last)) {
    keys.push_back(word);
  } else if (last == 'M') {
    keys.push_back(key_word_enter);  // keypad Enter in application mode
  }
  return i + 1;
}

consumed decode_escape(key_decoder& d, std::string_view buf, bool final,
                       std::vector<uint16_t>& keys) {
  if (buf.size() < 2) {
    if (!final) return 0;
    keys.push_back(key_word_esc);
    return 1;
  }
  const uint8_t next = uint8_t(buf[1]);
  if (next == '[') {
    if (buf.size() == 2) {
      if (!final) return 0;
      keys.push_back(key_word_alt('['));
      return 2;
    }
    return decode_csi(d, buf, final, keys);
  }
  if (next == 'O') return decode_ss3(buf, final, keys);
  if (next == uint8_t(esc)) {
    // Esc pressed twice, or Alt-Esc: the first is an Esc of its own.
    keys.push_back(key_word_esc);
    return 1;
  }
  if (next > 0x20 && next < 0x7F) {
    if (const uint16_t word = key_word_alt(next)) {
      keys.push_back(word);
      return 2;
    }
  }
  // Alt with a key the PC has no Alt word for: Esc, then the key.
  keys.push_back(key_word_esc);
  return 1;
}

// Inside a bracketed paste: every byte is a character until ESC [ 201~.
consumed decode_paste(key_decoder& d, std::string_view buf, bool final,
                      std::vector<uint16_t>& keys) {
  static constexpr std::string_view end_marker = "\x1b[201~";
  if (buf[0] == esc) {
    const std::size_t n = std::min(buf.size(), end_marker.size());
    if (buf.substr(0, n) == end_marker.substr(0, n)) {
      if (n == end_marker.size()) {
        d.paste = false;
        return n;
      }
      if (!final) return 0;
    }
    return 1;  // an ESC inside pasted text is not a key
  }
  return decode_char(buf, final, keys);
}

void decode(key_decoder& d, bool final, std::vector<uint16_t>& keys) {
  std::size_t pos = 0;
  while (pos < d.pending.size()) {
    const std::string_view buf = std::string_view(d.pending).substr(pos);
    consumed n;
    if (d.paste)
      n = decode_paste(d, buf, final, keys);
    else if (buf[0] == esc)
      n = decode_escape(d, buf, final, keys);
    else
      n = decode_char(buf, final, keys);
    if (n == 0) break;
    pos += n;
  }
  d.pending.erase(0, pos);
}

}  // namespace

void key_decode(key_decoder& decoder, std::string_view bytes, int elapsed_ms,
                std::vector<uint16_t>& keys) {
  // A paste whose end marker never came (a terminal that was cut off) must
  // not swallow function keys for ever: a second of silence ends it.
  if (decoder.paste && elapsed_ms >= 1000) decoder.paste = false;
  // Bytes held back for longer than the time-out are all there will be.
  if (!decoder.pending.empty() && elapsed_ms >= key_escape_timeout_ms) decode(decoder, true, keys);
  decoder.pending.append(bytes);
  decode(decoder, false, keys);
}

bool key_decoder_waiting(const key_decoder& decoder) { return !decoder.pending.empty(); }
