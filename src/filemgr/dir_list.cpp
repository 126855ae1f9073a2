// dir_list.cpp: reading, sorting and describing the entries of a listing.
#include "filemgr/dir_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dosfs.h"

namespace {

// Turns command arguments into a sorted listing and formats its rows. read_directory picks the
// pattern and sort key, completes the pattern with normalize_pattern, then builds each search
// result into a fixed-size entry and counts it before sorting once at the end. The directory and
// parent tests work on the stored attributes and base name, so they need an entry that make_entry
// has filled.
constexpr int every_kind = 0x3F;
constexpr int ordinary_hidden_system = dos_attr_readonly | dos_attr_hidden | dos_attr_system;

// The zero fill does more than terminate the text: compare_signed reads whole fields, so stray
// bytes behind a name would change the sort order. Text longer than size - 1 bytes is cut.
void copy_field(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Byte by byte as signed characters, so that bytes from 128 up sort
// before all of ASCII.
int compare_signed(const char* a, const char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    // Byte 0x80 counts as -128, below even the zero padding, so "A" followed by 0x80 sorts before
    // plain "A".
    signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

char pattern_drive(const std::string& file_pattern) {
  if (file_pattern.size() >= 2 && file_pattern[1] == ':')
    return static_cast<char>(std::toupper(static_cast<unsigned char>(file_pattern[0])));
  return static_cast<char>('A' + dos_get_drive());
}

}  // namespace

bool entry_is_directory(const dir_entry& e) {
  return (e.attributes & dos_attr_directory) && !(e.attributes & dos_attr_volume);
}

bool entry_is_parent(const dir_entry& e) {
  return entry_is_directory(e) && (e.base[0] == '\0' || e.base[0] == '.');
}

dir_entry make_entry(uint8_t attributes, uint16_t time, uint16_t date, uint32_t size,
                     const std::string& name, char drive) {
  dir_entry e;
  e.attributes = attributes;
  e.time = time;
  e.date = date;
  e.size = size;
  e.drive = drive;
  copy_field(e.name, sizeof e.name, name);
  // The last dot splits the name: "." gives an empty base and ".." gives the base ".", the two
  // forms entry_is_parent looks for.
  std::size_t dot = name.rfind('.');
  copy_field(e.base, sizeof e.base, dot == std::string::npos ? name : name.substr(0, dot));
  copy_field(e.extension, sizeof e.extension,
             dot == std::string::npos ? std::string() : name.substr(dot + 1));
  return e;
}

std::string normalize_pattern(const std::string& file_pattern) {
  if (file_pattern.size() == 2 && file_pattern[1] == ':') return file_pattern + "\\*.*";
  if (file_pattern.find_first_of("*?") != std::string::npos) return file_pattern;
  bool ends_in_separator = !file_pattern.empty() && file_pattern.back() == '\\';
  if (!ends_in_separator && !file_pattern.empty()) {
    dos_find find;
    // The search mask leaves out the directory bit, so the name of a directory is not matched here
    // and goes on to get its wildcard below.
    if (dos_find_first(file_pattern.c_str(), ordinary_hidden_system, &find) == 0) return file_pattern;
  }
  return file_pattern + (ends_in_separator ? "" : "\\") + "*.*";
}

void read_directory(const std::vector<std::string>& arguments, dir_list& list,
                    std::string* pattern_out) {
  std::string file_pattern;
  bool have_pattern = false;
  sort_key key = sort_key::name;
  for (const std::string& a : arguments) {
    if (!a.empty() && a[0] == '/') {
      // Only the first letter after the slash counts, so "/size" acts as "/S"; a lone "/" or an
      // unknown letter changes nothing.
      switch (std::toupper(static_cast<unsigned char>(a.size() > 1 ? a[1] : ' '))) {
        case 'F': key = sort_key::name; break;
        case 'E': key = sort_key::extension; break;
        case 'S': key = sort_key::size; break;
        case 'D': key = sort_key::date; break;
        case 'T': key = sort_key::time; break;
        default: break;
      }
    } else if (!have_pattern) {
      file_pattern = a;
      have_pattern = true;
    }
  }
  // Tests the flag, not the text: with no pattern the current directory is listed, while an empty
  // argument is normalised to the root's "\*.*".
  if (!have_pattern) file_pattern = "*.*";
  file_pattern = normalize_pattern(file_pattern);
  if (pattern_out) *pattern_out = file_pattern;

  list = dir_list{};
  char drive = pattern_drive(file_pattern);
  dos_find find;
  for (int found = dos_find_first(file_pattern.c_str(), every_kind, &find); found == 0;
       found = dos_find_next(&find)) {
    // Checked before adding, so a directory with exactly the maximum number of entries is not
    // reported as cut short.
    if (list.entries.size() >= dir_list_max_entries) {
      list.cut_short = true;
      break;
    }
    const dos_entry& d = find.entry;
    try {
      list.entries.push_back(make_entry(d.attributes, d.time, d.date, d.size, d.name, drive));
    } catch (const std::bad_alloc&) {
      // Running out of memory keeps the entries read so far, and the counts still agree with them
      // because they are raised only after a successful push_back.
      list.cut_short = true;
      break;
    }
    if (entry_is_directory(list.entries.back())) {
      ++list.directories;
    } else {
      ++list.files;
      list.total_bytes += d.size;
    }
  }
  sort_entries(list.entries, key);
}

int compare_entries(const dir_entry& a, const dir_entry& b, sort_key key) {
  switch (key) {
    case sort_key::name: return compare_signed(a.name, b.name, sizeof a.name);
    case sort_key::extension: return compare_signed(a.extension, b.extension, sizeof a.extension);
    // Equal sizes give -1 whichever way round they are passed, so only a result of 1 can be relied
    // on; sort_entries tests for exactly that, which makes equal keys compare false both ways as
    // std::stable_sort requires.
    case sort_key::size: return a.size > b.size ? 1 : -1;
    case sort_key::date: return a.date > b.date ? 1 : -1;
    case sort_key::time: return a.time > b.time ? 1 : 0;
  }
  return 0;
}

void sort_entries(std::vector<dir_entry>& entries, sort_key key) {
  // a goes before b exactly when the comparison puts b after a; equal keys
  // keep their order, as the neighbour swaps of a bubble sort would.
  std::stable_sort(entries.begin(), entries.end(), [key](const dir_entry& a, const dir_entry& b) {
    return compare_entries(b, a, key) == 1;
  });
}

std::string listing_date_text(uint16_t date) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The month's four bits can also hold 0 and 13 to 15, hence the range test before indexing. For
  // example, 0x2A2F has day 15, month 1 and year 21, giving "15 Jan 2001".
  unsigned month = (date >> 5) & 15;
  char text[32];
  std::snprintf(text, sizeof text, "%2u %3s %u", date & 31u,
                month >= 1 && month <= 12 ? months[month - 1] : "???", 1980u + (date >> 9));
  return text;
}

std::string listing_time_text(uint16_t time) {
  unsigned hour = time >> 11, minute = (time >> 5) & 63;
  // Hours 0 and 12 both show as 12, told apart by "am" and "pm"; hour 13 shows as 1.
  unsigned twelve = hour % 12 == 0 ? 12 : hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%2u:%02u %2cm", twelve, minute, hour < 12 ? 'a' : 'p');
  return text;
}

std::string entry_line(const dir_entry& e) {
  char size[16];
  // The order of the tests matters: a parent entry is also a directory, so it must be recognised
  // before the plain directory case.
  if (e.attributes & dos_attr_volume)
    std::snprintf(size, sizeof size, "<VOLID>");
  else if (entry_is_parent(e))
    std::snprintf(size, sizeof size, "<PARENT>");
  else if (entry_is_directory(e))
    std::snprintf(size, sizeof size, "<DIR>");
  else
    std::snprintf(size, sizeof size, "%9lu", static_cast<unsigned long>(e.size));
  char line[64];
  // Each precision caps its column as the width pads it, so the row stays 50 characters:
  // 1+8+1+3+1+9+2+13+10+2.
  std::snprintf(line, sizeof line, " %-8.8s %-3.3s %9.9s  %-13.13s%10.10s  ", e.base, e.extension,
                size, listing_date_text(e.date).c_str(), listing_time_text(e.time).c_str());
  return line;
}
