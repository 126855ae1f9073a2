// The field editor: every typed answer of the program is edited here.
//
// edit_field edits one line of text in place on the screen, in overwrite
// mode, at a fixed position and width (1 to 68 cells), and returns a code
// for the key that ended the input (Enter 0, Esc 90, Tab 9, Ctrl-D 4,
// Ctrl-P 16, Ctrl-W 23, Up -72, Down -80, F1 -59).  The caller's buffer
// receives the edited text on every return, Esc included.  The editor draws
// only the text and the '_' of erased positions; the caller draws the
// field's template first.
//
// Around it: edit_form_field edits one field of a form (a bracketed
// underscore template while editing, a dotted one afterwards),
// next_field_index turns an ending code into the next field of a six-field
// form, and show_field / show_field_in_window redraw a field as its dotted
// template with the value over it.
//
// Field values are code page 437 bytes (they may come from a diskette, or be
// typed: the text class takes the characters 128-254 too), so they are
// drawn without UTF-8 decoding.
#include "screen/field.h"

#include <cstdio>
#include <cstring>

#include "platform/video.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"

namespace {

constexpr int work_size = 70;
constexpr int max_length = 68;

// The sources the form templates are cut from.
constexpr int template_underscores = 73;
constexpr int template_dots = 72;
constexpr int template_blanks = 59;

// The typed characters: 32 to 127 in every class; the text class also
// takes the code page 437 characters 128 to 254 (letters with accents, ß,
// £, ½ ...), which the keyboard gives for typed UTF-8 and which diskettes
// and imported records hold too.  255 (a no-break space) is not one.  Any
// other key that is no editing key is ignored without a sound.
bool printable(int key, int input_class) {
  if (key >= 32 && key <= 127) return true;
  return input_class == field_text && key >= 128 && key <= 254;
}

// Of the typed characters, those the class takes; the others ring.
bool accepted(int ch, int input_class) {
  switch (input_class) {
    case field_letter: return ch == ' ' || (ch >= ':' && ch <= 'z');
    case field_number: return (ch >= '0' && ch <= '9') || ch == '-';
    default: return true;
  }
}

// Drawing at a 0-based position of the field.
struct field_view {
  int x, y;  // 0-based screen position of the field's first cell
  void text(const char* s) const {
    screen_puts_cp437(x, y, colour_white, colour_blue, s);
  }
  void cell(int index, char c) const {
    char s[2] = {c, 0};
    screen_puts_cp437(x + index, y, colour_white, colour_blue, s);
  }
  void cursor(int index) const { video_set_cursor(x + index, y); }
};

}  // namespace

int16_t edit_field(int column, int row, int length, char* buffer, int input_class) {
  if (!buffer || length < 1 || length > max_length) return -1;
  char work[work_size] = {};
  cursor_show();
  std::strncpy(work, buffer, length);
  work[length] = 0;
  const field_view f{column - 1, row - 1};
  f.text(work);
  int last = length - 1;
  int index = static_cast<int>(std::strlen(work));
  if (index > last) index = last;
  f.cursor(index);

  int16_t result = 0;
  for (;;) {
    int key = get_key();
    int n = static_cast<int>(std::strlen(work));
    if (printable(key, input_class)) {
      int ch = key;
      if (index == 0 && ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
      if (!accepted(ch, input_class)) {
        beep();
        continue;
      }
      work[index] = static_cast<char>(ch);
      f.cell(index, static_cast<char>(ch));
      if (index < last) ++index;
    } else if (key == key_left) {
      if (index > 0) --index;
      else beep();
    } else if (key == key_right) {
      if (index < n && index < last) ++index;
    } else if (key == key_home) {
      index = 0;
    } else if (key == key_end) {
      if (index == last) beep();
      else index = n < length ? n : last;
    } else if (key == key_del) {
      for (int i = 0; i < length; ++i) f.cell(i, '_');
      std::memset(work, 0, sizeof work);
      buffer[0] = 0;
      index = 0;
    } else if (key == key_backspace) {
      if (index > 0 && index < last && index >= n) {
        // After the text: the last character goes.
        work[n - 1] = 0;
        f.cell(n - 1, '_');
        index = n - 1;
      } else if (index == last && work[index]) {
        work[index] = 0;
        f.cell(index, '_');
      } else if (index == last && index > 0) {
        work[index - 1] = 0;
        f.cell(index - 1, '_');
        --index;
      } else if (index == 0 && n == 0) {
        f.cell(0, '_');
        beep();
      } else if (index > 0 && index < n) {
        // Inside the text: the character under the cursor goes and the rest
        // closes up.
        std::memmove(work + index, work + index + 1, n - index);
        f.text(work);
        f.cell(n - 1, '_');
        --index;
      }
      // At the first position of a non-empty text nothing happens.
    } else if (key == key_enter) {
      result = field_enter;
      break;
    } else if (key == key_esc) {
      result = field_esc;
      break;
    } else if (key == key_tab || key == key_ctrl_d || key == key_ctrl_p || key == key_ctrl_w ||
               key == key_up || key == key_down || key == key_f1) {
      result = static_cast<int16_t>(key);
      break;
    }
    // Any other key is ignored without a sound.
    f.cursor(index);
  }
  std::strcpy(buffer, work);
  cursor_hide();
  return result;
}

int16_t next_field_index(int index, int result) {
  switch (result) {
    case field_tab:
    case key_enter:
    case key_down:
      return static_cast<int16_t>(index > 4 ? 0 : index + 1);
    case key_up:
      return static_cast<int16_t>(index <= 0 ? 5 : index - 1);
    case field_ctrl_d:
    case field_ctrl_p:
    case field_ctrl_w:
    case key_esc:
    case field_esc:
    case key_f1:
      return static_cast<int16_t>(result);
    default:
      return static_cast<int16_t>(index);
  }
}

int16_t edit_form_field(const form_slot* slot, int index) {
  if (!slot) return -1;
  static const char underscores[] =
      "_________________________________________________________________________";
  static const char dots[] =
      "........................................................................";
  static const char blanks[] = "                                                           ";
  static_assert(sizeof underscores - 1 == template_underscores);
  static_assert(sizeof dots - 1 == template_dots);
  static_assert(sizeof blanks - 1 == template_blanks);
  int len = slot->length;
  screen_printf(slot->column, slot->row, 15, 1, "[%.*s]", len, underscores);
  int16_t result = edit_field(slot->column + 2, slot->row + 1, len, slot->buffer, slot->input_class);
  if (result == field_enter) {
    screen_printf(slot->column, slot->row, colour_blue, colour_white, " %.*s ", len, dots);
    screen_puts_cp437(slot->column + 1, slot->row, colour_blue, colour_white, slot->buffer);
    return static_cast<int16_t>(index + 1);
  }
  screen_printf(slot->column, slot->row, colour_blue, colour_white, " %.*s ", len, blanks);
  screen_puts_cp437(slot->column + 1, slot->row, colour_blue, colour_white, slot->buffer);
  return next_field_index(index, result);
}

void show_field(int row, int column, const char* templ, const char* text) {
  screen_puts(column - 1, row - 1, colour_blue, colour_white, templ);
  screen_puts_cp437(column, row - 1, colour_blue, colour_white, text);
}

void show_field_in_window(window* w, int column, int row, const char* templ, const char* text) {
  win_puts(w, column - 1, row, colour_blue, colour_white, templ);
  win_puts_cp437(w, column, row, colour_blue, colour_white, text);
}
