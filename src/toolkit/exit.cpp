// exit.cpp: the program's one way out once the screen may be up.
#include "toolkit/exit.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/video.h"

void shell_exit(int code, const std::string& text, bool to_error_output) {
  video_close();
  std::FILE* out = to_error_output ? stderr : stdout;
  std::fputs(text.c_str(), out);
  std::fflush(out);
  platform_exit(code);
}
