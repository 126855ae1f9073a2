// korvl_ini.cpp: the printer digit of korvl.ini (korvl_ini.h).
#include "korvel-print/korvl_ini.h"

#include <cstdio>

namespace {

// Picks one digit out of the second word of the text; the file variant reads at most this many
// bytes and hands them to the text parser, which cuts to the same limit.
constexpr std::size_t read_limit = 512;

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int printer_type_of_settings(std::string_view content) {
  content = content.substr(0, read_limit);
  std::size_t i = 0;
  while (i < content.size() && is_space(static_cast<unsigned char>(content[i]))) ++i;
  while (i < content.size() && !is_space(static_cast<unsigned char>(content[i]))) ++i;
  while (i < content.size() && is_space(static_cast<unsigned char>(content[i]))) ++i;
  // For "C:\DISKS 27" i stops at the 2, giving type 2; the 7 is not looked at.
  if (i >= content.size() || content[i] < '0' || content[i] > '9') return 0;
  int digit = content[i] - '0';
  return digit <= 3 ? digit : 0;
}

bool printer_type_of_settings_file(const std::string& path, int& type) {
  // Set before the open, so a failed open still leaves a valid type.
  type = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[read_limit];
  std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  type = printer_type_of_settings(std::string_view(buffer, got));
  return true;
}
