// Reading a database's index directory straight from its index file.
//
// The engine's interface gives index names but not their numbers or key
// fields; `korvel-db indexes` shows those, `reindex` needs them to recreate
// every index after the index file has been replaced, and `dump --from` and
// `delete` use the key-field count to check the values they are given.
//
// The reader does not walk the tree: it scans every block marked as a leaf
// and takes the directory entries (keys whose first byte is 0) it finds.  In
// a sound file only the tree's leaves carry the mark (freed blocks have 0 in
// their first word), so this gives exactly the directory; in a damaged file
// (the case `reindex` is for) it salvages whatever entries are still
// readable.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct directory_entry {
  std::string name;
  int32_t number = 0;               // 0 for the Physical Index
  std::vector<std::string> fields;  // key field names in key order
};

// Whether two index or field names are the same, ASCII letters compared
// without regard to case (as the engine compares them).
bool same_name_ignoring_case(const std::string& a, const std::string& b);

// Splits a directory key (0x00, the name, NUL, the key field names each
// with a NUL) and its value (the index number) into an entry; false when
// the key is not of that form.
bool directory_parse_entry(std::string_view key, int32_t value, directory_entry& e);

// The entries in ascending index number, each name once (ASCII case
// ignored).  False with a message when the file cannot be read.
bool directory_read(const std::string& idx_file, std::vector<directory_entry>& out, std::string& error);

// The block size in the file's first two bytes when it is one the engine
// can use (38 to 512), else 0 (which the engine takes as 512).
int16_t directory_block_size(const std::string& idx_file);
