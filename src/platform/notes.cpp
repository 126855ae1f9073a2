// notes.cpp: standard-error notes, kept while the terminal is the screen.
#include "platform/notes.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/terminal.h"

namespace {

std::vector<std::string>& pending() {
  static std::vector<std::string>* notes = new std::vector<std::string>;  // outlives exit handlers
  return *notes;
}

void write_line(const std::string& text) {
  std::fprintf(stderr, "korvel: %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

void platform_note(const std::string& text) {
  // Ownership is asked for each note, so one is held back only if the terminal has standard error
  // at that moment.
  if (terminal_owns_fd(STDERR_FILENO)) {
    pending().push_back(text);
    return;
  }
  write_line(text);
}

void platform_write_notes() {
  // Swapping the list out first leaves pending() empty, so a later call doesn't write the same
  // notes again.
  std::vector<std::string> notes;
  notes.swap(pending());
  for (const std::string& n : notes) write_line(n);
}
