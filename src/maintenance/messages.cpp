// messages.cpp: waiting status-line messages (see messages.h).
#include "maintenance/messages.h"

#include "screen/keys.h"
#include "toolkit/status.h"

namespace {

// Cuts the text, never the closing prompt, to fit the status line.
constexpr std::size_t status_cells = 79;
const std::string press_any_key = " ... Press any key";

}  // namespace

void message_wait(const std::string& text) {
  // The prompt takes 18 cells, leaving 61 for text; longer paths lose their end.
  std::string shown = text.substr(0, status_cells - press_any_key.size()) + press_any_key;
  status_wait(shown.c_str());
}

void write_error_wait(const std::string& path) {
  beep();
  message_wait("Error in write file " + path);
}
