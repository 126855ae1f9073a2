// command_shell.cpp: the command processor run interactively, with the
// terminal handed to it and taken back afterwards; the shell screen.
#include "filemgr/command_shell.h"

#include <cstdio>

#include "platform/process.h"
#include "platform/video.h"
#include "screen/keys.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/status.h"

// Lends the terminal to an interactive command processor and, separately, keeps one blank
// full-screen window over the display until it is closed. The window pointer in shell_screen is
// kept between calls, and null means that no window exists, so opening twice reuses the first
// window.
const char command_shell_banner[] =
    "\nType 'EXIT' to return to Korvel\n(exit, or Ctrl-D)\n";

namespace {

window* shell_screen = nullptr;
colour_pair shell_screen_fill{0, 0};

}  // namespace

void run_command_shell(const char* banner) {
  video_flush();
  video_suspend(true);
  if (banner) {
    // Flushed before the command processor starts, since text still in the stdio buffer could come
    // out after that program's own output.
    std::fputs(banner, stdout);
    std::fflush(stdout);
  }
  bool started = process_run_command_processor();
  video_resume();
  if (!started) {
    beep();
    status_show("Unable to execute Command.com... Press any key");
    wait_key();
  }
}

void shell_screen_open() {
  if (!shell_screen && win_create(&shell_screen, 80, 25) < 0) {
    shell_screen = nullptr;
    status_wait("Cannot allocate more memory ... Press any key to continue");
    return;
  }
  win_fill(shell_screen, &shell_screen_fill, colour_lightgray, colour_black, ' ');
  win_show(shell_screen, 0, 0, 1);
}

void shell_screen_close(int32_t record_count) {
  // Closing after a failed open is allowed: the null pointer skips the window calls, and the lines
  // below still run.
  if (shell_screen) {
    win_hide(shell_screen);
    win_destroy(&shell_screen);
  }
  set_blink(0);
  mode_line_show("ADD", record_count);
  status_show(" ");
}
