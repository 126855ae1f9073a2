// The program's start-up, main loop and shutdown.
//
// Start-up brings the pieces up in a fixed order: the Ctrl-C handler, the
// screen, the critical-error handler, the screen templates, the settings,
// the database engine, then the desktop, the bottom window, the main menu
// and the clock; then the recovery of whatever an interrupted repair of the
// catalogue left behind.  A failure before the screen is usable, or one that leaves
// it unusable, gives the terminal back and prints its message on standard
// output with the program's exit code.
//
// The main loop runs the main menu and hands each choice to the dispatch
// until "QUIT To DOS".  Shutdown hides the windows, stops the clock, gives
// the screen back, closes the engine and returns to the drive and directory
// the program was started in, then prints the reminder to back up.
#include "app/app.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "maintenance/recovery.h"
#include "platform/buffer_count.h"
#include "platform/dosfs.h"
#include "platform/notes.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/clock.h"
#include "toolkit/critical.h"
#include "toolkit/exit.h"
#include "toolkit/settings.h"
#include "toolkit/spinner.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"


namespace {

constexpr int quit_item = 7;

std::string start_path;   // full start directory, "C:\" or "C:\APPS"

// Ctrl-C and Ctrl-Break only sound the bell.  The handler stays installed
// (no SA_RESETHAND) and does nothing but ring it.
void break_handler(int) { beep(); }

bool install_break_handler() {
  struct sigaction action {};
  action.sa_handler = break_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0;
}

// Asked when the handler cannot be installed: Y goes on without it, N ends
// the program, anything else beeps and asks again.
void ask_without_break_handler() {
  std::fputs("Cannot capture Ctrl-C interrupt... CONTINUE anyway? <Y/N>", stdout);
  std::fflush(stdout);
  for (;;) {
    int16_t key = get_key();
    if (key == 'Y' || key == 'y') return;
    if (key == 'N' || key == 'n') {
      std::fputs("\nAborting as requested ...\n", stdout);
      std::fflush(stdout);
      platform_exit(0);
    }
    beep();
  }
}

void show_main_screen() {
  win_show(desktop_window, 0, 1, 1);
  win_show(bottom_window, 0, 22, 1);
  win_show(main_menu, 40 - main_menu->width / 2, 4, 1);
}

void restore_start_directory() {
  if (start_drive >= 1) dos_set_drive(start_drive - 1);
  if (!start_path.empty()) dos_chdir(start_path.c_str());
}

}  // namespace

int korvel_main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "catalogue") == 0) return catalogue_command(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "identify") == 0) return identify_command(argc - 1, argv + 1);
  int options = platform_options(argc, argv);
  if (options != -1) return options;
  render_target_install();

  if (!install_break_handler()) ask_without_break_handler();

  if (screen_init() == -1) {
    video_close();
    std::fputs("Error in setting video mode .. Aborting\n", stdout);
    std::fflush(stdout);
    // Say why on the error output, so that a user can tell a terminal too
    // small (and the size it needs) from no terminal at all.
    std::string reason = video_open_failure();
    if (!reason.empty()) platform_note(reason);
    return 0;
  }
  dos_set_critical_handler(critical_error_handler);
  set_blink(0);
  screen_fill(colour_yellow, colour_black);

  int drive = dos_get_drive();
  start_drive = static_cast<uint16_t>(drive + 1);
  std::string dir;
  dos_get_cwd(0, dir);
  start_path = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;

  set_progress(progress_spinner);
  cursor_hide();
  screen_fill(colour_yellow, colour_black);

  templates_build();

  int current = dos_get_drive();
  current_drive_at_start = static_cast<uint16_t>(current + 1);
  logical_drive_count = static_cast<uint16_t>(dos_set_drive(current));

  settings_load();

  if (db_init(buffer_count(), 512) != 1)
    shell_exit(0,
               "\nNot enough memory for BUFFER POOL ... Decrease 'Buffers=?\?' in"
               "\nCONFIG.SYS file and/or remove Memory resident programs\n");

  show_main_screen();
  set_blink(0);
  clock_start();
  // What an interrupted repair or re-order left behind, and a catalogue
  // left open by a run that did not close it, are dealt with before the
  // first choice.
  startup_recovery();

  for (;;) {
    int16_t item = menu_run(main_menu);
    if (item == quit_item) break;
    if (item >= 0 && item < quit_item) main_dispatch(item);
  }

  win_hide(main_menu);
  win_hide(desktop_window);
  win_hide(bottom_window);
  clock_stop();
  screen_restore();
  set_blink(0);
  db_shutdown();
  restore_start_directory();
  cursor_show();
  video_close();
  std::fputs("\nPlease remember to backup your data files ...\n", stdout);
  std::fflush(stdout);
  return 0;
}
