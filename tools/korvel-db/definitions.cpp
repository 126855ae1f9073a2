// definitions.cpp: the data file's header and the index directory read
// back and checked (see definitions.h).
#include "definitions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "directory.h"

namespace {

// Checks a data file's field names and an index file's directory, first each on its own and then
// against each other, by reading short ranges of the two files. definitions_sound parses the
// header into field names, then follows the leaf chain into directory entries, and compares the
// two lists only after both have parsed. Each step stops at the first problem and leaves its
// message in the one string passed down to all of them, so a later step can rely on the bounds and
// counts an earlier one established.
constexpr uint32_t physical_number = 0;
constexpr uint32_t highest_index_number = 253;
constexpr const char* physical_name = "Physical Index";

// A regular file read by offset.
struct file {
  int fd = -1;
  uint64_t size = 0;
  std::string path;
  file() = default;
  // The destructor closes fd, so a copy would close the same descriptor a second time.
  file(const file&) = delete;
  file& operator=(const file&) = delete;
  ~file() {
    if (fd >= 0) close(fd);
  }
  bool open_regular(const std::string& p, std::string& problem) {
    path = p;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the file type
    // test below then turns it away.
    fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // When the open fails, fstat is not called, so errno still holds the reason for the open's
    // failure.
    if (fd < 0 || fstat(fd, &st) != 0) {
      problem = "cannot read " + p + ": " + std::strerror(errno);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      problem = "cannot read " + p + ": not a regular file";
      return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  // The bytes [offset, offset + length), which must lie in the file.
  bool read(uint64_t offset, std::size_t length, std::string& out, std::string& problem) {
    // pread may return fewer bytes than asked, so the loop goes on from `done` until the range is
    // full. A result of 0 means the file ended before the range did, although the caller checked
    // it against the size taken at opening.
    out.assign(length, '\0');
    std::size_t done = 0;
    while (done < length) {
      ssize_t n = pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        problem = "cannot read " + path + ": " + (n < 0 ? std::strerror(errno) : "the file got shorter");
        return false;
      }
    }
    return true;
  }
};

// The low byte comes first: bytes 34 12 (hex) give 0x1234. The casts to uint8_t keep a byte of
// 0x80 or more from being sign-extended where char is signed. The caller must make sure that at +
// 1 lies in the string.
uint32_t u16(const std::string& d, std::size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
uint32_t u32(const std::string& d, std::size_t at) { return u16(d, at) | u16(d, at + 2) << 16; }

bool fail(std::string& problem, const std::string& what) {
  problem = what;
  return false;
}

// The field names of the data file's header.
bool read_header(file& db, std::vector<std::string>& names, std::string& problem) {
  std::string head;
  if (db.size < 4) return fail(problem, "db header: the file is " + std::to_string(db.size) + " bytes, shorter than its header");
  if (!db.read(0, 4, head, problem)) return false;
  // Both words are taken as signed, so 0xFFFF reads as -1 and the test below refuses it together
  // with zero.
  const int32_t area = static_cast<int16_t>(u16(head, 0));
  const int32_t count = static_cast<int16_t>(u16(head, 2));
  if (area <= 0 || count <= 0)
    return fail(problem, "db header: name area of " + std::to_string(area) + " bytes, field count " +
                             std::to_string(count));
  if (4 + static_cast<uint64_t>(area) > db.size)
    return fail(problem, "db header: the name area of " + std::to_string(area) + " bytes runs past the end of the file");
  std::string text;
  if (!db.read(4, static_cast<std::size_t>(area), text, problem)) return false;
  // The split below depends on this: without a final NUL, find would return npos, nul + 1 would
  // wrap to 0 and the loop would start over without end. back() is valid because the area is at
  // least 1 byte.
  if (text.back() != '\0') return fail(problem, "db header: the last field name has no NUL");
  // An area of 8 bytes holding ID, NUL, NAME, NUL gives two names. Two NULs in a row give an empty
  // name, which still counts towards the total and is reported further down.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nul = text.find('\0', at);
    names.push_back(text.substr(at, nul - at));
    at = nul + 1;
  }
  if (names.size() != static_cast<std::size_t>(count))
    return fail(problem, "db header: field count " + std::to_string(count) + " but the name area holds " +
                             std::to_string(names.size()) + " names");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) return fail(problem, "db header: field " + std::to_string(i + 1) + " has no name");
    for (std::size_t j = 0; j < i; ++j)
      if (same_name_ignoring_case(names[i], names[j]))
        return fail(problem, "db header: the field name " + names[i] + " is there twice");
  }
  return true;
}

// The directory entries at the start of the leaf chain.
bool read_directory(file& idx, std::vector<directory_entry>& entries, std::string& problem) {
  std::string head;
  if (idx.size < 26) return fail(problem, "idx: the file is " + std::to_string(idx.size) + " bytes, shorter than its header");
  if (!idx.read(0, 26, head, problem)) return false;
  const uint32_t block = u16(head, 0);
  uint32_t check = 0;
  // The twelve 16-bit words at offsets 0 to 22, combined by XOR, must equal the word at offset 24.
  for (std::size_t at = 0; at < 24; at += 2) check ^= u16(head, at);
  if (check != u16(head, 24)) return fail(problem, "idx block 0: the check word does not match the header");
  if (block < 38 || block > 512) return fail(problem, "idx block 0: block size " + std::to_string(block));
  const uint32_t root = u32(head, 2), highest = u32(head, 6), first = u32(head, 10);
  // Blocks are numbered from 0, so a highest block of 9 with 512-byte blocks needs 10 * 512 = 5120
  // bytes. The 64-bit product cannot wrap, and once this holds, any block up to `highest` can be
  // read whole.
  if ((static_cast<uint64_t>(highest) + 1) * block > idx.size)
    return fail(problem, "idx block 0: the highest block " + std::to_string(highest) + " lies past the end of the file");
  if (root == 0 || first == 0 || root > highest || first > highest)
    return fail(problem, "idx block 0: root " + std::to_string(root) + " or first leaf " + std::to_string(first) +
                             " is not a block of the file");
  // Along the leaves from the first while the keys are directory keys;
  // no more leaves than the file has, so a damaged chain cannot loop.
  std::string node;
  uint32_t b = first;
  for (uint32_t seen = 0; b != 0; ++seen) {
    if (seen > highest || b > highest)
      return fail(problem, "idx block " + std::to_string(b) + ": the leaf chain runs off the file");
    if (!idx.read(static_cast<uint64_t>(b) * block, block, node, problem)) return false;
    const std::string at_block = "idx block " + std::to_string(b) + ": ";
    if (u32(node, 0) != 0xFFFFFFFFu) return fail(problem, at_block + "a leaf of the chain is not a leaf");
    const uint32_t count = u16(node, 12);
    // A leaf has 16 bytes of head and then 8 bytes per entry, so a 512-byte block has room for at
    // most 62.
    if (16 + static_cast<uint64_t>(count) * 8 > block) return fail(problem, at_block + "more entries than the block holds");
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t slot = 16 + i * 8;
      // A slot holds the key's offset, its length and the 4-byte index number. As the length is
      // not 0 and the key ends within the block, node[offset] below is in bounds.
      const uint32_t offset = u16(node, slot), length = u16(node, slot + 2);
      if (length == 0 || offset + length > block) return fail(problem, at_block + "a key outside the block");
      // Keys ascend along the chain, so the first one that does not begin with a zero byte ends
      // the whole search, not just this leaf.
      if (node[offset] != 0) return true;  // past the directory
      directory_entry e;
      if (!directory_parse_entry(std::string_view(node.data() + offset, length),
                                 static_cast<int32_t>(u32(node, slot + 4)), e))
        return fail(problem, at_block + "a directory entry that is not a name and field names");
      entries.push_back(std::move(e));
    }
    // The next leaf's number is at offset 8; 0 ends the chain.
    b = u32(node, 8);
  }
  return true;
}

bool directory_sound(const std::vector<directory_entry>& entries, const std::vector<std::string>& fields,
                     std::string& problem) {
  bool physical = false;
  std::map<int32_t, std::string> numbers;  // index number -> name
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const directory_entry& e = entries[i];
    const std::string what = "idx: index \"" + e.name + "\" ";
    for (std::size_t j = 0; j < i; ++j)
      if (same_name_ignoring_case(e.name, entries[j].name)) return fail(problem, what + "is there twice");
    const bool named_physical = same_name_ignoring_case(e.name, physical_name);
    // A negative number becomes a large unsigned value here, so it does not pass for 0 and is
    // refused by the range test below.
    if (static_cast<uint32_t>(e.number) == physical_number) {
      if (!named_physical) return fail(problem, what + "has number 0, which is the Physical Index's");
      if (!e.fields.empty()) return fail(problem, what + "has key fields");
      physical = true;
      // Skips the number and key field tests, which would refuse this entry. A second entry
      // numbered 0 would need the same name, so the name test above catches it.
      continue;
    }
    if (named_physical)
      return fail(problem, what + "has number " + std::to_string(e.number) + "; the Physical Index is number 0");
    if (e.number < 1 || static_cast<uint32_t>(e.number) > highest_index_number)
      return fail(problem, what + "has number " + std::to_string(e.number) + ", not one from 1 to 253");
    // emplace leaves an existing entry as it is, so at->second is the name of the index that took
    // the number first.
    if (auto [at, fresh] = numbers.emplace(e.number, e.name); !fresh)
      return fail(problem, what + "has number " + std::to_string(e.number) + ", which index \"" + at->second +
                               "\" has too");
    if (e.fields.empty()) return fail(problem, what + "has no key fields");
    for (const std::string& f : e.fields) {
      bool known = false;
      for (const std::string& name : fields) known = known || same_name_ignoring_case(f, name);
      if (!known) return fail(problem, what + "names \"" + f + "\", which is not a field of the data file");
    }
  }
  // An empty directory ends up here too.
  if (!physical) return fail(problem, "idx: the directory has no entry for the Physical Index");
  return true;
}

}  // namespace

bool definitions_sound(const std::string& db_file, const std::string& idx_file, std::string& problem) {
  file db, idx;
  std::vector<std::string> fields;
  std::vector<directory_entry> entries;
  if (!db.open_regular(db_file, problem) || !read_header(db, fields, problem)) return false;
  if (!idx.open_regular(idx_file, problem) || !read_directory(idx, entries, problem)) return false;
  return directory_sound(entries, fields, problem);
}
