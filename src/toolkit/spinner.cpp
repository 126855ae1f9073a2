// spinner.cpp: the progress box's spinner and the status line's turning bar.
#include "toolkit/spinner.h"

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
  char c = spinner_characters[spinner_index];
  spinner_index = static_cast<int16_t>((spinner_index + 1) % 4);
  if (!progress_box) return;
  win_printf(progress_box, -1, 5, colour_black, colour_white, "[%c] Processing Record %7ld", c,
             static_cast<long>(count));
}

void turning_bar_reset() { turning_bar_index = 0; }

void turning_bar_step() {
  screen_printf(76, 23, colour_black, colour_white, "[%c]", spinner_characters[turning_bar_index]);
  turning_bar_index = (turning_bar_index + 1) % 4;
}
