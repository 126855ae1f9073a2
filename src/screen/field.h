// The field editor, used for every typed answer, and the small helpers of
// the six-field forms.
#pragma once
#include <cstdint>

struct window;

// Results of edit_field besides the key codes of Up, Down and F1.
constexpr int16_t field_enter = 0, field_esc = 90, field_tab = 9, field_ctrl_d = 4,
                  field_ctrl_p = 16, field_ctrl_w = 23;

// Input classes.
constexpr int16_t field_text = 1, field_letter = 2, field_number = 3;

struct form_slot {
  int16_t row;
  int16_t column;
  int16_t length;
  char* buffer;
  int16_t input_class;
};

int16_t edit_field(int column, int row, int length, char* buffer, int input_class);  // 1-based
int16_t edit_form_field(const form_slot* slot, int index);
int16_t next_field_index(int index, int result);
void show_field(int row, int column, const char* templ, const char* text);
void show_field_in_window(window* w, int column, int row, const char* templ, const char* text);
