// command_shell.cpp: the command processor run interactively, with the
// terminal handed to it and taken back afterwards.
#include "filemgr/command_shell.h"

#include <cstdio>

#include "platform/process.h"
#include "platform/video.h"
#include "screen/keys.h"
#include "toolkit/status.h"

void run_command_shell(const char* banner) {
  video_flush();
  video_suspend();
  if (banner) {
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
