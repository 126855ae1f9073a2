// prompts.cpp: the selection prompts, one table row each, and the one loop
// that runs them (see prompts.h).
//
// The field is drawn straight onto the screen over the criteria window's
// caption row: the bracket template at (38, 13) white on blue, the text
// edited one column to its right, and afterwards the dotted template with
// the text over it.  Hiding the window puts back what lay under all of it.
#include "toolkit/prompts.h"

#include <cstring>
#include <string>

#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

const char* const tray_message_start = "Enter starting tray number ... BLANK selects ALL";
const char* const tray_message_reorder = "Enter the tray number for RE-ordering... ";

namespace {

// Where the field lies: the opening bracket at 0-based (38, 13), so the
// text starts at 1-based column 40, row 14.
constexpr int bracket_column = 38, bracket_row = 13;

struct prompt {
  const char* message;
  int length;
  int input_class;
};

const prompt disk_prompt{"Enter starting disk number ... BLANK selects ALL", 3, field_number};
const prompt filename_prompt{"Enter Filename to search for ... BLANK selects ALL", 12, field_text};
const prompt category_prompt{"Enter 'CATEGORY' ... BLANK selects ALL", 15, field_text};
const prompt subject_prompt{"Enter 'SUBJECT' ... BLANK selects ALL", 15, field_text};
const prompt title_prompt{"Enter 'TITLE' ...  BLANK selects ALL", 30, field_text};
const prompt date_prompt{
    "Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL", 8, field_text};

constexpr int label_date_length = 8;

// Runs one prompt.  check_date turns on the label date's length check.
int16_t run_prompt(const prompt& p, char* value, bool check_date) {
  // "[___]" and " ... ": the field's cells between two edge characters.
  std::string brackets(static_cast<std::size_t>(p.length) + 2, '_');
  brackets.front() = '[';
  brackets.back() = ']';
  std::string dots(static_cast<std::size_t>(p.length) + 2, '.');
  dots.front() = dots.back() = ' ';

  win_show(criteria_window, -1, 11, 1);
  win_hide(bottom_window);
  value[0] = '\0';
  status_show(p.message);

  int16_t form_value = 0;
  for (;;) {
    screen_puts(bracket_column, bracket_row, colour_white, colour_blue, brackets.c_str());
    int16_t result =
        edit_field(bracket_column + 2, bracket_row + 1, p.length, value, p.input_class);
    show_field(bracket_row + 1, bracket_column + 1, dots.c_str(), value);
    if (result == -1) {
      // The editor could not run at all; nothing was typed, so this is a
      // cancel rather than an answer.
      form_value = field_esc;
      break;
    }
    if (check_date) {
      if (result == field_esc) {
        form_value = field_esc;
        break;
      }
      std::size_t n = std::strlen(value);
      if (n > 0 && n < label_date_length) {
        beep();
        status_show("Invalid date ... Must be in the form of <MO/DA/YR>.. Press any key");
        wait_key();
        value[0] = '\0';
        status_show(p.message);
        continue;
      }
    }
    form_value = next_field_index(result == field_enter ? 1 : 0, result);
    // Only F1 comes back below 1 (other than Esc): it keeps the prompt
    // open with the text typed so far.
    if (form_value >= 1 || form_value == key_esc || form_value == field_esc) break;
  }

  win_hide(criteria_window);
  status_show(" ");
  bottom_window_show();
  return form_value == field_esc ? -1 : 0;
}

}  // namespace

int16_t ask_tray(char* value, const char* message) {
  return run_prompt({message ? message : tray_message_start, 3, field_number}, value, false);
}
int16_t ask_disk(char* value) { return run_prompt(disk_prompt, value, false); }
int16_t ask_filename(char* value) { return run_prompt(filename_prompt, value, false); }
int16_t ask_category(char* value) { return run_prompt(category_prompt, value, false); }
int16_t ask_subject(char* value) { return run_prompt(subject_prompt, value, false); }
int16_t ask_title(char* value) { return run_prompt(title_prompt, value, false); }
int16_t ask_label_date(char* value) { return run_prompt(date_prompt, value, true); }
