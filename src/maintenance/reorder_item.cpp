// reorder_item.cpp: the menu item "Reorder Tray": the tray prompt, the
// warning window and its answer, then the re-order (reorder.h).
#include <string>

#include "catalogue/fields.h"
#include "maintenance/files.h"
#include "maintenance/recovery.h"
#include "maintenance/reorder.h"
#include "maintenance/utilities.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/prompts.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

// Asks the tray until one is given: false after Esc.
bool ask_reorder_tray(std::string& tray) {
  for (;;) {
    char value[selection_capacity] = {};
    if (ask_tray(value, tray_message_reorder) == -1) return false;
    tray = value;
    if (tray.find_first_not_of(' ') != std::string::npos) return true;
    beep();
    status_wait("You must enter a TRAY # ... Press any key");
  }
}

// The warning window: true for Enter, false for Esc.
bool warning_accepted() {
  static colour_pair fill;
  static frame_desc frame;
  static shadow_desc shadow;
  window* w = nullptr;
  if (win_create(&w, 55, 14) < 0) {
    status_show("Out of memory ... Press any key");
    wait_key();
    status_show(" ");
    return false;
  }
  win_shadow(w, &shadow, 4, colour_black, 219);
  win_frame(w, &frame, 'd', 'd', colour_black, colour_white);
  win_fill(w, &fill, colour_black, colour_white, -1);
  win_puts(w, -1, 1, colour_red, colour_white, "- WARNING -");
  const char* lines[] = {"Re-Ordering your disks will OBSOLETE any",
                         "current LABELS printed for the disks involved",
                         "Using this function will require RE-PRINTING",
                         "the labels for all the disks in the associated",
                         "tray.  BE SURE YOU HAVE BACKED UP YOUR DATA ",
                         "FILE before attempting this function!",
                         "Press <ENTER> to continue ...or",
                         "<ESC> to cancel..."};
  int row = 3;
  for (const char* line : lines) win_puts(w, -1, row++, colour_black, colour_white, line);
  win_show(w, -1, 7, 1);
  beep();
  bool accepted = wait_answer({key_enter, key_esc}) == key_enter;
  win_hide(w);
  win_destroy(&w);
  return accepted;
}

}  // namespace

void reorder_tray_item() {
  // A missing catalogue is offered for creation before anything is asked.
  // Held from the look at left-overs to the end of the re-order or of its
  // restore: the catalogue is closed and its saved copies put back in
  // between, which no other program may see half done.
  catalogue_hold hold;
  if (!hold.held() || !recovery_before_repair() || catalogue_check() != 0) return;
  std::string tray;
  if (!ask_reorder_tray(tray)) return;
  field_set(fields.disktray, tray.c_str());
  if (warning_accepted()) reorder_tray();
}
