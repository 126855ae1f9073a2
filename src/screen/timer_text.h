// Timed texts: up to three callbacks run on every timer tick (the platform
// calls them from the key wait), each writing a small text into a window,
// such as the clock in the bottom window.
#pragma once
#include <cstdint>

struct window;

struct timer_text {
  window* win;
  uint32_t cell;         // byte offset of the text's first cell in the window buffer
  uint32_t screen_cell;  // the matching grid offset at registration
  int16_t slot;          // 0 to 2
  int16_t row;           // window row, for refreshing
  uint8_t attribute;
  uint32_t tick_count;   // tick count at registration
};

using timer_callback = void (*)(timer_text* t);

// Returns the slot 0-2, or -1 when all three are taken.  When record is not
// null a record is allocated and stored there (the window must be shown);
// a cell outside the window is refused with -1.
int16_t timer_text_add(window* w, timer_text** record, int column, int row, int foreground,
                       int background, timer_callback callback);
// Clears the record's slot and frees the record; the tick hook is removed
// when no slot is left in use.
void timer_text_remove(timer_text* record);
// The same for a registration made without a record.
void timer_text_remove_slot(int slot);
