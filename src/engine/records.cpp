// Record operations through an index handle: add, update, delete, read and
// length.  Every change to the data file is followed by the matching change
// of one key per stored index in the index file; the handles of the
// database are then moved so that none is left on a record that moved or
// went away.
#include <cstring>

#include "engine/datafile.h"
#include "engine/handles.h"
#include "engine/host_error.h"

int16_t current_address(db_handle* db, index_handle* idx, int32_t* address) {
  if (idx->number == 0) {
    if (idx->status != 1) return idx->status;
    if (idx->position == 0) return db_fail(db_err_no_current);
    *address = idx->position;
    return 1;
  }
  // The handle's status is a copy; the tree cursor holds the position.
  (void)db;
  return index_settle(idx, tree_value(idx->cursor, address), 0);
}

namespace {

// Re-reads a stored index's cursor after its tree changed: a cursor moved
// off the end of its index, or one that cannot be read, is at EOI.
void reread_status(index_handle* idx) {
  if (idx->number == 0) return;
  int32_t value;
  int16_t saved = db_error;
  if (index_settle(idx, tree_value(idx->cursor, &value), -3) == -1) {
    idx->status = -3;
    db_error = saved;
  }
}

// The current record of a handle and its length word: 1, the status when
// the handle is not on a record, or -1.
int16_t current_length(db_handle* db, index_handle* idx, int32_t* address, int16_t* length) {
  if (!index_valid(db, idx)) return -1;
  int16_t r = current_address(db, idx, address);
  if (r != 1) return r;
  return df_read_length(db, *address, length) ? 1 : -1;
}

}  // namespace

int16_t rec_add(db_handle* db, index_handle* index, const char* const* values) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  if (index && !index_valid(db, index)) return -1;
  if (!values) return db_fail(db_err_no_current);
  if (!change_begin(db)) return -1;
  int32_t address = df_write_new(db, values);
  if (address < 0) return -1;
  bool ok = true;
  std::vector<uint8_t> key;
  std::vector<index_handle*> keyed;
  for (index_handle* q = db->indexes; q; q = q->next) {
    if (q->number == 0) continue;
    if (!build_key(q, values, true, key)) {
      ok = false;
      break;
    }
    if (tree_insert(q->cursor, key.data(), static_cast<int>(key.size()), address, true) < 0) {
      db_error = tree_failure_code();
      ok = false;
      break;
    }
    keyed.push_back(q);
  }
  if (!ok) {
    // A record that is not in every index is taken out again (the index
    // file may be full), so the files stay consistent.
    int16_t saved = db_error;
    for (index_handle* q : keyed)
      if (build_key(q, values, true, key))
        tree_delete(q->cursor, key.data(), static_cast<int>(key.size()), address);
    df_take_back(db, address);
    for (index_handle* q = db->indexes; q; q = q->next) reread_status(q);
    db_error = saved;
    return -1;
  }
  if (index && ok) {
    index->status = 1;
    if (index->number == 0) {
      index->position = address;
    } else {
      build_key(index, values, true, key);
      int32_t found = 0;
      if (tree_find_value(index->cursor, key.data(), static_cast<int>(key.size()), address,
                          &found) != 2) {
        reread_status(index);
        return db_fail(db_err_internal);
      }
    }
  }
  return ok ? 1 : -1;
}

int16_t rec_update(db_handle* db, index_handle* index, const char* const* values) {
  db_error = db_ok;
  host_error_clear();
  if (!index_valid(db, index)) return -1;
  int32_t a = 0;
  int16_t r = current_address(db, index, &a);
  if (r != 1) return r;
  if (!values) return db_fail(db_err_no_current);
  df_record old;
  int16_t old_length;
  if (!df_load(db, a, old) || !df_read_length(db, a, &old_length)) return -1;
  int32_t s = df_content_size(db, values);
  if (s < 0) return db_fail(db_err_data_io);
  if (!change_begin(db)) return -1;

  // The keys change first and the data file after them, so that a key
  // change that fails (the index file full) leaves the record as it was:
  // the keys already changed are put back and a record written to a new
  // place is taken back again.  Only a record that grows needs its new
  // place (and address) before the keys.
  const bool moves = old_length < s;
  int32_t a2 = a;
  if (moves) {
    a2 = df_write_new(db, values);
    if (a2 < 0) return -1;
  }
  bool ok = true;
  std::vector<uint8_t> old_key, new_key;
  std::vector<index_handle*> changed;
  for (index_handle* q = db->indexes; q && ok; q = q->next) {
    if (q->number == 0) continue;
    if (!build_key(q, old.values.data(), true, old_key) || !build_key(q, values, true, new_key)) {
      ok = false;
      break;
    }
    if (old_key == new_key && a == a2) continue;
    if (tree_replace(q->cursor, old_key.data(), static_cast<int>(old_key.size()), a, new_key.data(),
                     static_cast<int>(new_key.size()), a2, true) < 0) {
      db_error = tree_failure_code();
      ok = false;
      break;
    }
    changed.push_back(q);
  }
  // Then the data file.  A release is all or nothing, so it goes before
  // the one write that commits the record: the old place of a record that
  // moved, or the tail that a shorter record leaves (freed inside the old
  // slot, whose length word still covers it until the record is written).
  if (ok && moves) ok = df_release(db, a, old_length);
  if (ok && !moves && s + 2 < old_length) ok = df_release(db, a + s + 2, old_length - s - 2);
  if (ok && !moves) ok = df_write_at(db, a, s + 2 >= old_length ? old_length : s, values);
  if (!ok) {
    int16_t saved = db_error;
    for (index_handle* q : changed)
      if (build_key(q, old.values.data(), true, old_key) && build_key(q, values, true, new_key))
        tree_replace(q->cursor, new_key.data(), static_cast<int>(new_key.size()), a2, old_key.data(),
                     static_cast<int>(old_key.size()), a, true);
    if (moves) df_take_back(db, a2);
    for (index_handle* q = db->indexes; q; q = q->next) reread_status(q);
    db_error = saved;
    return -1;
  }
  for (index_handle* q = db->indexes; q; q = q->next)
    if (q->number == 0 && q->status == 1 && q->position == a) q->position = a2;
  for (index_handle* q = db->indexes; q; q = q->next) reread_status(q);
  return 1;
}

int16_t rec_delete(db_handle* db, index_handle* index) {
  db_error = db_ok;
  host_error_clear();
  if (!index_valid(db, index)) return -1;
  int32_t a = 0;
  int16_t r = current_address(db, index, &a);
  if (r == -1) return -1;
  if (r != 1) return db_fail(db_err_no_current);
  df_record rec;
  int16_t length;
  if (!df_load(db, a, rec) || !df_read_length(db, a, &length)) return -1;
  if (!change_begin(db)) return -1;
  if (!df_release(db, a, length)) return -1;

  bool ok = true;
  std::vector<uint8_t> key;
  for (index_handle* q = db->indexes; q; q = q->next) {
    if (q->number == 0) continue;
    if (!build_key(q, rec.values.data(), true, key)) {
      ok = false;
      continue;
    }
    if (tree_delete(q->cursor, key.data(), static_cast<int>(key.size()), a) < 0) {
      db_error = tree_failure_code();
      ok = false;
    }
  }
  for (index_handle* q = db->indexes; q; q = q->next) {
    if (q->number != 0) {
      reread_status(q);
    } else if (q->status == 1 && q->position == a) {
      // The walk steps over the freed slot from its old start.
      int32_t next = df_next(db, a);
      if (next < 0) {
        ok = false;
      } else if (next == 0) {
        q->status = -3;
        q->position = 0;
      } else {
        q->position = next;
      }
    }
  }
  return ok ? 1 : -1;
}

int16_t rec_read(db_handle* db, index_handle* index, char** fields, char* buffer, int32_t size) {
  db_error = db_ok;
  int32_t a = 0;
  int16_t length = 0;
  int16_t r = current_length(db, index, &a, &length);
  if (r != 1) return r;
  if (length < 0) return db_fail(db_err_data_io);
  int32_t n = length;
  if (size <= 0 || !buffer) {
    n = 0;
  } else if (n >= size) {
    n = size - 1;
  }
  if (n > 0 && !df_read_at(db, a + 2, buffer, n)) return db_fail(db_err_data_io);
  if (buffer && size > 0) buffer[n] = 0;
  if (fields) {
    int32_t at = 0;
    for (int i = 0; i <= db->field_count; i++) fields[i] = nullptr;
    for (int i = 0; i < db->field_count && at < n; i++) {
      fields[i] = buffer + at;
      while (at < n && buffer[at]) at++;
      at++;
    }
  }
  return 1;
}

int16_t rec_length(db_handle* db, index_handle* index, int16_t* length) {
  db_error = db_ok;
  if (length) *length = 0;
  int32_t a = 0;
  int16_t l = 0;
  int16_t r = current_length(db, index, &a, &l);
  if (r != 1) return r;
  // Callers size their buffers from the length: a slot that is free (a
  // negative word) or that runs past the end of the file is damage, never a
  // length.
  if (l < 0 || !df_slot_in_file(db, a, l)) return db_fail(db_err_data_io);
  if (length) *length = l;
  return 1;
}
