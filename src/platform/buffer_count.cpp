// buffer_count.cpp: the buffer pool's size from the command line (see
// buffer_count.h).
#include "platform/buffer_count.h"

namespace {
int16_t given = buffer_count_default;
}

bool buffer_count_parse(const std::string& text, int16_t& count, std::string& error) {
  // Digits only (no sign, no blanks), and no more of them than the largest
  // count has, so that a huge number cannot overflow on the way.
  bool digits = !text.empty() && text.size() <= 6;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  long value = digits ? std::stol(text) : -1;
  if (!digits || value < buffer_count_least || value > buffer_count_most) {
    error = "--buffers wants a number of " + std::to_string(buffer_count_least) + " to " +
            std::to_string(buffer_count_most) + " buffers, not '" + text + "'";
    return false;
  }
  count = static_cast<int16_t>(value);
  return true;
}

int16_t buffer_count() { return given; }
void buffer_count_set(int16_t count) { given = count; }
