// Reading the index directory from an index file (see directory.h).
#include "directory.h"

#include "check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Salvages index directory entries from an index file loaded whole into memory. directory_read
// steps through the file block by block, hands each key that begins with a zero byte to
// directory_parse_entry, and skips whatever does not fit instead of failing. What remains is
// reduced to one entry per name and sorted by number. directory_block_size loads the file
// separately and judges only its first two bytes.
uint32_t u16(const std::string& d, std::size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
uint32_t u32(const std::string& d, std::size_t at) { return u16(d, at) | u16(d, at + 2) << 16; }

bool read_file(const std::string& path, std::string& data, std::string& error) {
  return check_read_regular(path, data, error);
}

}  // namespace

bool directory_parse_entry(std::string_view key, int32_t value, directory_entry& e) {
  if (key.empty() || key[0] != 0) return false;
  std::vector<std::string> parts;
  // Starts after the leading zero byte. A key of 00, Idx, 00, ID, 00 gives the name Idx and one
  // field, ID; text after the last NUL makes the key invalid.
  std::size_t at = 1;
  while (at < key.size()) {
    std::size_t nul = key.find('\0', at);
    if (nul == std::string_view::npos) return false;
    parts.emplace_back(key.substr(at, nul - at));
    at = nul + 1;
  }
  if (parts.empty() || parts[0].empty()) return false;
  // `e` is first changed here, so a refused key leaves it as it was.
  e.name = parts[0];
  e.number = value;
  e.fields.assign(parts.begin() + 1, parts.end());
  return true;
}

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, whatever the locale; bytes of 0x80 and above must match exactly.
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int16_t directory_block_size(const std::string& idx_file) {
  std::string d, error;
  if (!check_read_regular(idx_file, d, error) || d.size() < 2) return 0;
  int size = static_cast<uint8_t>(d[0]) | static_cast<uint8_t>(d[1]) << 8;
  return size >= 38 && size <= 512 ? static_cast<int16_t>(size) : 0;
}

bool directory_read(const std::string& idx_file, std::vector<directory_entry>& out, std::string& error) {
  out.clear();
  std::string d;
  if (!read_file(idx_file, d, error)) return false;
  // A file too short to hold a block size counts as read, with no entries.
  if (d.size() < 2) return true;
  uint32_t block = u16(d, 0);
  if (block < 38) block = 512;  // a damaged header: try the usual size
  // Begins at the second block, as the first is the header, and leaves out an incomplete block at
  // the end.
  for (std::size_t base = block; base + block <= d.size(); base += block) {
    if (u32(d, base) != 0xFFFFFFFFu) continue;
    uint32_t count = u16(d, base + 12);
    if (count >= 0x8000 || 16 + count * 8 > block) continue;
    for (uint32_t i = 0; i < count; ++i) {
      std::size_t s = base + 16 + i * 8;
      uint32_t off = u16(d, s), len = u16(d, s + 2);
      if (len == 0 || off + len > block || d[base + off] != 0) continue;
      directory_entry e;
      if (!directory_parse_entry(std::string_view(d.data() + base + off, len), static_cast<int32_t>(u32(d, s + 4)), e))
        continue;
      bool known = false;
      // Of several entries with the same name, the one nearest the start of the file is kept.
      for (const directory_entry& o : out) known = known || same_name_ignoring_case(o.name, e.name);
      if (!known) out.push_back(std::move(e));
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const directory_entry& a, const directory_entry& b) { return a.number < b.number; });
  return true;
}
