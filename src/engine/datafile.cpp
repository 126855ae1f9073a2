// The data file: header, record slots, storage-order walk, and the
// free-space list kept in the index file (allocation largest block first,
// release with merging of free neighbours).  See datafile.h.
#include "engine/datafile.h"

#include <cstring>
#include <new>

#include "engine/tree_node.h"
#include "platform/dosfs.h"

namespace {

constexpr int32_t max_slot = 32767;

bool seek_to(db_handle* db, int32_t offset) {
  return dos_seek(db->data_file, offset, 0) == offset;
}

bool write_exact(int fd, const void* p, int32_t n) { return dos_write(fd, p, n) == n; }

bool write_length(db_handle* db, int32_t address, int32_t length) {
  uint8_t w[2];
  put16(w, static_cast<uint32_t>(static_cast<int16_t>(length)));
  if (!seek_to(db, address) || !write_exact(db->data_file, w, 2)) {
    db_error = db_err_data_io;
    return false;
  }
  return true;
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

// The free-space list changes below either complete or put back what
// they changed (a tree change fails when the index file cannot grow), so a
// failed release or allocation leaves the list as it was.  Inserting an
// entry that is still there is refused by the tree and changes nothing,
// which makes "put back" safe to try whatever state a failed replace left.

bool insert_block(db_handle* db, int32_t address, int32_t size) {
  uint8_t s[3], a[5];
  size_key(s, size);
  address_key(a, address);
  if (!tree_ok(tree_insert(db->free_cursor, s, 3, address, true))) return false;
  if (tree_ok(tree_insert(db->free_cursor, a, 5, size, false))) return true;
  int16_t saved = db_error;
  tree_delete(db->free_cursor, s, 3, address);
  db_error = saved;
  return false;
}

bool delete_block(db_handle* db, int32_t address, int32_t size) {
  uint8_t s[3], a[5];
  size_key(s, size);
  address_key(a, address);
  if (!tree_ok(tree_delete(db->free_cursor, s, 3, address))) return false;
  if (tree_ok(tree_delete(db->free_cursor, a, 5, size))) return true;
  int16_t saved = db_error;
  tree_insert(db->free_cursor, s, 3, address, true);
  db_error = saved;
  return false;
}

bool replace_block(db_handle* db, int32_t old_address, int32_t old_size, int32_t address,
                   int32_t size) {
  uint8_t s0[3], a0[5], s1[3], a1[5];
  size_key(s0, old_size);
  address_key(a0, old_address);
  size_key(s1, size);
  address_key(a1, address);
  if (!tree_ok(tree_replace(db->free_cursor, s0, 3, old_address, s1, 3, address, true))) {
    int16_t saved = db_error;
    tree_insert(db->free_cursor, s0, 3, old_address, true);
    db_error = saved;
    return false;
  }
  if (tree_ok(tree_replace(db->free_cursor, a0, 5, old_size, a1, 5, size, false))) return true;
  int16_t saved = db_error;
  tree_insert(db->free_cursor, a0, 5, old_size, false);
  tree_replace(db->free_cursor, s1, 3, address, s0, 3, old_address, true);
  db_error = saved;
  return false;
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
  if (!seek_to(db, 0) || dos_read(db->data_file, head, 4) != 4) {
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
  if (address < 0 || !seek_to(db, address) || dos_read(db->data_file, w, 2) != 2) {
    db_error = db_err_data_io;
    return false;
  }
  *length = static_cast<int16_t>(get16(w));
  return true;
}

bool df_read_bytes(db_handle* db, char* buffer, int32_t n) {
  if (dos_read(db->data_file, buffer, n) != n) {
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
  if (length > 0 && dos_read(db->data_file, r.bytes.data(), length) != length) {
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
        if (s + 2 < b) {
          int32_t rest = b - s - 2;
          if (!write_length(db, a + s + 2, -rest)) return -1;
          if (!replace_block(db, a, b, a + s + 2, rest)) return -1;
        } else {
          *size = b;
          if (!delete_block(db, a, b)) return -1;
        }
        return a;
      }
    }
  }
  int32_t end = dos_seek(db->data_file, 0, 2);
  if (end < 0) {
    db_error = db_err_data_io;
    return -1;
  }
  if (appended) *appended = true;
  return end;
}

bool df_write_at(db_handle* db, int32_t address, int32_t length, const char* const* values) {
  std::vector<char> bytes(2);
  put16(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(length));
  for (int i = 0; i < db->field_count; i++) {
    const char* v = values[i] ? values[i] : "";
    bytes.insert(bytes.end(), v, v + std::strlen(v) + 1);
  }
  if (!seek_to(db, address) ||
      !write_exact(db->data_file, bytes.data(), static_cast<int32_t>(bytes.size()))) {
    db_error = db_err_data_io;
    return false;
  }
  return true;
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
    dos_set_size(db->data_file, a);
  else
    df_release(db, a, s);
  db_error = saved;
  return -1;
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
  // A slot's length word holds at most 32767, so blocks merge only while
  // the merged block still fits one.
  bool join_previous = previous && xp + lp + 2 == x && lp + length + 2 <= max_slot;
  bool join_next = next && x + length + 2 == xn && length + ln + 2 <= max_slot;
  if (join_previous && join_next && lp + length + ln + 4 > max_slot) join_next = false;
  // The free-space list changes first and the slot's length word last: a
  // failure on the way (the index file cannot grow, the data file cannot
  // be written) undoes the list's changes, so the record stays live and
  // listed nowhere as free, and the caller can keep it in its indexes.
  auto undo = [db](bool ok, auto&& put_back) {
    if (ok) return true;
    int16_t saved = db_error;
    put_back();
    db_error = saved;
    return false;
  };
  if (join_previous && join_next) {
    int32_t size = lp + length + ln + 4;
    if (!delete_block(db, xn, ln)) return false;
    if (!undo(replace_block(db, xp, lp, xp, size), [&] { insert_block(db, xn, ln); })) return false;
    return undo(write_length(db, xp, -size), [&] {
      replace_block(db, xp, size, xp, lp);
      insert_block(db, xn, ln);
    });
  }
  if (join_previous) {
    int32_t size = lp + length + 2;
    if (!replace_block(db, xp, lp, xp, size)) return false;
    return undo(write_length(db, xp, -size), [&] { replace_block(db, xp, size, xp, lp); });
  }
  if (join_next) {
    int32_t size = length + ln + 2;
    if (!replace_block(db, xn, ln, x, size)) return false;
    return undo(write_length(db, x, -size), [&] { replace_block(db, x, size, xn, ln); });
  }
  if (!insert_block(db, x, length)) return false;
  return undo(write_length(db, x, -length), [&] { delete_block(db, x, length); });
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
