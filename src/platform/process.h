// process.h: running the command processor and other programs.
//
// The command processor is $COMSPEC when set, else $SHELL, else /bin/sh.
// It is started directly (fork and exec, no command string; a name without
// a slash is looked up on PATH, as a shell would), with the interrupt
// signal back at its default so that Ctrl-C works inside it, and SIGPIPE
// too (the program itself ignores it once the printer is used; a child
// must not inherit that).  A
// close-on-exec pipe tells a processor that could not be started at all
// from one that merely ended with a non-zero status (the last command the
// user typed failed): only the first counts as a failure.
//
// The caller hands the terminal over (video_suspend) before and takes it
// back (video_resume) afterwards.
#pragma once
#include <string>

// The command processor's program name or path.
std::string command_processor();

// Runs the command processor interactively and waits for it; false when
// it could not be started.
bool process_run_command_processor();
