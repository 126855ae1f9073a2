// process.h: running the command processor and other programs.
//
// The command processor is $COMSPEC when set, else $SHELL, else /bin/sh.
// Every child is started directly (fork and exec, never through a command
// string; a program name without a slash is looked up on PATH, as a shell
// would), so no file name or argument can turn into a command.  A
// close-on-exec pipe tells a child that could not be started at all from
// one that merely ended with a non-zero status: only the first counts as a
// failure here.
//
// Job control: while a child runs on the terminal, Korvel ignores SIGINT,
// SIGQUIT and SIGTSTP, and the child gets a process group of its own that
// is the terminal's foreground group, so Ctrl-C, Ctrl-\ and Ctrl-Z reach
// the child only, even when the child does no job control of its own.  A
// child stopped by Ctrl-Z is continued (Korvel has nowhere to put it), and
// once it has ended Korvel takes the terminal's foreground back.  Without a
// terminal (headless), the child runs in Korvel's own group.  The child
// gets the default action of every signal Korvel handles or ignores
// (SIGPIPE too, which Korvel ignores once the printer is used).
//
// The caller hands the terminal over (video_suspend) before and takes it
// back (video_resume) afterwards.
#pragma once
#include <string>
#include <vector>

// The command processor's program name or path.
std::string command_processor();

// Runs the command processor interactively and waits for it; false when
// it could not be started.
bool process_run_command_processor();

// Runs the program at host_path with exactly the arguments given
// (arguments[0] is the child's argument 0) in the host directory cwd, and
// waits for it.  Returns its exit status (128 + the signal that ended it),
// or -1 when it could not be started (cwd missing, not executable, not a
// format the host runs).
int process_run_program(const std::string& host_path, const std::vector<std::string>& arguments,
                        const std::string& cwd);

// Hands the script at host_path to the command processor as its one
// argument (the file name is an argument, never part of a command line) in
// the host directory cwd, and waits.  Exit status, or -1 when the command
// processor could not be started.
int process_run_script(const std::string& host_path, const std::string& cwd);

// Whether the host file is a regular file with an execute permission bit.
bool process_is_executable(const std::string& host_path);
