// file_actions.cpp: delete, copy, move and run the highlighted entry, and
// the command shell, from the file manager's key loop.
//
// Programs are started directly with the argument vector of a DOS program
// start (argument 0 the entry's DOS path, argument 1 the typed arguments
// padded with blanks to 36 characters, argument 2 empty); batch and shell
// scripts go to the command processor with their host file name as its one
// argument.  Neither ever passes through a command string, so no file name
// and no typed argument can become a command.
#include "filemgr/file_actions.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "filemgr/command_shell.h"
#include "filemgr/file_copy.h"
#include "filemgr/path_parts.h"
#include "platform/dosfs.h"
#include "platform/process.h"
#include "platform/video.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/status.h"

namespace {

const char cannot_allocate[] = "Cannot allocate more memory ... Press any key to continue";
const char refused_item[] = "Cannot perform this operation on ITEM selected ... Press any key";
// The catalogue's own files, open while cataloguing, are never deleted,
// moved or overwritten from here.
const char in_use[] = "ITEM is in use by Korvel (the catalogue) ... Press any key";

// An action window: created, shadowed, framed and filled; destroyed when
// it goes.
struct action_box {
  window* win = nullptr;
  colour_pair fill{0, 0};
  frame_desc frame{0, 0, 'S', 'S'};
  shadow_desc shadow{0, 0, ' '};

  bool create(int width, int height, int frame_colour) {
    if (win_create(&win, width, height) < 0 || !win) {
      win = nullptr;
      status_wait(cannot_allocate);
      return false;
    }
    win_shadow(win, &shadow, 3, colour_black, 219);
    win_frame(win, &frame, 'd', 'd', frame_colour, colour_white);
    win_fill(win, &fill, colour_black, colour_white, ' ');
    return true;
  }
  ~action_box() {
    if (win) {
      win_hide(win);
      win_destroy(&win);
    }
  }
};

// "DELETE  README.TXT"-style texts of code page 437 names, centred.
void put_name_line(window* w, int row, const char* format, const dir_entry& e) {
  char text[80];
  std::snprintf(text, sizeof text, format, e.base, e.extension);
  win_puts_cp437(w, -1, row, colour_black, colour_white, text);
}

void refuse(const char* message) {
  beep();
  status_wait(message);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A copy or move that failed without a word of its own (file_copy's DOS
// error codes: the target's directory is missing or not writable, the
// target is a directory or read-only, a diskette, the source has gone)
// says so; 0 is done and -1 was already shown or declined.
void report_copy_failure(int16_t result) {
  if (result <= 0) return;
  constexpr int16_t insufficient_memory = 8;  // DOS error 8: no copy buffer
  refuse(result == insufficient_memory ? cannot_allocate
                                       : "Cannot create DESTINATION file ... Press any key");
}

// The destination completed from the source: an empty drive or directory
// is the source's, and no name and no extension are the source's name
// and extension.  A destination that names an existing directory gets the
// source's name inside it.
std::string complete_destination(std::string typed, const std::string& source) {
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  path_parts to = split_path(typed), from = split_path(source);
  if (to.drive.empty()) to.drive = from.drive;
  if (to.directory.empty()) to.directory = from.directory;
  if (to.name.empty() && to.extension.empty()) {
    to.name = from.name;
    to.extension = from.extension;
  }
  std::string target = join_path(to);
  if (target.find_first_of("*?") == std::string::npos) {
    int attributes = dos_get_attributes(target.c_str());
    if (attributes >= 0 && (attributes & dos_attr_directory)) {
      path_parts inside = split_path(target + "\\");
      inside.name = from.name;
      inside.extension = from.extension;
      target = join_path(inside);
    }
  }
  return target;
}

// The drive and directory of the entry made current; false (after the
// message) when that fails.
bool change_to_entry_directory(const std::string& file_pattern) {
  std::string dir = pattern_directory(file_pattern);
  bool changed = true;
  if (dir.size() >= 2 && dir[1] == ':') {
    int drive = std::toupper(static_cast<unsigned char>(dir[0])) - 'A';
    dos_set_drive(drive);
    changed = dos_get_drive() == drive;
    if (dir.size() == 2) dir += "\\";
  }
  if (!changed || dos_chdir(dir.c_str()) != 0) {
    status_wait("Problem in changing to directory ... Press any key");
    return false;
  }
  return true;
}

// The end of a run: the program's output stays on view until a key.
void after_run(bool suspended, int32_t record_count) {
  if (suspended) {
    std::fputs("\nPress any key ...", stdout);
    std::fflush(stdout);
    video_wait_key_suspended();
    video_resume();
  }
  shell_screen_close(record_count);
}

}  // namespace

action_after delete_entry(const std::string& source, const dir_entry& entry) {
  if (entry_is_directory(entry)) {
    refuse(refused_item);
    return action_after::keep_listing;
  }
  if (dos_is_open(source.c_str())) {
    refuse(in_use);
    return action_after::keep_listing;
  }
  action_box box;
  if (!box.create(34, 7, colour_red)) return action_after::keep_listing;
  status_show(" ");
  win_puts(box.win, -1, 0, colour_black, colour_white, "┤ DELETE FILE ├");
  put_name_line(box.win, 2, "DELETE %8.8s.%3.3s", entry);
  beep();
  win_puts(box.win, -1, 3, colour_black, colour_white, "ARE YOU SURE? <Y/N>");
  win_show(box.win, -1, -1, 1);
  if (wait_answer({'Y', 'N'}, false) == 'Y' && dos_delete(source.c_str()) != 0) {
    beep();
    status_wait("Error in deleting file ... Press any key");
  }
  return action_after::read_again;
}

action_after copy_entry(const std::string& source, const dir_entry& entry, bool move) {
  if (entry_is_directory(entry)) {
    refuse(refused_item);
    return action_after::keep_listing;
  }
  if (move && dos_is_open(source.c_str())) {
    refuse(in_use);
    return action_after::keep_listing;
  }
  for (;;) {
    action_box box;
    if (!box.create(65, 7, colour_black)) return action_after::keep_listing;
    win_puts(box.win, -1, 0, colour_black, colour_white, move ? "┤ MOVE FILE ├" : "┤ COPY FILE ├");
    put_name_line(box.win, 2, move ? "MOVE <%8.8s.%3.3s>" : "COPY <%8.8s.%3.3s>", entry);
    win_puts(box.win, 3, 3, colour_black, colour_white,
             "DESTINATION path> [________________________________________]");
    win_show(box.win, -1, -1, 1);

    std::string target;
    for (;;) {
      status_show("Enter 'DESTINATION PATH & Filename to copy file TO ...");
      char typed[41] = "";
      edit_field(30, 13, 40, typed, field_text);
      status_show(" ");
      target = complete_destination(typed, source);
      if (same_text(target, source) || dos_same_file(source.c_str(), target.c_str())) {
        refuse("Cannot COPY FILE onto itself ... Press any key");
        continue;
      }
      if (target.find_first_of("*?") != std::string::npos) {
        refuse("No wildcards in a DESTINATION ... Press any key");
        continue;
      }
      break;
    }
    // The completed destination, cut to the field's width.
    char shown[80];
    std::snprintf(shown, sizeof shown, "              TO> [%-40.40s]", target.c_str());
    win_puts_cp437(box.win, 3, 3, colour_black, colour_white, shown);
    status_show("Is TO correct? <Y/N> ... <ESC> cancels");
    beep();
    int16_t answer = wait_answer({'Y', 'N', key_esc}, false);
    if (answer == 'N') {
      beep();
      continue;
    }
    if (answer == 'Y') {
      status_show(" ");
      if (dos_is_open(target.c_str()))
        refuse(in_use);
      else
        report_copy_failure(file_copy(source.c_str(), target.c_str(), move ? file_copy_move : file_copy_copy));
    }
    status_show(" ");
    return action_after::read_again;
  }
}

void run_entry(const std::string& file_pattern, const std::string& source, const dir_entry& entry,
               int32_t record_count) {
  if (entry_is_directory(entry)) {
    refuse("Cannot EXECUTE a sub-directory!  Press any key");
    return;
  }
  std::string ext = upper(entry.extension);
  std::string host = dos_host_path(source.c_str());
  bool batch = ext == "BAT" || ext == "SH";
  bool program = ext == "COM" || ext == "EXE" || (!batch && !host.empty() && process_is_executable(host));
  if (!batch && !program) {
    refuse("Not an EXECUTABLE file ... Press any key");
    return;
  }
  if (!change_to_entry_directory(file_pattern)) return;
  std::string cwd = dos_host_path(pattern_directory(file_pattern).c_str());

  if (program) {
    status_show("Command line arguments/<ENTER> = None: ");
    beep();
    screen_puts(40, 23, colour_lightblue, colour_lightgray, "[____________________________________]");
    char typed[37] = "";
    edit_field(42, 24, 36, typed, field_text);
    status_show(" ");
    char padded[40];
    std::snprintf(padded, sizeof padded, "%-36.36s", typed);
    shell_screen_open();
    video_flush();
    video_suspend(true);
    int status = host.empty() ? -1 : process_run_program(host, {source, padded, ""}, cwd);
    if (status < 0) {
      video_resume();
      status_show("Error in execution of child process ... Press any key");
      beep();
      wait_key();
      status_show(" ");
    }
    after_run(status >= 0, record_count);
    return;
  }

  shell_screen_open();
  video_flush();
  video_suspend(true);
  int status = host.empty() ? -1 : process_run_script(host, cwd);
  if (status < 0) {
    video_resume();
    beep();
    status_show("Unable to execute Command.com... Press any key");
    wait_key();
    status_show(" ");
  }
  after_run(status >= 0, record_count);
}

void shell_from_file_manager(int32_t record_count) {
  shell_screen_open();
  run_command_shell(command_shell_banner);
  shell_screen_close(record_count);
}
