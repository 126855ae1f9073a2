// messages.cpp: waiting status-line messages (see messages.h).
#include "maintenance/messages.h"

#include "screen/keys.h"
#include "toolkit/status.h"

void message_wait(const std::string& text) { status_wait_text(text); }

void write_error_wait(const std::string& path) {
  beep();
  message_wait("Error in write file " + path);
}
