// spinner.cpp: the progress box's spinner and the status line's turning bar.
#include "toolkit/spinner.h"

#include <cstdio>

#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/templates.h"

namespace {

const char spinner_characters[] = {'\\', '|', '/', '-'};
int16_t spinner_index = 0;
int turning_bar_index = 0;

}  // namespace

void progress_spinner(int32_t count) {
  // Work that counts the same record more than once (several indexes built
  // in one read of the data file) moves the spinner once a record.
  static int32_t last_count = -1;
  if (count == last_count && count >= 0) return;
  last_count = count;
  char c = spinner_characters[spinner_index];
  spinner_index = static_cast<int16_t>((spinner_index + 1) % 4);
  if (!progress_box) return;
  // Called once per record by the engine: formatted by hand and written
  // with win_update_cp437, so only the spinner and the digits that moved
  // are written and copied to the screen.
  char text[40] = "[?] Processing Record ";
  text[1] = c;
  int length = 22;
  if (count < 0) {
    std::snprintf(text + length, sizeof text - length, "%7ld", static_cast<long>(count));
  } else {
    char digits[12];
    int n = 0;
    uint32_t v = static_cast<uint32_t>(count);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    for (int pad = n; pad < 7; ++pad) text[length++] = ' ';
    while (n) text[length++] = digits[--n];
    text[length] = 0;
  }
  win_update_cp437(progress_box, -1, 5, colour_black, colour_white, text);
}

void turning_bar_reset() { turning_bar_index = 0; }

void turning_bar_step() {
  screen_printf(76, 23, colour_black, colour_white, "[%c]", spinner_characters[turning_bar_index]);
  turning_bar_index = (turning_bar_index + 1) % 4;
}
