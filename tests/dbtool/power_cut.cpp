// power_cut.cpp: the files a power cut leaves, from a device log
// (power_cut.h).
#include "dbtool/power_cut.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// Writes are split at multiples of this. It is 64-bit like the offsets it is combined with, so
// that arithmetic stays 64-bit.
constexpr int64_t page = 4096;

// Reads the log's fields in turn; `ok` goes false at the first that runs
// past the end.
struct log_reader {
  // A reference, not a copy: the string must outlive the reader.
  const std::string& text;
  std::size_t at = 0;
  // Never set back to true. Later reads then give 0 or an empty string, so a caller can read
  // several fields and test once.
  bool ok = true;

  int64_t integer(std::size_t width) {
    // `at` never passes the end, so the unsigned subtraction cannot wrap.
    if (!ok || text.size() - at < width) return ok = false, 0;
    int64_t value = 0;
    // Four bytes are read as unsigned, so a length with its top bit set stays positive. Any other
    // width copies 8 bytes, so callers may pass only 4 or 8.
    if (width == 4) {
      uint32_t v = 0;
      std::memcpy(&v, text.data() + at, 4);
      value = v;
    } else {
      std::memcpy(&value, text.data() + at, 8);
    }
    at += width;
    return value;
  }
  std::string bytes(int64_t n) {
    if (!ok || n < 0 || static_cast<uint64_t>(n) > text.size() - at) return ok = false, std::string();
    std::string b = text.substr(at, static_cast<std::size_t>(n));
    at += static_cast<std::size_t>(n);
    return b;
  }
  std::string path() { return bytes(integer(4)); }
};

void apply(std::string& content, const device_change& c) {
  const auto at = static_cast<std::size_t>(c.at);
  if (c.size) {
    content.resize(at, '\0');
    return;
  }
  // A change skipped by a cut can leave the content shorter than `at`, where replace would throw.
  // The gap becomes zeros: 2 bytes at 5 into a 3-byte file give 7 bytes, with 3 and 4 zero.
  if (content.size() < at + c.bytes.size()) content.resize(at + c.bytes.size(), '\0');
  content.replace(at, c.bytes.size(), c.bytes);
}

}  // namespace

bool read_device_log(const std::string& log_path, device_state& state, std::string& error) {
  std::ifstream in(log_path, std::ios::binary);
  if (!in) {
    error = "cannot read " + log_path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  log_reader r{text};
  // Whatever the caller had is dropped. After a failure the state holds the effect of the records
  // before the bad one.
  state.files.clear();
  std::size_t records = 0;
  while (r.at < text.size()) {
    const std::size_t record_at = r.at;
    const char kind = text[r.at++];
    const std::string path = r.path();
    auto fail = [&](const std::string& why) {
      error = "record " + std::to_string(records) + " at byte " + std::to_string(record_at) + ": " + why;
      return false;
    };
    auto known = [&]() -> device_file* {
      auto f = state.files.find(path);
      return f == state.files.end() ? nullptr : &f->second;
    };
    if (kind == 'W') {
      const int64_t offset = r.integer(8), count = r.integer(8);
      const std::string bytes = r.bytes(count);
      // A negative count is caught here too, since bytes() clears `ok` for it.
      if (!r.ok || offset < 0) return fail("torn write record");
      device_file* f = known();
      if (!f) return fail("write to " + path + ", never made");
      // One change per page of the file the write touches.
      for (int64_t from = 0; from < count;) {
        // `to` is the end of the page holding offset + from, counted from the write's start. For
        // 200 bytes at 4000, the first pass gives 4096 - 4000 = 96 and the second min(200, 8192 -
        // 4000) = 200: 96 bytes at 4000, then 104 at 4096.
        const int64_t to = std::min(count, (offset + from) / page * page + page - offset);
        f->pending.push_back({false, offset + from, bytes.substr(static_cast<std::size_t>(from),
                                                                 static_cast<std::size_t>(to - from))});
        from = to;
      }
    } else if (kind == 'S') {
      const int64_t size = r.integer(8);
      if (!r.ok || size < 0) return fail("torn size record");
      device_file* f = known();
      if (!f) return fail("size change of " + path + ", never made");
      f->pending.push_back({true, size, {}});
    } else if (kind == 'F') {
      if (!r.ok) return fail("torn force record");
      device_file* f = known();
      if (!f) return fail("force of " + path + ", never made");
      // Log order matters, as a later change may overwrite or cut an earlier one.
      for (const device_change& c : f->pending) apply(f->durable, c);
      f->pending.clear();
      f->named = true;
    } else if (kind == 'C') {
      if (!r.ok) return fail("torn create record");
      // The durable content stays until the next force, so a cut can still bring the old bytes
      // back.
      if (device_file* f = known())
        f->pending.push_back({true, 0, {}});
      else
        state.files[path] = device_file{};
    } else if (kind == 'D') {
      if (!r.ok) return fail("torn delete record");
      if (!state.files.erase(path)) return fail("delete of " + path + ", never made");
    } else if (kind == 'R') {
      const std::string to = r.path();
      if (!r.ok) return fail("torn rename record");
      // The file, or every file under the directory, moves; a file under
      // the new name is replaced.
      std::map<std::string, device_file> moved;
      // Moved files are collected apart, so the loop cannot meet one again under its new name.
      for (auto f = state.files.begin(); f != state.files.end();) {
        const std::string& name = f->first;
        // The '/' test keeps a rename of /x/AB from taking /x/ABC along.
        if (name == path || (name.size() > path.size() && name.compare(0, path.size(), path) == 0 &&
                             name[path.size()] == '/')) {
          // The suffix is empty for the file itself and starts with '/' for one under a directory.
          // `name` refers to the key of this entry, so it must be used before the erase.
          moved[to + name.substr(path.size())] = std::move(f->second);
          f = state.files.erase(f);
        } else {
          ++f;
        }
      }
      if (moved.empty()) return fail("rename of " + path + ", never made");
      for (auto& [name, file] : moved) {
        // Only the name becomes durable: pending changes move along and can still be lost.
        file.named = true;
        state.files[name] = std::move(file);
      }
    } else {
      return fail(std::string("unknown kind ") + kind);
    }
    ++records;
  }
  return true;
}

std::map<std::string, std::string> files_after_cut(const device_state& state, power_cut cut, uint32_t seed) {
  // The standard fixes this generator's output, and the map fixes the order of the draws. A
  // library distribution could differ between implementations.
  std::mt19937 draw(seed);
  // Out of 4: how likely a pending change is to have reached the device.
  const uint32_t likely = 1 + seed % 3;
  // Only `some` draws. Seed 0 gives `likely` 1, a chance of 1 in 4; seed 2 gives 3 in 4.
  auto reached = [&] { return cut == power_cut::all || (cut == power_cut::some && draw() % 4 < likely); };
  std::map<std::string, std::string> files;
  for (const auto& [path, file] : state.files) {
    if (!file.named && !reached()) continue;  // never named on the device
    // A copy, so one state can serve many cuts.
    std::string content = file.durable;
    for (const device_change& c : file.pending)
      if (reached()) apply(content, c);
    files[path] = std::move(content);
  }
  return files;
}
