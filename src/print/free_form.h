// free_form.h: free-form labels -- six lines of any text, typed in an
// editor window, printed from 1 to 999 times.
//
// The print style of a line follows from its length n: none (n = 0, only
// the line end), double-wide (1 to 15), normal (16 to 36), condensed (37
// to 50); no reset, bold or underline is sent.  The six lines and the
// copies text live for the whole run: the editor shows them again as they
// were left, Esc included.
//
// Unlike the other labels, the line counter and page number are set to 0
// only once, before the first copy, so print_line_end sends its form feed
// after the 60th line end of a run and after every further 59.
#pragma once
#include <cstdint>

constexpr int free_form_lines = 6;
constexpr int free_form_width = 50;

// The six label text lines (at most 50 characters each) and the copies
// text (at most 3), as the editor leaves them.
extern char free_form_text[free_form_lines][70];
extern char free_form_copies[70];

// The label menu's "Free-Form Labels": editor, copies prompt, printing.
void free_form_label_editor();
// The ready prompt, then the six lines `copies` times.  -1 when cancelled
// at the ready prompt or in the not-ready window before the first line,
// else what the last line end gave.
int16_t print_free_form_labels(int16_t copies);
// One line in the style its length selects, then a line end.
int16_t print_label_line(const char* text);
