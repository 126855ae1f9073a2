// command_line.cpp: the shared shapes of command-line options
// (command_line.h).
#include "platform/command_line.h"

#include <cstring>

// Accepts "--name value" and "--name=value". The first form moves i onto the value, so the
// caller's loop steps past it. True with `missing` set means the option came last, without a
// value.
bool option_value(const char* name, int argc, char** argv, int& i, std::string& value, bool& missing) {
  std::size_t n = std::strlen(name);
  const char* arg = argv[i];
  if (std::strcmp(arg, name) == 0) {
    if (i + 1 >= argc) {
      missing = true;
      return true;
    }
    value = argv[++i];
    return true;
  }
  // The '=' test keeps a longer option that merely starts with this name from matching.
  if (std::strncmp(arg, name, n) == 0 && arg[n] == '=') {
    value = arg + n + 1;
    return true;
  }
  return false;
}

// Wants at least one character after "X:=", so "b:=x" gives 'B' and "b:=" gives 0.
char drive_assignment_letter(const std::string& value) {
  if (value.size() <= 3 || value[1] != ':' || value[2] != '=') return 0;
  char letter = value[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}
