// The data file's reads and writes: the remembered length, the read-ahead
// window, the kept blocks and the writes held back for the journal.  See
// dataio.h.
#include "engine/dataio.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/handles.h"
#include "engine/host_error.h"
#include "engine/journal.h"
#include "platform/dosfs.h"

namespace {

// The read-ahead: a record (its length word and values) is a few hundred
// bytes, so one window holds it and, in storage order, many after it.  A
// read that does not go on from the window (records in the order of an
// index, a find) takes a small window: the record, without copying a
// whole stretch of the file that the next read will not use.
constexpr int32_t window_size = 4096;
constexpr int32_t jump_window_size = 512;
// The kept blocks: the first kept_limit bytes of the file, in blocks.
constexpr int32_t block_size = 4096;
constexpr int32_t kept_blocks = 512;
constexpr int32_t kept_limit = block_size * kept_blocks;
// Writes held back beyond these are written out early (after a force of
// the journal), so that memory stays small in a long epoch of deletes.
constexpr std::size_t most_held_bytes = 1 << 20;
constexpr std::size_t most_held_writes = 8192;

bool fail_io() {
  db_error = db_err_data_io;
  return false;
}

// Reads exactly what the file holds at [at, at + n) into out: the count.
int32_t read_file(db_handle* db, int32_t at, uint8_t* out, int32_t n) {
  host_error_arm();
  if (dos_seek(db->data_file, at, 0) != at) {
    host_error_note();
    return -1;
  }
  int32_t got = dos_read(db->data_file, out, n);
  if (got < 0) host_error_note();
  return got;
}

// Puts the held-back writes over bytes read from the file at `at`.
void overlay_held(const data_io& io, int32_t at, uint8_t* bytes, int32_t n) {
  if (io.held.empty() || n <= 0) return;
  const int64_t last = static_cast<int64_t>(at) + n;
  auto it = io.held.upper_bound(at);
  if (it != io.held.begin()) --it;
  for (; it != io.held.end() && it->first < last; ++it) {
    const int64_t from = std::max<int64_t>(it->first, at);
    const int64_t to = std::min<int64_t>(it->first + static_cast<int64_t>(it->second.size()), last);
    if (from < to)
      std::memcpy(bytes + (from - at), it->second.data() + (from - it->first), static_cast<std::size_t>(to - from));
  }
}

// Keeps the window in step with a write.
void window_write(data_io& io, int32_t at, const uint8_t* bytes, int32_t n) {
  if (io.window_length == 0) return;
  const int64_t from = std::max<int64_t>(at, io.window_at);
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(at) + n, static_cast<int64_t>(io.window_at) + io.window_length);
  if (from < to)
    std::memcpy(io.window.data() + (from - io.window_at), bytes + (from - at), static_cast<std::size_t>(to - from));
}

// Forgets the kept blocks from block `from` on.
void forget_kept(data_io& io, int32_t from) {
  for (std::size_t b = static_cast<std::size_t>(std::max(from, 0)); b < io.block_kept.size(); ++b)
    io.block_kept[b] = false;
}

// Keeps the kept blocks in step with a write (made or held), before `end`
// follows it.  Only blocks that are kept are touched, so that memory is
// taken by reads alone.
void kept_write(data_io& io, int32_t at, const uint8_t* bytes, int32_t n) {
  if (!io.kept || at >= kept_limit) return;
  // A write past the end leaves a gap that the file fills with zeros: the
  // kept bytes beyond the old end no longer tell.
  if (at > io.end) forget_kept(io, io.end / block_size);
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(at) + n, kept_limit);
  for (int64_t from = at; from < last;) {
    const int32_t b = static_cast<int32_t>(from / block_size);
    const int64_t to = std::min<int64_t>(static_cast<int64_t>(b + 1) * block_size, last);
    if (io.block_kept[static_cast<std::size_t>(b)])
      std::memcpy(io.kept.get() + from, bytes + (from - at), static_cast<std::size_t>(to - from));
    from = to;
  }
}

bool blocks_kept(const data_io& io, int32_t first, int32_t last) {
  if (!io.kept) return false;
  for (int32_t b = first; b <= last; ++b)
    if (!io.block_kept[static_cast<std::size_t>(b)]) return false;
  return true;
}

// Makes blocks first..last (at most two, inside kept_limit) kept, reading
// those that are not in one call: 1 when they are kept, 0 when the file
// gave fewer bytes than its remembered length or there is no memory for
// them (nothing kept: the caller reads as without them), -1 when the read
// failed.
int keep_blocks(db_handle* db, int32_t first, int32_t last) {
  data_io& io = db->io;
  if (!io.kept) {
    // Without the memory the reads go on as without kept blocks.
    io.kept.reset(new (std::nothrow) uint8_t[kept_limit]);
    if (!io.kept) return 0;
    io.block_kept.assign(kept_blocks, false);
  }
  while (first <= last && io.block_kept[static_cast<std::size_t>(first)]) ++first;
  while (last >= first && io.block_kept[static_cast<std::size_t>(last)]) --last;
  if (first > last) return 1;
  const int32_t at = first * block_size;
  const int32_t want = std::min<int32_t>((last - first + 1) * block_size, io.end - at);
  const int32_t got = read_file(db, at, io.kept.get() + at, want);
  if (got < 0) return -1;
  if (got != want) return 0;
  overlay_held(io, at, io.kept.get() + at, got);
  for (int32_t b = first; b <= last; ++b) io.block_kept[static_cast<std::size_t>(b)] = true;
  return 1;
}

bool overlaps_held(const data_io& io, int32_t at, int32_t n) {
  if (io.held.empty()) return false;
  auto it = io.held.lower_bound(at + n);
  if (it == io.held.begin()) return false;
  --it;
  return static_cast<int64_t>(it->first) + static_cast<int64_t>(it->second.size()) > at;
}

// Adds a write to the held ones, merging it with those it overlaps or
// touches, so that held writes stay disjoint.
void hold(data_io& io, int32_t at, const uint8_t* bytes, int32_t n) {
  int64_t first = at, last = static_cast<int64_t>(at) + n;
  auto it = io.held.upper_bound(at);
  if (it != io.held.begin()) {
    auto before = std::prev(it);
    if (static_cast<int64_t>(before->first) + static_cast<int64_t>(before->second.size()) >= at) it = before;
  }
  auto end = it;
  while (end != io.held.end() && end->first <= last) {
    first = std::min<int64_t>(first, end->first);
    last = std::max<int64_t>(last, static_cast<int64_t>(end->first) + static_cast<int64_t>(end->second.size()));
    ++end;
  }
  std::vector<uint8_t> merged(static_cast<std::size_t>(last - first));
  for (auto q = it; q != end; ++q) {
    std::memcpy(merged.data() + (q->first - first), q->second.data(), q->second.size());
    io.held_bytes -= q->second.size();
  }
  std::memcpy(merged.data() + (at - first), bytes, static_cast<std::size_t>(n));
  io.held.erase(it, end);
  io.held_bytes += merged.size();
  io.held.emplace(static_cast<int32_t>(first), std::move(merged));
}

}  // namespace

bool dio_start(db_handle* db) {
  data_io& io = db->io;
  io.window_length = 0;
  io.kept.reset();
  io.block_kept.clear();
  io.last_end = -1;
  int32_t end = dos_seek(db->data_file, 0, 2);
  if (end < 0) return fail_io();
  io.end = end;
  return true;
}

void dio_forget_window(db_handle* db) { db->io.window_length = 0; }

int32_t dio_read(db_handle* db, int32_t at, void* buffer, int32_t n) {
  data_io& io = db->io;
  if (at < 0 || n < 0) {
    fail_io();
    return -1;
  }
  if (at >= io.end || n == 0) return 0;
  n = std::min<int32_t>(n, io.end - at);
  const int32_t last_end = io.last_end;
  io.last_end = at + n;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (io.window_length > 0 && at >= io.window_at &&
      static_cast<int64_t>(at) + n <= static_cast<int64_t>(io.window_at) + io.window_length) {
    std::memcpy(out, io.window.data() + (at - io.window_at), static_cast<std::size_t>(n));
    return n;
  }
  // Near the window or the last read (a record's length word is often read
  // just after its values, two bytes before them) counts as going on.
  const auto near = [&](int64_t from, int64_t to) {
    return static_cast<int64_t>(at) + jump_window_size >= from && static_cast<int64_t>(at) <= to + jump_window_size;
  };
  const bool onward = (io.window_length > 0 && near(io.window_at, static_cast<int64_t>(io.window_at) + io.window_length)) ||
                      (last_end >= 0 && near(last_end, last_end));
  if (n <= block_size && static_cast<int64_t>(at) + n <= kept_limit) {
    // A read that jumps keeps its blocks; one that goes on from the last
    // serves itself from them when they are kept, and otherwise takes the
    // window, as a walk in storage order reads each block once anyway.
    const int32_t first = at / block_size, last = (at + n - 1) / block_size;
    const int kept = onward && !blocks_kept(io, first, last) ? 0 : keep_blocks(db, first, last);
    if (kept < 0) {
      fail_io();
      return -1;
    }
    if (kept > 0) {
      std::memcpy(out, io.kept.get() + at, static_cast<std::size_t>(n));
      return n;
    }
  }
  if (n > window_size) {
    int32_t got = read_file(db, at, out, n);
    if (got < 0) {
      fail_io();
      return -1;
    }
    overlay_held(io, at, out, got);
    return got;
  }
  if (io.window.size() < static_cast<std::size_t>(window_size)) io.window.resize(window_size);
  const int32_t want = std::min<int32_t>(std::max(onward ? window_size : jump_window_size, n), io.end - at);
  int32_t got = read_file(db, at, io.window.data(), want);
  if (got < 0) {
    io.window_length = 0;
    fail_io();
    return -1;
  }
  overlay_held(io, at, io.window.data(), got);
  io.window_at = at;
  io.window_length = got;
  n = std::min(n, got);
  std::memcpy(out, io.window.data(), static_cast<std::size_t>(n));
  return n;
}

bool dio_write(db_handle* db, int32_t at, const void* buffer, int32_t n) {
  data_io& io = db->io;
  if (at < 0 || n < 0) return fail_io();
  if (n == 0) return true;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  const bool old_bytes = journal_holds_data(db, at);
  if ((old_bytes || overlaps_held(io, at, n)) && at < io.end) {
    // Over bytes of the last write-out: their old content goes to the
    // journal, and the write waits until that record is on the device.
    // (Held writes stay inside the file: a part past its end is appended.)
    const int32_t inside = std::min<int32_t>(n, io.end - at);
    if (old_bytes && !journal_keep_data(db, at, std::min<int32_t>(inside, db->journal.data_size - at)))
      return false;
    hold(io, at, bytes, inside);
    window_write(io, at, bytes, inside);
    kept_write(io, at, bytes, inside);
    if (inside < n && !dio_write(db, at + inside, bytes + inside, n - inside)) return false;
    if (io.held_bytes > most_held_bytes || io.held.size() > most_held_writes) return journal_sync(db);
    return true;
  }
  host_error_arm();
  if (dos_seek(db->data_file, at, 0) != at || dos_write(db->data_file, bytes, n) != n) {
    host_error_note();
    // A write that came short may have made the file longer.
    int32_t end = dos_seek(db->data_file, 0, 2);
    if (end >= 0) io.end = end;
    io.window_length = 0;
    forget_kept(io, 0);
    return fail_io();
  }
  kept_write(io, at, bytes, n);
  io.end = std::max<int32_t>(io.end, at + n);
  window_write(io, at, bytes, n);
  return true;
}

bool dio_truncate(db_handle* db, int32_t size) {
  data_io& io = db->io;
  host_error_arm();
  if (size < 0 || dos_set_size(db->data_file, size) != 0) {
    host_error_note();
    return fail_io();
  }
  io.end = size;
  forget_kept(io, size / block_size);
  if (io.window_length > 0 && io.window_at + io.window_length > size)
    io.window_length = std::max<int32_t>(0, size - io.window_at);
  // Held writes never reach past the end.
  while (!io.held.empty()) {
    auto last = std::prev(io.held.end());
    if (static_cast<int64_t>(last->first) + static_cast<int64_t>(last->second.size()) <= size) break;
    io.held_bytes -= last->second.size();
    if (last->first >= size) {
      io.held.erase(last);
    } else {
      last->second.resize(static_cast<std::size_t>(size - last->first));
      io.held_bytes += last->second.size();
      break;
    }
  }
  return true;
}

bool dio_write_held(db_handle* db) {
  data_io& io = db->io;
  while (!io.held.empty()) {
    auto first = io.held.begin();
    const int32_t at = first->first;
    const int32_t n = static_cast<int32_t>(first->second.size());
    host_error_arm();
    if (dos_seek(db->data_file, at, 0) != at || dos_write(db->data_file, first->second.data(), n) != n) {
      host_error_note();
      return fail_io();
    }
    io.held_bytes -= first->second.size();
    io.held.erase(first);
  }
  return true;
}
