// Creating databases and defining, dropping and rebuilding indexes.
//
// The index directory lives in the tree itself: one entry per index, key
// 0x00, the index name, NUL, then each key field name with its NUL; value
// the index number.  The Physical Index's entry has no field names and
// number 0.  A new index takes the lowest free number from 1 upward, which
// must stay below 0xFE (the free-space tags) and skips the upper-case
// letters (see index_create).
#include <cstring>
#include <new>

#include "engine/datafile.h"
#include "engine/handles.h"
#include "engine/host_error.h"
#include "engine/list.h"
#include "platform/dosfs.h"
#include "platform/dosfs_replace.h"

namespace {

constexpr int max_index_number = 253;

// Creates an empty index file holding the Physical Index's entry.
bool create_index_file(const std::string& path, int16_t block_size) {
  tree_cursor* c = tree_create(path.c_str(), tree_compare_default, block_size);
  if (!c) {
    db_error = tree_reason == tree_r_block_size ? db_err_block_size : tree_failure_code();
    return false;
  }
  std::vector<uint8_t> entry;
  build_directory_entry(db_physical_index, {}, entry);
  bool ok = tree_insert(c, entry.data(), static_cast<int>(entry.size()), 0, false) == 1;
  if (tree_close(c) < 0) ok = false;
  if (!ok) {
    db_error = tree_failure_code();
    dos_delete(path.c_str());
  }
  return ok;
}

}  // namespace

namespace {

// Opens the data file of a database about to be made, without cutting it
// (an existing one may belong to a program that has it open), creating it
// when it is not there: the handle, or -1 (code 7).
int open_or_make(const std::string& path) {
  for (int attempt = 0; attempt < 3; attempt++) {
    int fd = dos_open(path.c_str(), 2);
    if (fd >= 0 || dos_error() != 2) return fd >= 0 ? fd : (db_error = db_err_data_io, -1);
    fd = dos_create_new(path.c_str(), 0);
    if (fd >= 0 || dos_error() != 80) return fd >= 0 ? fd : (db_error = db_err_data_io, -1);
    // Made by someone else in between: open that one.
  }
  db_error = db_err_data_io;
  return -1;
}

}  // namespace

namespace {
// The creation proper, with the database's lock held.
db_handle* create_locked(const std::string& data, const std::string& index, int16_t block_size,
                         const char* const* field_names);
}  // namespace

db_handle* db_create(const char* path, int16_t block_size, const char* const* field_names) {
  db_error = db_ok;
  host_error_clear();
  std::string data, index;
  if (!db_prepare(path, data, index)) return nullptr;
  // The database's lock, then both file locks before anything is cut: a
  // database that another program has open, or is replacing, is refused,
  // not created over.
  if (!lock_database(data, true)) return nullptr;
  db_handle* made = create_locked(data, index, block_size, field_names);
  if (made) made->holds_lock = true;
  else {
    int16_t code = db_error;
    unlock_database(data);
    db_error = code;
  }
  return made;
}

namespace {

db_handle* create_locked(const std::string& data, const std::string& index, int16_t block_size,
                         const char* const* field_names) {
  int fd = open_or_make(data);
  if (fd < 0) return nullptr;
  if (!lock_handle(fd)) {
    dos_close(fd);
    return nullptr;
  }
  int index_lock = lock_file(index);
  if (index_lock == -2) {
    dos_close(fd);
    return nullptr;
  }
  // A marker or a journal left by the database this one replaces says
  // nothing of it (and the journal must never be rolled back over it).
  dos_delete(journal_path_for(data).c_str());
  dos_delete(marker_path_for(data).c_str());
  // A creation that fails half-way takes both files away again: an index
  // file left alone (its header written before the disk filled) would be
  // a database without a data file.
  auto fail = [&](int16_t code) -> db_handle* {
    dos_close(fd);
    dos_delete(data.c_str());
    dos_delete(index.c_str());
    if (index_lock >= 0) dos_close(index_lock);
    db_error = code;
    return nullptr;
  };
  if (dos_set_size(fd, 0) != 0) {
    dos_close(fd);
    if (index_lock >= 0) dos_close(index_lock);
    return db_fail(db_err_data_io), nullptr;
  }
  if (!df_create(fd, field_names)) return fail(db_err_data_io);
  if (!create_index_file(index, block_size)) return fail(db_error);
  if (index_lock < 0) {
    index_lock = lock_file(index);
    if (index_lock == -2) {
      index_lock = -1;
      return fail(db_error);
    }
  }
  db_handle* db = open_locked(data, fd, index_lock);
  // Nothing of the new files is on the device until they are forced.
  if (db) db->journal.files_unforced = true;
  return db;
}

}  // namespace

bool index_definition_prepare(db_handle* db, const char* name, const char* const* field_names,
                              index_definition_check& check) {
  // An empty name could never be asked for again by name.
  if (!name || !*name) {
    db_fail(db_err_unknown_index);
    return false;
  }
  for (index_handle* q = db->indexes; q; q = q->next)
    if (same_name(q->name.c_str(), name)) {
    db_fail(db_err_dup_index);
    return false;
  }
  std::vector<std::string> fields;
  check.fields.clear();
  for (int i = 0; field_names && field_names[i]; i++) {
    int16_t f = -1;
    for (int16_t j = 0; j < db->field_count && f < 0; j++)
      if (same_name(db->field_names[j], field_names[i])) f = j;
    if (f < 0) {
    db_fail(db_err_not_field);
    return false;
  }
    fields.emplace_back(field_names[i]);
    check.fields.push_back(f);
  }
  if (!build_directory_entry(name, fields, check.entry)) return false;
  // The lowest free number.  Numbers 'A' to 'Z' are never given: keys
  // compare with those letters folded to 'a' to 'z', so such an index would
  // share its range of the tree with another one.
  check.number = 0;
  for (int16_t n = 1; n <= max_index_number && check.number == 0; n++) {
    if (n >= 'A' && n <= 'Z') continue;
    bool used = false;
    for (index_handle* q = db->indexes; q && !used; q = q->next) used = q->number == n;
    if (!used) check.number = n;
  }
  if (check.number == 0) {
    db_fail(db_err_too_many);
    return false;
  }
  return true;
}

int16_t index_create(db_handle* db, const char* name, const char* const* field_names) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  if (!name || !*name) return db_fail(db_err_unknown_index);
  if (!db->dir_cursor) return db_fail(db_err_bad_index_file);
  if (!change_begin(db)) return -1;
  index_definition_check check;
  if (!index_definition_prepare(db, name, field_names, check)) return -1;
  const std::vector<int16_t>& numbers = check.fields;
  const std::vector<uint8_t>& entry = check.entry;
  const int16_t number = check.number;
  if (tree_insert(db->dir_cursor, entry.data(), static_cast<int>(entry.size()), number, false) < 0)
    return db_fail(tree_failure_code());

  index_handle* idx = new (std::nothrow) index_handle;
  if (!idx) return db_fail(db_err_no_memory);
  idx->number = number;
  idx->name = name;
  idx->db = db;
  idx->key_fields = numbers;
  idx->cursor = tree_open(db->index_path.c_str(), tree_compare_default);
  if (!idx->cursor) {
    delete idx;
    return db_fail(db_err_internal);
  }
  idx->next = db->indexes;
  db->indexes = idx;
  db->index_count++;

  // Fill it from the data file.
  bool ok = true;
  int16_t code = 0;
  int32_t count = 0;
  std::vector<uint8_t> key;
  df_record rec;
  int32_t a = df_first(db);
  for (; a > 0; a = df_next(db, a)) {
    if (progress_callback) progress_callback(++count);
    if (!df_load(db, a, rec) || !build_key(idx, rec.values.data(), true, key)) {
      ok = false;
      if (!code) code = db_error;
      if (db_error == db_err_data_io) break;
      continue;
    }
    if (tree_insert(idx->cursor, key.data(), static_cast<int>(key.size()), a, true) < 0) {
      ok = false;
      if (!code) code = tree_failure_code();
    }
  }
  if (a < 0) {  // the walk itself failed: the index is not complete
    ok = false;
    if (!code) code = db_error;
  }
  if (cur_first(db, idx) == -1) {
    ok = false;
    if (!code) code = db_error;
  }
  if (!ok) {
    // An index that does not list every record would silently leave
    // records out of its walks: a fill that failed (the index file full, a
    // record unreadable) takes the index away again.
    db_progress_fn saved_progress = progress_callback;
    std::string reason = db_host_error();
    progress_callback = nullptr;
    index_drop(db, name);
    progress_callback = saved_progress;
    host_error_restore(reason);
    return db_fail(code ? code : db_err_internal);
  }
  db_error = db_ok;
  return 1;
}

int16_t index_drop(db_handle* db, const char* name) {
  db_error = db_ok;
  host_error_clear();
  index_handle* idx = index_find(db, name);
  if (!idx) return -1;
  if (idx->number == 0) return db_fail(db_err_not_allowed);
  if (!change_begin(db)) return -1;
  // Remove every key of the index, first key first.
  int32_t count = 0;
  const uint8_t start[1] = {static_cast<uint8_t>(idx->number)};
  std::vector<uint8_t> key;
  for (;;) {
    int r = tree_find(idx->cursor, start, 1);
    if (r == -1) return db_fail(db_err_internal);
    if (r == -3) break;
    int32_t value = 0;
    if (entry_at(idx->cursor, key, &value) != 1) return db_fail(db_err_internal);
    if (key.empty() || key[0] != idx->number) break;
    if (tree_delete(idx->cursor, key.data(), static_cast<int>(key.size()), value) < 0)
      return db_fail(db_err_internal);
    if (progress_callback) progress_callback(++count);
  }
  // Remove the directory entry.
  std::vector<uint8_t> probe(1, 0);
  probe.insert(probe.end(), name, name + std::strlen(name));
  probe.push_back(0);
  int r = tree_find(db->dir_cursor, probe.data(), static_cast<int>(probe.size()));
  if (r != 2 && r != 3) return db_fail(r == -1 ? db_err_internal : db_err_unknown_index);
  int32_t value = 0;
  if (entry_at(db->dir_cursor, key, &value) != 1) return db_fail(db_err_internal);
  if (key.empty() || key[0] != 0) return db_fail(db_err_unknown_index);
  // The entry's name: the bytes after 0x00 up to the NUL.
  std::string found(reinterpret_cast<const char*>(key.data()) + 1, key.size() - 1);
  if (!same_name(found.c_str(), name)) return db_fail(db_err_unknown_index);
  if (tree_delete(db->dir_cursor, key.data(), static_cast<int>(key.size()), value) < 0)
    return db_fail(db_err_internal);

  list_unlink(&db->indexes, idx);
  db->index_count--;
  if (!free_index_handle(idx)) return db_fail(db_err_internal);
  return 1;
}

int16_t index_new_file(db_handle* db, int16_t block_size, int16_t replace) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  std::string data, index;
  if (!build_file_names(db->data_path.c_str(), data, index)) return -1;
  // The changes made so far are written out first: the index file is then
  // made anew in place, which the journal cannot undo, so until the next
  // write-out a crash leaves the database to be given a new index file
  // again (the marker says so).
  if (!flush_database(db)) return -1;
  bool closed = close_index_side(db);
  int16_t code = closed ? 0 : db_error;
  if (dos_access(index.c_str(), 0) == 0 && replace != 1) {
    // Left with its data file only, as if opened without an index file.
    open_index_side_physical_only(db);
    return db_fail(db_err_index_exists);
  }
  if (!journal_leave_index(db) || !change_begin(db)) {
    code = db_error;
    open_index_side_physical_only(db);
    return db_fail(code);
  }
  marker_uncovered(db);
  if (!create_index_file(index, block_size)) {
    code = db_error;
    open_index_side_physical_only(db);
    return db_fail(code);
  }
  // The new file is held like the old one (a file that was not there
  // before has no lock yet).
  if (db->index_lock < 0) {
    int lock = lock_file(index);
    db->index_lock = static_cast<int16_t>(lock >= 0 ? lock : -1);
  }
  open_index_side(db);
  if (db->dir_cursor == nullptr) return -1;
  // The old file's free-space list went with it: list the data file's free
  // blocks again.
  if (!df_relist_free(db) && !code) code = db_err_internal;
  if (code) return db_fail(code);
  // The index file now holds what the data file holds, whatever an
  // earlier run left behind.
  marker_rebuilt(db);
  db_error = db_ok;
  return 1;
}

namespace {

// The temporary name of an index file being rebuilt: NAME.IDX -> NAME.IX$.
std::string rebuild_path(const std::string& index) { return index.substr(0, index.size() - 1) + "$"; }

// Flushes a tree file and its blocks to the device.
bool index_side_durable(db_handle* db) {
  if (!db->dir_cursor || tree_flush(db->dir_cursor) < 0) return false;
  return pool_commit(db->dir_cursor->file->pf) > 0;
}

}  // namespace

int16_t index_rebuild_file(db_handle* db, int16_t block_size, const db_index_definition* definitions,
                           int16_t count) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  std::string data, index;
  if (!build_file_names(db->data_path.c_str(), data, index)) return -1;
  const std::string temporary = rebuild_path(index);
  // The changes made so far are written out first.  Until the new file is
  // in place and written out with the database, the journal leaves the
  // index file alone (NAME.IDX is the old file, untouched, or the whole new
  // one) and covers only the data file, where listing the free blocks may
  // merge neighbours.
  if (!flush_database(db) || !journal_leave_index(db) || !change_begin(db)) return -1;
  // The old index side is closed (and written back) first: the new file is
  // built from the data file alone.
  bool had_index = db->dir_cursor != nullptr;
  if (!close_index_side(db)) {
    const int16_t code = tree_failure_code();
    open_index_side(db);
    return db_fail(code);
  }
  auto give_up = [&](int16_t code) -> int16_t {
    std::string reason = db_host_error();
    close_index_side(db);
    dos_delete(temporary.c_str());
    if (had_index) open_index_side(db);
    else open_index_side_physical_only(db);
    // Written out again, so that the journal covers the old index file
    // once more (a failure here leaves the crash to the marker).
    int16_t failed = db_error;
    if (!flush_database(db)) marker_uncovered(db);
    db_error = failed;
    host_error_restore(reason);
    return db_fail(code ? code : db_err_internal);
  };
  if (!create_index_file(temporary, block_size)) return give_up(db_error);
  open_index_side_at(db, temporary);
  if (!db->dir_cursor) return give_up(db_err_internal);
  if (!df_relist_free(db)) return give_up(db_error);
  if (index_create_all(db, definitions, count) != 1) return give_up(db_error);
  if (!index_side_durable(db)) return give_up(tree_failure_code());
  if (!close_index_side(db)) return give_up(tree_failure_code());
  if (dos_replace(temporary.c_str(), index.c_str()) != 0) return give_up(db_err_rename);
  // The lock handle held the old file, which is gone: the new one is held
  // in its place (the data file's lock kept every other program out
  // meanwhile).
  unlock_file(db->index_lock);
  int lock = lock_file(index);
  db->index_lock = static_cast<int16_t>(lock >= 0 ? lock : -1);
  open_index_side(db);
  if (!db->dir_cursor) return -1;
  // The index file now holds what the data file holds, whatever an
  // earlier run left behind; written out with the data file, it is the
  // state a crash comes back to.
  marker_rebuilt(db);
  if (!flush_database(db)) return -1;
  db_error = db_ok;
  return 1;
}
