// The menu tree: what each main-menu item does, and the sub-menus of
// browsing, reports, labels, database utilities and printer choice.
//
// Every service returns here, and every branch returns to the main loop
// with the main menu shown again.  Sub-menus keep their bar where it was
// left.  Services that are still to come show a short notice on the status
// line and return to their menu.
#include <string>

#include "cataloguing/cataloguing.h"
#include "screen/menu.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/status.h"
#include "shell/templates.h"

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

constexpr int criteria_return = 4, reports_return = 6, label_return = 5, utilities_return = 6,
              printer_return = 4;
constexpr int utility_set_path = 3;

void show_main_menu() { win_show(main_menu, 40 - main_menu->width / 2, 4, 1); }

// Thumb thru: the Item Selection Criteria menu chooses the browser's mode
// (disk and tray, category, subject, filename).
void thumb_thru() {
  win_hide(main_menu);
  win_show(criteria_menu, 40 - criteria_menu->width / 2, 5, 1);
  for (;;) {
    int16_t item = menu_run(criteria_menu);
    if (item == criteria_return) break;
    if (item < 0 || item > 3) continue;
    win_hide(criteria_menu);
    service_not_available();
    set_blink(0);
    win_show(criteria_menu, 40 - criteria_menu->width / 2, 5, 1);
  }
  win_hide(criteria_menu);
  show_main_menu();
}

void index_reports() {
  for (;;) {
    win_hide(main_menu);
    win_show(reports_menu, -1, 5, 1);
    int16_t item = menu_run(reports_menu);
    if (item == reports_return) break;
    if (item < 0) continue;
    service_not_available();
    set_blink(0);
  }
  win_hide(reports_menu);
  show_main_menu();
}

void label_utilities() {
  win_hide(main_menu);
  win_show(label_menu, -1, 6, 1);
  for (;;) {
    int16_t item = menu_run(label_menu);
    if (item == label_return) break;
    if (item < 0) continue;
    service_not_available();
    set_blink(0);
  }
  win_hide(label_menu);
  show_main_menu();
}

void database_utilities() {
  win_hide(main_menu);
  win_show(utilities_menu, 40 - utilities_menu->width / 2, 6, 1);
  for (;;) {
    int16_t item = menu_run(utilities_menu);
    if (item == utilities_return) break;
    if (item == utility_set_path)
      path_change();
    else if (item >= 0)
      service_not_available();
    set_blink(0);
  }
  win_hide(utilities_menu);
  show_main_menu();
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
      catalogue_diskettes();
      show_main_menu();
      break;
    case item_thumb:
      thumb_thru();
      break;
    case item_reports:
      index_reports();
      break;
    case item_labels:
      label_utilities();
      break;
    case item_utilities:
      database_utilities();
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
