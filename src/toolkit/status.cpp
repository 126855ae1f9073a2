// status.cpp: the status line, the mode line, the printer line and the
// progress box line, all painted from fixed texts; and the single-key
// questions of the status line.
//
// The status line covers screen rows 22-24 and is painted straight into
// video memory, over whatever lies there (normally the bottom window): a
// framed row, the message row and another framed row.  The mode line is
// screen row 0, also painted straight into video memory.  The printer line
// lives in the desktop window's top frame row, so it is kept in the
// window's buffer and survives other windows.
#include "toolkit/status.h"

#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/settings.h"
#include "toolkit/templates.h"

namespace {

constexpr int status_top = 22;
constexpr int status_width = 80;
constexpr std::size_t status_message_cells = 79;


// Writes code page 437 cells straight into video memory, clipped to the
// screen so that no text can run past the end of the grid.
void put_cells(int column, int row, uint8_t attribute, const std::string& cells) {
  if (!screen.video_base || row < 0 || row >= screen.rows || column < 0) return;
  for (std::size_t i = 0; i < cells.size() && column + static_cast<int>(i) < screen.columns; ++i) {
    uint8_t* cell = screen_cell(column + static_cast<int>(i), row);
    cell[0] = static_cast<uint8_t>(cells[i]);
    cell[1] = attribute;
  }
}

std::string repeat(const char* text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

}  // namespace

void status_show(const char* text) {
  static const std::string edge = cp437_from_utf8("░╞" + repeat("═", 76) + "╡░");
  uint8_t frame_attr = static_cast<uint8_t>(colour_blue + 16 * colour_white);
  uint8_t message_attr = static_cast<uint8_t>(colour_black + 16 * colour_white);
  std::string message = cp437_from_utf8(text ? text : "");
  if (message.size() > status_message_cells) message.resize(status_message_cells);
  put_cells(0, status_top, frame_attr, edge);
  put_cells(0, status_top + 1, frame_attr, std::string(status_width, ' '));
  put_cells(1, status_top + 1, message_attr, message);
  put_cells(0, status_top + 2, frame_attr, edge);
}

void status_notice(const char* text) {
  constexpr std::size_t notice_cells = 70;
  std::string notice = cp437_from_utf8(text ? text : "");
  if (notice.size() > notice_cells) notice.resize(notice_cells);
  const std::string left = cp437_from_utf8("╡ "), right = cp437_from_utf8(" ╞");
  int width = static_cast<int>(notice.size() + left.size() + right.size());
  int column = (status_width - width) / 2;
  uint8_t frame_attr = static_cast<uint8_t>(colour_blue + 16 * colour_white);
  uint8_t notice_attr = static_cast<uint8_t>(colour_black + 16 * colour_white);
  put_cells(column, status_top + 2, frame_attr, left);
  put_cells(column + static_cast<int>(left.size()), status_top + 2, notice_attr, notice);
  put_cells(column + static_cast<int>(left.size() + notice.size()), status_top + 2, frame_attr,
            right);
}

void status_wait(const char* text) {
  bool bottom_shown = bottom_window && bottom_window->level != 0;
  if (bottom_shown) win_hide(bottom_window);
  status_show(text);
  wait_key();
  if (bottom_shown)
    win_show(bottom_window, 0, status_top, 1);
  else
    status_show(" ");
}

void status_wait_text(const std::string& text) {
  constexpr std::size_t status_cells = 79;
  const std::string press_any_key = " ... Press any key";
  std::string shown = text.substr(0, status_cells - press_any_key.size()) + press_any_key;
  status_wait(shown.c_str());
}

void bottom_window_show() {
  if (bottom_window) win_show(bottom_window, 0, status_top, 1);
}

int16_t wait_answer(std::initializer_list<int16_t> answers, bool beep_others) {
  for (;;) {
    int16_t key = get_key();
    for (int16_t answer : answers) {
      bool letter = answer >= 'A' && answer <= 'Z';
      if (key == answer || (letter && key == answer + ('a' - 'A'))) return answer;
    }
    if (beep_others) beep();
  }
}

int16_t status_ask(const char* text, std::initializer_list<int16_t> answers, bool beep_others) {
  status_show(text);
  return wait_answer(answers, beep_others);
}

bool status_yes_no(const char* text) { return status_ask(text, {'Y', 'N'}) == 'Y'; }

void keep_screen_current() { keyboard_word(1); }

void service_not_available() { status_wait("Not available yet ... Press any key"); }

void mode_line_clear() {
  put_cells(0, 0, static_cast<uint8_t>(colour_lightcyan + 16 * colour_lightcyan),
            std::string(status_width, ' '));
}

void printer_line_show() {
  if (!desktop_window) return;
  static const std::string erase = repeat("─", 14);
  win_printf(desktop_window, 3, 0, colour_black, colour_white, "┤ Selected printer is %s ├%s",
             printer_name.c_str(), erase.c_str());
}

void index_progress_show(int n) {
  if (!progress_box) return;
  win_printf(progress_box, -1, 1, colour_red, colour_white, "Making Index %i", n);
}

