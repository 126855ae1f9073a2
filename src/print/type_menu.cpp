// type_menu.cpp: the browser's print menu " Type " (browse_print.h):
// a label of the record on display, the alignment pattern, or the whole
// record.  The menu is built for each use and closed before it returns.
#include "print/browse_print.h"
#include "print/labels.h"
#include "print/printer_output.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

enum type_item { item_label = 0, item_alignment = 1, item_entire = 2, item_cancel = 3 };

const char* const type_captions[] = {"    Label     ", "    Label Alignment     ",
                                     "    Entire Record ", "    Cancel", nullptr};
// L, A (of Alignment), E, C: "Label" and "Label Alignment" begin alike.
const int16_t type_hot[] = {4, 10, 4, 4};

menu_desc type_desc{&standard_menu_colours, &standard_menu_frame, &standard_menu_shadow,
                    &menu_standard_keys,    0,
                    15,                     -1,
                    " Type ",               32,
                    type_captions,          0,
                    0,                      type_hot};

void close_menu(window** menu) {
  win_hide(*menu);
  win_destroy(menu);
}

}  // namespace

int16_t print_type_menu() {
  window* menu = nullptr;
  if (menu_build(&menu, &type_desc, nullptr, 0, 0) < 0 || !menu) {
    status_wait("Out of memory ... Press any key");
    return -2;
  }
  win_show(menu, 4, 3, 1);
  for (;;) {
    switch (menu_run(menu)) {
      case item_label: {
        bool ready = printer_ready_prompt() != 27;
        close_menu(&menu);
        if (ready) {
          print_disk_label();
          print_job_end();
        }
        return -1;
      }
      case item_alignment:
        if (printer_ready_prompt() != 27) {
          print_alignment_test();
          print_job_end();
        }
        break;
      case item_entire:
        close_menu(&menu);
        return 1;
      case item_cancel:
        close_menu(&menu);
        return 2;
      default:
        beep();
        break;
    }
  }
}
