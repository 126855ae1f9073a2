// Cursor operations through an index handle: first, last, next, previous,
// find, match and the saved position.  A stored index walks its own range
// of the tree (keys whose first byte is its number): an entry outside it
// counts as before the first record (walking back) or after the last
// (walking on).  The Physical Index walks the data file forwards only.
#include <cstring>

#include "engine/datafile.h"
#include "engine/handles.h"

int16_t index_settle(index_handle* idx, int r, int16_t outside) {
  if (r == -1) return db_fail(db_err_internal);
  if (r != 1) {
    idx->status = static_cast<int16_t>(r);
    return idx->status;
  }
  uint8_t first = 0;
  if (tree_key(idx->cursor, &first, 1) < 0) return db_fail(db_err_internal);
  if (first == idx->number)
    idx->status = 1;
  else if (outside != 0)
    idx->status = outside;
  else
    idx->status = first < idx->number ? -2 : -3;
  return idx->status;
}

namespace {

int16_t physical_at(index_handle* idx, int32_t address) {
  if (address < 0) return -1;
  if (address == 0) {
    idx->status = -3;
    idx->position = 0;
    return -3;
  }
  idx->status = 1;
  idx->position = address;
  return 1;
}

int16_t first_of(db_handle* db, index_handle* idx) {
  if (idx->number == 0) return physical_at(idx, df_first(db));
  const uint8_t key[1] = {static_cast<uint8_t>(idx->number)};
  int r = tree_find(idx->cursor, key, 1);
  if (r == 2 || r == 3) r = 1;
  return index_settle(idx, r, -3);
}

int16_t last_of(index_handle* idx) {
  const uint8_t key[1] = {static_cast<uint8_t>(idx->number + 1)};
  int r = tree_find(idx->cursor, key, 1);
  if (r == -1) return db_fail(db_err_internal);
  r = tree_prev(idx->cursor);
  return index_settle(idx, r, -2);
}

}  // namespace

int16_t cur_first(db_handle* db, index_handle* index) {
  db_error = db_ok;
  if (!index_valid(db, index)) return -1;
  return first_of(db, index);
}

int16_t cur_last(db_handle* db, index_handle* index) {
  db_error = db_ok;
  if (!index_valid(db, index)) return -1;
  if (index->number == 0) return db_fail(db_err_not_allowed);
  return last_of(index);
}

int16_t cur_next(db_handle* db, index_handle* index) {
  db_error = db_ok;
  if (!index_valid(db, index)) return -1;
  if (index->status == -2) return first_of(db, index);
  if (index->status == -3) return -3;
  if (index->number == 0) {
    if (index->position == 0) return physical_at(index, 0);
    return physical_at(index, df_next(db, index->position));
  }
  return index_settle(index, tree_next(index->cursor), -3);
}

int16_t cur_prev(db_handle* db, index_handle* index) {
  db_error = db_ok;
  if (!index_valid(db, index)) return -1;
  if (index->number == 0) return db_fail(db_err_not_allowed);
  if (index->status == -2) return -2;
  if (index->status == -3) return last_of(index);
  return index_settle(index, tree_prev(index->cursor), -2);
}

int16_t cur_find(db_handle* db, index_handle* index, const char* const* values) {
  db_error = db_ok;
  if (!index_valid(db, index)) return -1;
  if (index->number == 0) return db_fail(db_err_not_allowed);
  std::vector<uint8_t> key;
  if (!build_key(index, values, false, key)) return -1;
  int r = tree_find(index->cursor, key.data(), static_cast<int>(key.size()));
  if (r == -1) return db_fail(db_err_internal);
  if (r == -3) {
    index->status = -3;
    return 3;
  }
  // On an entry: the handle is on a record only when it is one of this
  // index's (a greater entry may belong to the next index: EOI).
  if (index_settle(index, 1, -3) == -1) return -1;
  return static_cast<int16_t>(r);
}

int16_t cur_match(db_handle* db, index_handle* index, const char* const* values) {
  db_error = db_ok;
  if (!index_valid(db, index)) return -1;
  std::vector<uint8_t> key;
  if (index->number == 0) {
    // The Physical Index has no stored keys: compare the record's fields.
    int32_t a = 0;
    int16_t r = current_address(db, index, &a);
    if (r == -1) return -1;
    if (r != 1) return db_fail(db_err_no_current);
    df_record rec;
    if (!df_load(db, a, rec)) return -1;
    if (!build_key(index, rec.values.data(), true, key)) return -1;
  } else {
    int32_t value = 0;
    int r = entry_at(index->cursor, key, &value);
    if (r == -1) return db_fail(db_err_internal);
    if (r != 1 || index->status != 1) return db_fail(db_err_no_current);
    if (key.size() > key_buffer_size()) return db_fail(db_err_key_too_long);
  }
  size_t at = 1;
  for (size_t i = 0; i < index->key_fields.size(); i++) {
    const char* v = values && values[i] ? values[i] : "";
    size_t end = at;
    while (end < key.size() && key[end]) end++;
    std::string part(reinterpret_cast<const char*>(key.data()) + (at < key.size() ? at : key.size()),
                     at < key.size() ? end - at : 0);
    if (!same_name(part.c_str(), v)) return 0;
    at = end + 1;
  }
  return 1;
}

int16_t cur_set_mark(db_handle* db, index_handle* index) {
  db_error = db_ok;
  if (!index_valid(db, index)) return -1;
  if (index->number == 0) return db_fail(db_err_not_allowed);
  if (tree_save(index->cursor) < 0) return db_fail(db_err_internal);
  return 1;
}

int16_t cur_goto_mark(db_handle* db, index_handle* index) {
  db_error = db_ok;
  if (!index_valid(db, index)) return -1;
  if (index->number == 0) return db_fail(db_err_not_allowed);
  // A marked entry that was deleted leaves the mark on the entry after it,
  // which may belong to the next index: that counts as EOI.
  return index_settle(index, tree_restore(index->cursor), -3);
}
