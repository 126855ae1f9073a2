// The headless backend: key scripts, ticks and the tick hook, snapshots,
// and the run-dry rule.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// A cell is two bytes, the character and then its attribute, so column 10 of row 3 on 80 columns
// starts at byte 2 * (3 * 80 + 10) = 500. Nothing is clipped: text too long for its row runs on
// into the next.
void put_text(int column, int row, const char* text, uint8_t attr = 0x07) {
  uint8_t* cell = video_memory() + 2 * (row * video_columns() + column);
  for (; *text; ++text, cell += 2) {
    cell[0] = uint8_t(*text);
    cell[1] = attr;
  }
}

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_enable();
    ASSERT_EQ(video_open(), 0);
  }
  void TearDown() override {
    // A test may have set a hook; clearing it here keeps it from running in later tests.
    clock_set_tick_hook(nullptr);
    video_close();
  }
};

TEST_F(Headless, ScriptKeysBecomeBiosWords) {
  headless_push_keys("aA1;<Enter><Esc><Tab><BS><Space><F1><F10><Up><Down><Left><Right>"
                     "<Home><End><PgUp><PgDn><Ins><Del><Ctrl-D><ctrl-c><Alt-H><lt>\n");
  // The high byte is the scan code and the low byte the character: a is 0x1E61 and A is 0x1E41,
  // the same key. Keys without a character, such as F1 at 0x3B00, have a low byte of 0. The last
  // word comes from the newline, which types Enter.
  const uint16_t expected[] = {0x1E61, 0x1E41, 0x0231, 0x273B, 0x1C0D, 0x011B, 0x0F09,
                               0x0E08, 0x3920, 0x3B00, 0x4400, 0x4800, 0x5000, 0x4B00,
                               0x4D00, 0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300,
                               0x2004, 0x2E03, 0x2300, 0x333C, 0x1C0D};
  for (uint16_t word : expected) {
    EXPECT_EQ(kbd_peek(), word);
    EXPECT_EQ(kbd_read(), word);
  }
  // On a script that is used up a peek gives 0, where a read would end the process.
  EXPECT_EQ(kbd_peek(), 0);
  EXPECT_EQ(kbd_shift_state(), 0);
}

TEST_F(Headless, NonAsciiCharactersTypeTheirCodePage437Byte) {
  headless_push_keys("é░");
  // No scan code goes with these characters, so the high byte is 0.
  EXPECT_EQ(kbd_read(), 0x0082);
  EXPECT_EQ(kbd_read(), 0x00B0);
}

uint32_t hook_seen;
int hook_calls;
void record_hook() {
  hook_seen = clock_ticks();
  ++hook_calls;
}

TEST_F(Headless, TicksSetTheCountAndRunTheHookBeforeTheKey) {
  hook_calls = 0;
  clock_set_tick_hook(record_hook);
  headless_set_ticks(5);
  headless_push_keys("x<ticks=1573039>y");
  // The x stands before the ticks item, so its hook call still sees 5.
  EXPECT_EQ(kbd_read(), 0x2D78);
  EXPECT_EQ(hook_seen, 5u);
  EXPECT_EQ(hook_calls, 1);
  // The <ticks> item runs the hook once, and the key delivery once more.
  EXPECT_EQ(kbd_read(), 0x1579);
  EXPECT_EQ(hook_seen, 1573039u);
  EXPECT_EQ(hook_calls, 3);
  EXPECT_EQ(clock_ticks(), 1573039u);
}

TEST_F(Headless, SnapshotIsTakenWhenTheProgramNextAsksForAKey) {
  std::string sunk;
  headless_set_snapshot_sink([&](const std::string& name, const std::string& text) {
    sunk = name + ":" + text.substr(0, text.find(" "));
  });
  headless_push_keys("a<snap=first>b");
  put_text(0, 0, "one");
  // This read stops at the a, before the snap item. The next read takes the snapshot on its way to
  // the b, when row 0 already says "two".
  EXPECT_EQ(kbd_read(), 0x1E61);
  put_text(0, 0, "two\x01");  // code page 437 glyph 0x01 reads back as UTF-8
  EXPECT_EQ(kbd_read(), 0x3062);
  const std::string snap = headless_snapshot("first");
  EXPECT_EQ(snap.substr(0, snap.find('\n')), "two☺" + std::string(76, ' '));
  // The 25 rows are separated by 24 newlines, with none after the last.
  EXPECT_EQ(std::count(snap.begin(), snap.end(), '\n'), 24);
  EXPECT_EQ(sunk, "first:two☺");
  EXPECT_EQ(headless_snapshot("none"), "");
}

TEST_F(Headless, GridCursorBellAndGeometry) {
  headless_enable(132, 50, true);
  ASSERT_EQ(video_open(), 0);
  EXPECT_EQ(video_columns(), 132);
  EXPECT_EQ(video_rows(), 50);
  EXPECT_TRUE(video_monochrome());
  put_text(130, 49, "\xDB\xFF", 0x70);
  EXPECT_EQ(headless_char(130, 49), 0xDB);
  EXPECT_EQ(headless_attr(131, 49), 0x70);
  EXPECT_EQ(headless_row_text(49), std::string(130, ' ') + "█\u00A0");
  video_set_cursor(5, 7);
  video_cursor_visible(false);
  EXPECT_EQ(headless_cursor_column(), 5);
  EXPECT_EQ(headless_cursor_row(), 7);
  EXPECT_FALSE(headless_cursor_visible());
  video_bell();
  video_bell();
  EXPECT_EQ(headless_bell_count(), 2);
}

TEST_F(Headless, IdleHandlerFeedsMoreKeys) {
  int calls = 0;
  headless_set_idle([&] {
    if (++calls > 2) return false;
    headless_push_word(0x011B);
    return true;
  });
  EXPECT_EQ(kbd_read(), 0x011B);
  EXPECT_EQ(kbd_read(), 0x011B);
  // The handler's third call returns false. EXPECT_EXIT makes the read in a child process, so the
  // test itself lives on.
  EXPECT_EXIT(kbd_read(), ::testing::ExitedWithCode(99), "key script is used up");
}

TEST_F(Headless, RunningDryPrintsTheScreenAndExits99) {
  put_text(10, 3, "Press any key");
  // A snap item gives no key, so a read that passes it finds the script dry.
  headless_push_keys("<snap=last>");
  EXPECT_EXIT(kbd_read(), ::testing::ExitedWithCode(99), "Press any key");
  // An idle handler that claims to go on but gives nothing is dry too.
  headless_set_idle([] { return true; });
  EXPECT_EXIT(kbd_read(), ::testing::ExitedWithCode(99), "used up");
}

TEST_F(Headless, BadScriptsAreReportedLoudly) {
  // A bad script ends the process while it is being pushed, before any key is read.
  EXPECT_DEATH(headless_push_keys("<Entr>"), "unknown key name");
  EXPECT_DEATH(headless_push_keys("<Enter"), "without");
  EXPECT_DEATH(headless_push_keys("<ticks=x>"), "bad tick count");
}

}  // namespace
