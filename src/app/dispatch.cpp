// The menu tree: what each main-menu item does, and the sub-menus of
// browsing, reports, labels, database utilities and printer choice.
//
// Every service returns here, and every branch returns to the main loop
// with the main menu shown again.  Sub-menus keep their bar where it was
// left.  Services that are still to come show a short notice on the status
// line and return to their menu.
#include <string>

#include "app/app.h"
#include "browse/browse.h"
#include "cataloguing/cataloguing.h"
#include "filemgr/command_shell.h"
#include "maintenance/recovery.h"
#include "maintenance/utilities.h"
#include "print/menu_items.h"
#include "screen/menu.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/settings.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

enum main_item {
  item_catalog = 0,
  item_thumb = 1,
  item_reports = 2,
  item_labels = 3,
  item_utilities = 4,
  item_printer = 5,
  item_dos_shell = 6,
};

constexpr int criteria_return = 4, reports_return = 7, label_return = 5, utilities_return = 6,
              printer_return = 4;
enum utility {
  utility_reorder = 0,
  utility_new_index = 1,
  utility_rebuild = 2,
  utility_set_path = 3,
  utility_create = 4,
  utility_destroy = 5,
};

void show_main_menu() { win_show(main_menu, 40 - main_menu->width / 2, 4, 1); }

// A sub-menu in place of the main menu: every round hides the main menu and
// shows the sub-menu (neither does anything when it is so already), runs it
// and hands the chosen item to carry_out, until its "Return" item.  Then the
// sub-menu goes and the main menu comes back.
void submenu(window* menu, int column, int row, int return_item, void (*carry_out)(int item)) {
  for (;;) {
    win_hide(main_menu);
    win_show(menu, column, row, 1);
    int16_t item = menu_run(menu);
    if (item == return_item) break;
    if (item < 0) continue;
    carry_out(item);
    set_blink(0);
  }
  win_hide(menu);
  show_main_menu();
}

// Thumb thru: the Item Selection Criteria menu chooses the browser's mode
// k + 1 (disk and tray, category, subject, filename); the menu is hidden
// while the browser runs.
void thumb_thru_item(int item) {
  if (item > 3) return;
  win_hide(criteria_menu);
  browse_catalogue(item + 1);
}

void report_item(int item) { report_menu_item(item); }

void label_item(int item) { label_menu_item(item); }

// A new data directory may hold what an interrupted run left there: it is
// looked at as at start-up.
void utility_item(int item) {
  switch (item) {
    case utility_reorder:
      reorder_tray_item();
      break;
    case utility_new_index:
      new_index_file_item();
      break;
    case utility_rebuild:
      rebuild_data_file_item();
      break;
    case utility_set_path:
      path_change();
      startup_recovery();
      break;
    case utility_create:
      create_database_item();
      break;
    case utility_destroy:
      destroy_database_item();
      break;
    default:
      break;
  }
}

// "Dos Shell": the command processor on a white-on-black screen, then the
// main screen again.
void dos_shell() {
  win_hide(main_menu);
  win_hide(desktop_window);
  win_hide(bottom_window);
  screen_fill(colour_white, colour_black);
  run_command_shell(command_shell_banner);
  screen_fill(colour_white, colour_black);
  win_show(desktop_window, 0, 1, 1);
  bottom_window_show();
  win_show(main_menu, 40 - main_menu->width / 2, 4, 1);
  mode_line_clear();
  printer_line_show();
  set_blink(0);
}

void select_printer() {
  win_show(printer_menu, 5, 10, 1);
  for (;;) {
    int16_t item = menu_run(printer_menu);
    if (item == printer_return) break;
    if (item >= 0 && item <= 3) printer_select(item);
  }
  win_hide(printer_menu);
}

}  // namespace

void main_dispatch(int item) {
  switch (item) {
    case item_catalog:
      win_hide(main_menu);
      catalogue_diskette();
      show_main_menu();
      break;
    case item_thumb:
      submenu(criteria_menu, 40 - criteria_menu->width / 2, 5, criteria_return, thumb_thru_item);
      break;
    case item_reports:
      submenu(reports_menu, -1, 5, reports_return, report_item);
      break;
    case item_labels:
      submenu(label_menu, -1, 6, label_return, label_item);
      break;
    case item_utilities:
      submenu(utilities_menu, 40 - utilities_menu->width / 2, 6, utilities_return, utility_item);
      break;
    case item_printer:
      select_printer();
      break;
    case item_dos_shell:
      dos_shell();
      break;
    default:
      return;
  }
  set_blink(0);
}
