// file_pattern.cpp: DOS file patterns for `korvel-db find` (file_pattern.h).
#include "file_pattern.h"

#include <cstring>

#include "platform/dosfs.h"

namespace {

// Characters DOS refuses in a file name (besides control characters).
bool forbidden(unsigned char c) { return c < 0x20 || c == 0x7F || std::strchr(" \"+,/:;<=>[\\]|", c); }

bool part_valid(const std::string& part, std::size_t width, const char* what, std::string& why) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (forbidden(c)) {
      why = c < 0x20 || c == 0x7F ? "it holds a control character"
                                  : std::string("DOS names cannot hold '") + static_cast<char>(c) + "'";
      return false;
    }
    if (c == '*') return true;  // the rest of the part
    ++length;
  }
  if (length > width) {
    why = std::string("the ") + what + " is longer than " + std::to_string(width) + " characters";
    return false;
  }
  return true;
}

}  // namespace

bool file_pattern_valid(const std::string& pattern, std::string& why) {
  if (pattern.empty()) {
    why = "it is empty";
    return false;
  }
  std::size_t dot = pattern.find('.');
  if (dot != std::string::npos && pattern.find('.', dot + 1) != std::string::npos) {
    why = "it holds more than one '.'";
    return false;
  }
  // Without a '.', dot is npos and the name is the whole pattern; ".TXT" leaves it empty and is
  // refused.
  std::string name = pattern.substr(0, dot);
  if (name.empty()) {
    why = "it has no name before the '.'";
    return false;
  }
  // This has to run before part_valid, which stops at the first '*' and would not see the "ME" of
  // "GA*ME".
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name[i] == '*' && i + 1 < name.size()) {
      why = "'*' ends its part: nothing can follow it before the '.' or the end";
      return false;
    }
  if (!part_valid(name, 8, "name", why)) return false;
  if (dot == std::string::npos) return true;
  // "README." gives an empty extension here, which is valid.
  std::string ext = pattern.substr(dot + 1);
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (ext[i] == '*' && i + 1 < ext.size()) {
      why = "'*' ends its part: nothing can follow it before the '.' or the end";
      return false;
    }
  return part_valid(ext, 3, "extension", why);
}

std::string file_pattern_fixed_part(const std::string& pattern) {
  // "game*.txt" gives "GAME" and "readme.t?t" gives "README.T".
  std::string fixed = pattern.substr(0, pattern.find_first_of("*?"));
  // "README." and "A.?" also match a name without an extension, which is
  // stored without its '.'.
  if (!fixed.empty() && fixed.back() == '.') fixed.pop_back();
  // Only ASCII letters are folded, the same folding find.cpp applies to a stored name before
  // comparing it with this prefix; the two must stay alike or matching names would end the index
  // walk early.
  for (char& c : fixed)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return fixed;
}

bool file_pattern_match(const std::string& pattern, const std::string& name) {
  return dos_wildcard_match(pattern.find('.') == std::string::npos ? pattern + ".*" : pattern, name);
}
