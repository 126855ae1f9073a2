// The data file: header, record slots, storage-order walk, and the
// free-space list kept in the index file (allocation largest block first,
// release with merging of free neighbours).  See datafile.h.  Every read
// and write of an open database's data file goes through dataio.h.
#include "engine/datafile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/host_error.h"
#include "engine/tree_node.h"
#include "platform/dosfs.h"

namespace {

constexpr int32_t max_slot = 32767;

bool write_exact(int fd, const void* p, int32_t n) {
  host_error_arm();
  if (dos_write(fd, p, n) == n) return true;
  host_error_note();
  return false;
}

// Whether the data file holds a free block of `size` bytes at `address`,
// as a free-space key says.  The keys come from the index file: one that
// names anything else (a live record, a place past the end) is damage, and
// acting on it would overwrite a record.
bool free_block_at(db_handle* db, int32_t address, int32_t size) {
  int16_t length = 0;
  int16_t saved = db_error;
  bool ok = address >= db->data_start && size > 0 && size <= max_slot &&
            df_read_length(db, address, &length) && length == -size &&
            df_slot_in_file(db, address, length);
  db_error = saved;
  if (!ok) db_error = db_err_internal;
  return ok;
}

bool write_length(db_handle* db, int32_t address, int32_t length) {
  uint8_t w[2];
  put16(w, static_cast<uint32_t>(static_cast<int16_t>(length)));
  return dio_write(db, address, w, 2);
}

// The two free-space keys of a block.
void size_key(uint8_t k[3], int32_t size) {
  k[0] = 0xFF;
  k[1] = static_cast<uint8_t>(size >> 8);
  k[2] = static_cast<uint8_t>(size);
}

void address_key(uint8_t k[5], int32_t address) {
  k[0] = 0xFE;
  for (int i = 0; i < 4; i++) k[1 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
}

bool tree_ok(int r) {
  if (r < 0) {
    db_error = db_err_internal;
    return false;
  }
  return true;
}

bool insert_block(db_handle* db, int32_t address, int32_t size) {
  uint8_t s[3], a[5];
  size_key(s, size);
  address_key(a, address);
  return tree_ok(tree_insert(db->free_cursor, s, 3, address, true)) &&
         tree_ok(tree_insert(db->free_cursor, a, 5, size, false));
}

bool delete_block(db_handle* db, int32_t address, int32_t size) {
  uint8_t s[3], a[5];
  size_key(s, size);
  address_key(a, address);
  return tree_ok(tree_delete(db->free_cursor, s, 3, address)) &&
         tree_ok(tree_delete(db->free_cursor, a, 5, size));
}

bool replace_block(db_handle* db, int32_t old_address, int32_t old_size, int32_t address,
                   int32_t size) {
  uint8_t s0[3], a0[5], s1[3], a1[5];
  size_key(s0, old_size);
  address_key(a0, old_address);
  size_key(s1, size);
  address_key(a1, address);
  return tree_ok(tree_replace(db->free_cursor, s0, 3, old_address, s1, 3, address, true)) &&
         tree_ok(tree_replace(db->free_cursor, a0, 5, old_size, a1, 5, size, false));
}

// Runs the changes of the free-space list (and the data-file length word
// that goes with them, last) of one step as one change of the tree: when
// any part fails (the index file cannot grow, the data file cannot be
// written), the tree's journal puts the list back as it was, so a failed
// release leaves the record live and listed nowhere as free, and a failed
// allocation leaves the free block listed.  Every caller of the three
// helpers above goes through here.
template <class Change>
bool free_list_change(db_handle* db, Change change) {
  tree_file* f = db->free_cursor->file;
  journal_begin(f);
  return journal_end(f, change());
}

// The address key under the free-space cursor: true and its block.
bool address_entry(db_handle* db, int32_t* address, int32_t* size) {
  std::vector<uint8_t> k;
  if (entry_at(db->free_cursor, k, size) != 1 || k.size() != 5 || k[0] != 0xFE) return false;
  uint32_t a = 0;
  for (int i = 0; i < 4; i++) a = a << 8 | k[1 + i];
  *address = static_cast<int32_t>(a);
  return true;
}

}  // namespace

bool df_create(int fd, const char* const* names) {
  int32_t n = 0;
  int16_t f = 0;
  bool ok = dos_seek(fd, 4, 0) == 4;
  for (int i = 0; ok && names && names[i]; i++) {
    int32_t len = static_cast<int32_t>(std::strlen(names[i])) + 1;
    ok = n + len <= max_slot && write_exact(fd, names[i], len);
    n += len;
    f++;
  }
  uint8_t head[4];
  put16(head, static_cast<uint32_t>(n));
  put16(head + 2, static_cast<uint32_t>(f));
  ok = ok && dos_seek(fd, 0, 0) == 0 && write_exact(fd, head, 4);
  if (!ok) {
    db_error = db_err_data_io;
    return false;
  }
  return true;
}

bool df_read_header(db_handle* db) {
  uint8_t head[4];
  if (dos_seek(db->data_file, 0, 0) != 0 || dos_read(db->data_file, head, 4) != 4) {
    db_error = db_err_data_io;
    return false;
  }
  int16_t n = static_cast<int16_t>(get16(head));
  int16_t f = static_cast<int16_t>(get16(head + 2));
  if (n < 0 || f < 0) {
    db_error = db_err_data_io;
    return false;
  }
  db->name_block.assign(static_cast<size_t>(n) + 1, 0);  // one NUL more as a guard
  if (n > 0 && dos_read(db->data_file, db->name_block.data(), n) != n) {
    db_error = db_err_data_io;
    return false;
  }
  db->field_names.assign(static_cast<size_t>(f) + 1, nullptr);
  size_t at = 0;
  for (int i = 0; i < f; i++) {
    // A header that holds fewer names than it counts gives empty names.
    db->field_names[i] = db->name_block.data() + (at < static_cast<size_t>(n) ? at : n);
    while (at < static_cast<size_t>(n) && db->name_block[at]) at++;
    if (at < static_cast<size_t>(n)) at++;
  }
  db->field_count = f;
  db->data_start = 4 + n;
  return true;
}

bool df_read_length(db_handle* db, int32_t address, int16_t* length) {
  *length = 0;
  uint8_t w[2];
  if (address < 0 || dio_read(db, address, w, 2) != 2) {
    db_error = db_err_data_io;
    return false;
  }
  *length = static_cast<int16_t>(get16(w));
  return true;
}

bool df_read_at(db_handle* db, int32_t address, char* buffer, int32_t n) {
  if (n > 0 && dio_read(db, address, buffer, n) != n) {
    db_error = db_err_data_io;
    return false;
  }
  return true;
}

bool df_load(db_handle* db, int32_t address, df_record& r) {
  int16_t length;
  if (!df_read_length(db, address, &length)) return false;
  if (length < 0) {
    db_error = db_err_data_io;
    return false;
  }
  r.bytes.assign(static_cast<size_t>(length) + 1, 0);
  if (length > 0 && dio_read(db, address + 2, r.bytes.data(), length) != length) {
    db_error = db_err_data_io;
    return false;
  }
  r.values.assign(static_cast<size_t>(db->field_count) + 1, nullptr);
  int at = 0;
  for (int i = 0; i < db->field_count && at < length; i++) {
    r.values[i] = r.bytes.data() + at;
    while (at < length && r.bytes[at]) at++;
    at++;
  }
  return true;
}

int32_t df_content_size(const db_handle* db, const char* const* values) {
  int32_t s = 0;
  for (int i = 0; i < db->field_count; i++) {
    s += static_cast<int32_t>(values[i] ? std::strlen(values[i]) : 0) + 1;
    if (s > max_slot) return -1;
  }
  return s;
}

int32_t df_allocate(db_handle* db, int32_t* size, bool* appended) {
  const int32_t s = *size;
  if (appended) *appended = false;
  if (db->free_cursor) {
    int r = tree_last(db->free_cursor);
    if (r == -1) {
      db_error = db_err_internal;
      return -1;
    }
    std::vector<uint8_t> k;
    int32_t a = 0;
    if (r == 1 && entry_at(db->free_cursor, k, &a) == 1 && k.size() == 3 && k[0] == 0xFF) {
      int32_t b = k[1] << 8 | k[2];
      if (b >= s) {
        if (!free_block_at(db, a, b)) return -1;
        bool ok;
        if (s + 2 < b) {
          int32_t rest = b - s - 2;
          ok = free_list_change(db, [&] {
            return replace_block(db, a, b, a + s + 2, rest) && write_length(db, a + s + 2, -rest);
          });
        } else {
          ok = free_list_change(db, [&] { return delete_block(db, a, b); });
          if (ok) *size = b;
        }
        return ok ? a : -1;
      }
    }
  }
  // The end of the file as remembered: no question to the file system.
  if (appended) *appended = true;
  return db->io.end;
}

bool df_write_at(db_handle* db, int32_t address, int32_t length, const char* const* values) {
  // The slot is put together in the handle's scratch buffer (no allocation
  // once it has grown) and written with one call.
  std::vector<uint8_t>& bytes = db->io.scratch;
  bytes.resize(2);
  put16(bytes.data(), static_cast<uint32_t>(length));
  for (int i = 0; i < db->field_count; i++) {
    const char* v = values[i] ? values[i] : "";
    bytes.insert(bytes.end(), v, v + std::strlen(v) + 1);
  }
  return dio_write(db, address, bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t df_write_new(db_handle* db, const char* const* values) {
  int32_t s = df_content_size(db, values);
  if (s < 0) {
    db_error = db_err_data_io;
    return -1;
  }
  bool appended = false;
  int32_t a = df_allocate(db, &s, &appended);
  if (a < 0) return -1;
  if (df_write_at(db, a, s, values)) return a;
  // A write that failed part-way (the disk is full) must not leave a torn
  // slot behind: a slot appended at the end is cut off again, a reused free
  // block is given back to the free-space list.
  int16_t saved = db_error;
  if (appended)
    dio_truncate(db, a);  // shrinking needs no space
  else
    df_release(db, a, s);
  db_error = saved;
  return -1;
}

bool df_batch_add(const db_handle* db, df_batch& batch, const char* const* values) {
  const int32_t s = df_content_size(db, values);
  if (s < 0) {
    db_error = db_err_data_io;
    return false;
  }
  const std::size_t at = batch.bytes.size();
  batch.bytes.resize(at + 2);
  put16(batch.bytes.data() + at, static_cast<uint32_t>(s));
  for (int i = 0; i < db->field_count; i++) {
    const char* v = values[i] ? values[i] : "";
    batch.bytes.insert(batch.bytes.end(), v, v + std::strlen(v) + 1);
  }
  return true;
}

bool df_batch_add_slot(const db_handle* db, df_batch& batch, const char* bytes, int32_t length) {
  const std::size_t at = batch.bytes.size();
  batch.bytes.resize(at + 2);
  // Past the NUL of each value in turn; past the end + 1 when the last
  // value found runs to the end of the slot without one.
  int32_t pos = 0;
  int i = 0;
  for (; i < db->field_count && pos < length; i++) {
    while (pos < length && bytes[pos]) pos++;
    pos++;
  }
  batch.bytes.insert(batch.bytes.end(), bytes, bytes + std::min(pos, length));
  if (pos > length) batch.bytes.push_back(0);
  for (; i < db->field_count; i++) batch.bytes.push_back(0);  // missing values: empty
  const std::size_t s = batch.bytes.size() - at - 2;
  if (s > static_cast<std::size_t>(max_slot)) {
    batch.bytes.resize(at);
    db_error = db_err_data_io;
    return false;
  }
  put16(batch.bytes.data() + at, static_cast<uint32_t>(s));
  return true;
}

bool df_batch_write(db_handle* db, df_batch& batch) {
  if (batch.bytes.empty()) return true;
  const int32_t end = db->io.end;
  if (static_cast<int64_t>(end) + static_cast<int64_t>(batch.bytes.size()) > INT32_MAX) {
    db_error = db_err_data_io;
    return false;
  }
  if (!dio_write(db, end, batch.bytes.data(), static_cast<int32_t>(batch.bytes.size()))) {
    const int16_t saved = db_error;
    dio_truncate(db, end);  // shrinking needs no space
    db_error = saved;
    return false;
  }
  batch.bytes.clear();
  return true;
}

bool df_release(db_handle* db, int32_t x, int32_t length) {
  if (!db->free_cursor) return write_length(db, x, -length);
  int32_t xn = 0, ln = 0, xp = 0, lp = 0;
  bool next = false, previous = false;
  uint8_t k[5];
  address_key(k, x);
  int r = tree_find(db->free_cursor, k, 5);
  if (r == -1) {
    db_error = db_err_internal;
    return false;
  }
  if (r == 2 || r == 3) next = address_entry(db, &xn, &ln);
  r = tree_prev(db->free_cursor);
  if (r == -1) {
    db_error = db_err_internal;
    return false;
  }
  if (r == 1) previous = address_entry(db, &xp, &lp);
  // Neighbours are merged only when the data file agrees with their keys.
  if (next && x + length + 2 == xn && !free_block_at(db, xn, ln)) return false;
  if (previous && xp + lp + 2 == x && !free_block_at(db, xp, lp)) return false;
  // A slot's length word holds at most 32767, so blocks merge only while
  // the merged block still fits one.
  bool join_previous = previous && xp + lp + 2 == x && lp + length + 2 <= max_slot;
  bool join_next = next && x + length + 2 == xn && length + ln + 2 <= max_slot;
  if (join_previous && join_next && lp + length + ln + 4 > max_slot) join_next = false;
  // The keys change first and the length word last, all as one change:
  // when the list cannot take the block (the index file full), the slot
  // is left as it was.
  return free_list_change(db, [&] {
    if (join_previous && join_next) {
      int32_t size = lp + length + ln + 4;
      return delete_block(db, xn, ln) && replace_block(db, xp, lp, xp, size) &&
             write_length(db, xp, -size);
    }
    if (join_previous) {
      int32_t size = lp + length + 2;
      return replace_block(db, xp, lp, xp, size) && write_length(db, xp, -size);
    }
    if (join_next) {
      int32_t size = length + ln + 2;
      return replace_block(db, xn, ln, x, size) && write_length(db, x, -size);
    }
    return insert_block(db, x, length) && write_length(db, x, -length);
  });
}

bool df_slot_in_file(db_handle* db, int32_t address, int16_t length) {
  int32_t size = length < 0 ? -static_cast<int32_t>(length) : length;
  int32_t end = db->io.end;
  if (address >= 0 && static_cast<int64_t>(address) + 2 + size <= end) return true;
  db_error = db_err_data_io;
  return false;
}

bool df_take_back(db_handle* db, int32_t address) {
  int16_t length = 0;
  if (!df_read_length(db, address, &length) || length <= 0) return false;
  if (static_cast<int64_t>(address) + 2 + length == db->io.end) {
    // The last slot of the file.
    if (dio_truncate(db, address)) return true;
  }
  return df_release(db, address, length);
}

namespace {

// The first live record at or after the slot at `a`, stepping over free
// blocks: its address, or 0 at the end (a zero length, or no length word
// to read, which is not an error).
int32_t live_from(db_handle* db, int32_t a) {
  for (;;) {
    int16_t length;
    int16_t saved = db_error;
    if (!df_read_length(db, a, &length)) {
      db_error = saved;
      return 0;
    }
    if (length > 0) return a;
    if (length == 0) return 0;
    a += -static_cast<int32_t>(length) + 2;
  }
}

}  // namespace

int32_t df_first(db_handle* db) { return live_from(db, db->data_start); }

void df_scan_start(db_handle* db, df_scan& scan) {
  scan.stretch_at = 0;
  scan.stretch_length = 0;
  scan.next = db->data_start;
}

int df_scan_next(db_handle* db, df_scan& scan, int32_t* address, const char** bytes,
                 int32_t* length) {
  // A stretch always holds a whole slot that starts in it: a slot is at
  // most 2 + 32,767 bytes.
  constexpr int32_t stretch_size = 256 << 10;
  for (;;) {
    const int32_t a = scan.next;
    if (a < scan.stretch_at || static_cast<int64_t>(a) + 2 > static_cast<int64_t>(scan.stretch_at) + scan.stretch_length) {
      if (scan.stretch.size() < static_cast<size_t>(stretch_size)) scan.stretch.resize(stretch_size);
      const int32_t got = dio_read(db, a, scan.stretch.data(), stretch_size);
      if (got < 0) return -1;
      scan.stretch_at = a;
      scan.stretch_length = got;
      if (got < 2) return 0;  // no length word to read: the end
    }
    const uint8_t* at = scan.stretch.data() + (a - scan.stretch_at);
    const int16_t word = static_cast<int16_t>(get16(at));
    if (word == 0) return 0;
    const int32_t size = word < 0 ? -static_cast<int32_t>(word) : word;
    if (word < 0) {
      scan.next = a + 2 + size;
      continue;
    }
    if (static_cast<int64_t>(a) + 2 + size > static_cast<int64_t>(scan.stretch_at) + scan.stretch_length) {
      if (scan.stretch_at != a) {
        scan.stretch_length = 0;  // read again from this slot on
        continue;
      }
      db_error = db_err_data_io;  // the record runs past the end of the file
      return -1;
    }
    *address = a;
    *bytes = reinterpret_cast<const char*>(at + 2);
    *length = size;
    scan.next = a + 2 + size;
    return 1;
  }
}

int32_t df_next(db_handle* db, int32_t address) {
  int16_t length;
  if (!df_read_length(db, address, &length)) return -1;
  return live_from(db, address + (length < 0 ? -static_cast<int32_t>(length) : length) + 2);
}

bool df_relist_free(db_handle* db) {
  if (!db->free_cursor) return true;
  for (int32_t a = db->data_start;;) {
    int16_t length;
    int16_t saved = db_error;
    if (!df_read_length(db, a, &length)) {
      db_error = saved;
      return true;
    }
    if (length == 0) return true;
    int32_t size = length < 0 ? -static_cast<int32_t>(length) : length;
    if (length < 0 && !df_release(db, a, size)) return false;
    a += size + 2;
  }
}
