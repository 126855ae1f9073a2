// utilities.cpp: the boxes, confirmations and results of "Create New Index
// file", "Rebuild Data file", "Create NEW database" and "Destroy EXISTING
// database" (see utilities.h); the work itself is in rebuild.cpp.
#include "maintenance/utilities.h"

#include "engine/engine.h"
#include "maintenance/files.h"
#include "maintenance/image_steps.h"
#include "maintenance/rebuild.h"
#include "maintenance/recovery.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/settings.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

void box_line(int row, int foreground, const char* text) {
  win_puts(progress_box, -1, row, foreground, colour_white, text);
}

// The result of a repair in the cleared progress box, until a key.
void show_result(const char* text, int foreground) {
  progress_box_clear();
  box_line(3, foreground, text);
  box_line(5, colour_black, "    -Press any key-    ");
  wait_key();
}

void hide_boxes() {
  win_hide(progress_box);
  win_hide(interrupt_box);
}

// Reads keys on a destroy warning: true for Ctrl-D, false for Esc; any
// other key beeps.
bool destroy_confirmed() { return wait_answer({key_ctrl_d, key_esc}) == key_ctrl_d; }

}  // namespace

void new_index_file_item() {
  catalogue_hold hold;
  if (hold.held() && recovery_before_repair()) new_index_file_run(true);
}

void new_index_file_run(bool from_menu) {
  catalogue_hold hold;
  if (!hold.held() || catalogue_check() != 0) return;
  progress_box_clear();
  win_show(progress_box, -1, 6, 1);
  win_show(interrupt_box, -1, 14, 1);
  box_line(2, colour_black, "   -Building new Indexes-    ");
  int16_t result = rebuild_indexes();
  if (result == 0)
    show_result("    ALL DONE!    ", colour_blue);
  else
    show_result("    ABORTING!    ", colour_red);
  progress_box_clear();
  if (from_menu) win_show(utilities_menu, 40 - utilities_menu->width / 2, 6, 1);
  hide_boxes();
}

void rebuild_data_file_item() {
  // Held from the look at left-overs to the new index file: between the
  // removal of the catalogue and the renaming of its copy no other program
  // may find the name free.
  catalogue_hold hold;
  if (!hold.held() || !recovery_before_repair()) return;
  progress_box_clear();
  win_show(progress_box, -1, 6, 1);
  win_show(rebuild_box, 5, 3, 1);
  beep();
  beep();
  if (wait_answer({'Y', 'N'}, false) == 'N') {
    win_hide(rebuild_box);
    win_hide(progress_box);
    return;
  }
  win_hide(rebuild_box);
  win_show(interrupt_box, -1, 14, 1);
  beep();
  box_line(2, colour_black, "Attempting to build new file-");
  bool done = false;
  if (rebuild_data_file() == 1) {
    box_line(2, colour_black, "   New Data file constructed!   ");
    box_line(3, colour_red, "   Attempting to re-build Index-   ");
    // The copy's indexes were built whole from its records, bottom-up,
    // and written out with it: they are the new index file, so it is not
    // built a second time.
    done = true;
  }
  if (done) {
    show_result("ALL DONE!", colour_blue);
    progress_box_clear();
  } else {
    show_result("ABORTING!", colour_red);
  }
  hide_boxes();
}

void create_database_item() {
  catalogue_hold hold;
  if (!hold.held() || !recovery_before_repair()) return;
  win_show(destroy_box, -1, 5, 1);
  if (destroy_confirmed() && catalogue_create() == 0) images_after_destroy();  // a failure has shown its error window
  win_hide(destroy_box);
}

void destroy_database_item() {
  catalogue_hold hold;
  if (!hold.held() || !recovery_before_repair()) return;
  win_show(destroy_box, -1, 5, 1);
  if (destroy_confirmed()) {
    if (db_destroy(catalogue_path.c_str()) != 1) error_window();
    else images_after_destroy();
  }
  win_hide(destroy_box);
}
