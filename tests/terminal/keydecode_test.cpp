// The terminal input decoder: escape sequences of the common terminals,
// Esc versus Alt-key versus a sequence split across reads, paste, UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecode.h"

namespace {

std::vector<uint16_t> decode_all(std::string_view bytes) {
  key_decoder d;
  std::vector<uint16_t> keys;
  key_decode(d, bytes, 1000, keys);
  key_decode(d, {}, 1000, keys);  // let a held-back Esc time out
  return keys;
}

struct sequence_case {
  const char* bytes;
  std::vector<uint16_t> keys;
};

TEST(KeyDecode, SequencesOfTheCommonTerminals) {
  const sequence_case cases[] = {
      // F1-F4: SS3, CSI n~, the Linux console's ESC [ [ A..E, xterm modifiers
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
      {"\x1b[1;2P\x1b[1;5S", {0x3B00, 0x3E00}},
      // F5-F12 (F11 and F12 as the enhanced keyboard's words)
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600}},
      // Home and End in all their forms
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
      // arrows in normal and application cursor-key mode
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      // Ins Del PgUp PgDn
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
      // modifiers are dropped: Ctrl-Up, Shift-End, Alt-PgDn, Ctrl-Del
      {"\x1b[1;5A\x1b[1;2F\x1b[6;3~\x1b[3;5~", {0x4800, 0x4F00, 0x5100, 0x5300}},
      // plain bytes
      {"\x7f\x08\r\n\t", {0x0E08, 0x0E08, 0x1C0D, 0x1C0D, 0x0F09}},
      {"aZ;\x03\x04\x1a ", {0x1E61, 0x2C5A, 0x273B, 0x2E03, 0x2004, 0x2C1A, 0x3920}},
      // Alt-letters (either case), Alt-digit, Esc Esc, Shift-Tab
      {"\x1bh\x1bH\x1b" "1", {0x2300, 0x2300, 0x7800}},
      {"\x1b\x1b", {0x011B, 0x011B}},
      {"\x1b[Z", {0x0F00}},
      // unknown sequences, mouse and terminal replies are swallowed whole
      {"\x1b[99~x\x1b[?1;2cy\x1b[<0;3;4Mz\x1b[Iw", {0x2D78, 0x1579, 0x2C7A, 0x1177}},
      // UTF-8 to code page 437; characters without a CP437 form are dropped
      {"é░€a", {0x0082, 0x00B0, 0x1E61}},
      // a byte that is not UTF-8 is taken as code page 437
      {"\x82", {0x0082}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecode, LoneEscWaitsForTheTimeOut) {
  key_decoder d;
  std::vector<uint16_t> keys;
  key_decode(d, "\x1b", 500, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(key_decoder_waiting(d));
  key_decode(d, {}, key_escape_timeout_ms - 1, keys);
  EXPECT_TRUE(keys.empty());
  key_decode(d, {}, key_escape_timeout_ms, keys);
  EXPECT_EQ(keys, std::vector<uint16_t>{0x011B});
  EXPECT_FALSE(key_decoder_waiting(d));
}

TEST(KeyDecode, EscThenKeyAfterTheTimeOutIsTwoKeys) {
  key_decoder d;
  std::vector<uint16_t> keys;
  key_decode(d, "\x1b", 0, keys);
  key_decode(d, "h", 40, keys);  // Esc, a pause, then h: not Alt-H
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B, 0x2368}));
  keys.clear();
  key_decode(d, "\x1b", 0, keys);
  key_decode(d, "h", 3, keys);  // at once: Alt-H
  EXPECT_EQ(keys, std::vector<uint16_t>{0x2300});
}

TEST(KeyDecode, SequencesSplitAcrossReads) {
  // Every split point of a few sequences gives the same keys.
  for (std::string seq : {"\x1b[15~", "\x1b[1;5A", "\x1bOP", "\x1b[[A", "é", "\x1b[200~ab\x1b[201~"}) {
    const auto whole = decode_all(seq);
    for (std::size_t cut = 1; cut < seq.size(); ++cut) {
      key_decoder d;
      std::vector<uint16_t> keys;
      key_decode(d, seq.substr(0, cut), 1000, keys);
      key_decode(d, seq.substr(cut), 5, keys);
      EXPECT_EQ(keys, whole) << "cut at " << cut << " of " << testing::PrintToString(seq);
    }
  }
}

TEST(KeyDecode, TimedOutPrefixes) {
  // What a sequence cut off for good gives: ESC [ and ESC O alone are
  // Alt-[ and Alt-O; a longer fragment is dropped.
  EXPECT_EQ(decode_all("\x1b["), std::vector<uint16_t>{0x1A00});
  EXPECT_EQ(decode_all("\x1bO"), std::vector<uint16_t>{0x1800});
  EXPECT_EQ(decode_all("\x1b[1;5"), std::vector<uint16_t>{});
  // A control byte inside a sequence ends it and counts as a key.
  EXPECT_EQ(decode_all("\x1b[1\r"), std::vector<uint16_t>{0x1C0D});
}

TEST(KeyDecode, BracketedPasteIsPlainCharacters) {
  // An ESC inside the pasted text is dropped; the rest is text.
  EXPECT_EQ(decode_all("\x1b[200~a\x1b[A\tb\r\x1b[201~\x1b[A"),
            (std::vector<uint16_t>{0x1E61, 0x1A5B, 0x1E41, 0x0F09, 0x3062, 0x1C0D, 0x4800}));
  // A paste that never ends gives the keys back after a second of silence.
  key_decoder d;
  std::vector<uint16_t> keys;
  key_decode(d, "\x1b[200~x", 0, keys);
  key_decode(d, "\x1b[A", 1500, keys);
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x2D78, 0x4800}));
}

}  // namespace
