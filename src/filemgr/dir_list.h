// dir_list.h: a directory read into a list of entries for the file
// manager, sorted in one of five orders, and each entry's line of text.
//
// Invariants:
// - Every entry the directory search returns is in the list, in the order
//   the search gave it, until sorted; files and directories are counted
//   apart and the total bytes are the sum of the files' sizes (32 bits,
//   as the totals line shows them).  There is no limit on the number of
//   entries other than what the listing's virtual screen can hold
//   (dir_list_max_entries), and reaching that says so.
// - Sorting is stable: entries whose keys are equal keep the search's order.
// - A directory is an entry with the directory bit (whatever other bits it
//   has: a hidden or read-only directory is still a directory); a volume
//   label is never one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One directory entry, with the fields of the search record that the file
// manager uses.  Names are code page 437 bytes, NUL-terminated.
struct dir_entry {
  uint8_t attributes = 0;
  uint16_t time = 0;     // packed: hours << 11 | minutes << 5 | seconds / 2
  uint16_t date = 0;     // packed: (year - 1980) << 9 | month << 5 | day
  uint32_t size = 0;
  char name[13] = {};    // name, dot, extension, as the search gives it
  char drive = 'C';      // upper case
  char base[13] = {};    // the name up to its last "." ("" for ".")
  char extension[5] = {};  // after the last "."; "" when there is none
};

enum class sort_key { name, extension, size, date, time };

struct dir_list {
  std::vector<dir_entry> entries;
  unsigned files = 0;
  unsigned directories = 0;
  uint32_t total_bytes = 0;
  bool cut_short = false;  // stopped at dir_list_max_entries or out of memory
};

// The most entries a listing holds: its virtual screen has entries + 4 rows
// of at most 65535.
constexpr std::size_t dir_list_max_entries = 65531;

bool entry_is_directory(const dir_entry& e);
// "." and ".." (base name empty or beginning with ".").
bool entry_is_parent(const dir_entry& e);

// Fills an entry from a search result; drive is the file pattern's drive letter.
dir_entry make_entry(uint8_t attributes, uint16_t time, uint16_t date, uint32_t size,
                     const std::string& name, char drive);

// The file pattern as it is read: a bare drive ("C:") gets "\*.*"; a
// pattern with wildcards stays; a pattern ending in "\", or one that names
// no ordinary, hidden or system file, gets "\" (unless it ends in one) and
// "*.*" (so "" becomes "\*.*"); a pattern that names one file stays and
// lists that file.
std::string normalize_pattern(const std::string& file_pattern);

// Reads the entries the arguments name: a file pattern (default "*.*") and
// options "/F" name, "/E" extension, "/S" size, "/D" date, "/T" time (the
// last one wins; default name), case-insensitive.  The file pattern is
// normalised first; *pattern_out (when given) receives the normalised
// pattern.  The list is sorted.  Every kind of entry is read (attribute
// mask 63).
void read_directory(const std::vector<std::string>& arguments, dir_list& list,
                    std::string* pattern_out = nullptr);

// The comparison of two entries in an order: 1 when a sorts after b.
int compare_entries(const dir_entry& a, const dir_entry& b, sort_key key);
// Stable sort in ascending order of the key.
void sort_entries(std::vector<dir_entry>& entries, sort_key key);

// The 50-character line of an entry: base name, extension, size column
// ("<VOLID>", "<DIR>", "<PARENT>" or the size), date and time.
std::string entry_line(const dir_entry& e);
// "15 Jan 2001" ("???" for a month outside 1-12) and "12:34  pm".
std::string listing_date_text(uint16_t date);
std::string listing_time_text(uint16_t time);
