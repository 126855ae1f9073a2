// prompts.h: the selection prompts -- the small dialogs that ask for the
// one value a report, a label run or a tray re-ordering starts from.
//
// Each prompt shows the report criteria window (" Report Selection
// Criteria ") centred at row 11 with the bottom window hidden, puts its
// message on the status line, and edits the answer in a bracketed field at
// screen row 13, column 39 (0-based), redrawing it over a dotted template
// when the edit ends.  They differ only in message, width, input class and
// templates:
//
//   ask_tray        3 cells, digits and '-'  message given by the caller
//   ask_disk        3 cells, digits and '-'
//   ask_filename   12 cells, text
//   ask_category   15 cells, text
//   ask_subject    15 cells, text
//   ask_title      30 cells, text
//   ask_label_date  8 cells, text; an answer of 1 to 7 characters is
//                   refused ("Invalid date ...") and asked again
//
// Invariants:
// - `value` is a caller's buffer of at least selection_capacity bytes; it
//   is emptied before the first edit and holds the text as edited on
//   every return (Esc included: callers ignore it then).
// - F1 keeps the prompt open with the text typed so far; every other key
//   that ends the field editor accepts the text.
// - An empty answer means "all" to the services; the prompts only collect
//   the text.
// - On return the criteria window is hidden, the status line blank and
//   the bottom window shown again at (0, 22).
//
// Results: 0 with the answer in `value`, -1 when the user pressed Esc.
#pragma once
#include <cstddef>
#include <cstdint>

// Room for the longest answer (the 30-character title) and its NUL.
constexpr std::size_t selection_capacity = 31;

// The two messages the callers of ask_tray use.
extern const char* const tray_message_start;    // reports and label runs
extern const char* const tray_message_reorder;  // tray re-ordering

int16_t ask_tray(char* value, const char* message);
int16_t ask_disk(char* value);
int16_t ask_filename(char* value);
int16_t ask_category(char* value);
int16_t ask_subject(char* value);
int16_t ask_title(char* value);
int16_t ask_label_date(char* value);
