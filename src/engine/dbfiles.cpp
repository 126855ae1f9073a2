// Whole-database file operations: destroying, renaming and copying a
// database.  A copy re-creates the source's fields and indexes in the
// target and adds the source's live records to it one by one in the order
// of a chosen index (in storage order, each slot copied from the source's
// bytes, read in stretches), so the target's data file holds them packed,
// without free blocks, and then builds the target's indexes bottom-up.  Destroying and renaming hold the databases' lock files
// (db_lock.h) and both files' locks while they work, so a database another
// program has open is refused (code 23); the
// unclean-close marker and the rollback journal go with the files.
#include <algorithm>
#include <cstring>

#include "engine/datafile.h"
#include "engine/handles.h"
#include "engine/host_error.h"
#include "engine/tree_node.h"
#include "platform/dosfs.h"

namespace {

// The block size of an index file from its header, 512 when unreadable.
int16_t index_block_size(const std::string& path) {
  int fd = dos_open(path.c_str(), 0);
  if (fd < 0) return 512;
  uint8_t h[26];
  bool ok = dos_read(fd, h, 26) == 26;
  dos_close(fd);
  if (!ok) return 512;
  if (header_check_word(h) != get16(h + 24)) return 512;
  return static_cast<int16_t>(get16(h));
}

}  // namespace

namespace {

// Both locks of a closed database: true with the handles holding them (-1
// for a file that is not there), false with the code set.
bool hold_files(const std::string& data, const std::string& index, int16_t& data_lock,
                int16_t& index_lock) {
  int d = lock_file(data);
  if (d == -2) return false;
  int i = lock_file(index);
  if (i == -2) {
    if (d >= 0) dos_close(d);
    return false;
  }
  data_lock = static_cast<int16_t>(d);
  index_lock = static_cast<int16_t>(i);
  return true;
}

}  // namespace

int16_t db_destroy(const char* path) {
  db_error = db_ok;
  std::string data, index;
  if (!build_file_names(path, data, index)) return -1;
  if (db_path_open(data)) return db_fail(db_err_in_use);
  if (!lock_database(data, true)) return -1;
  int16_t data_lock = -1, index_lock = -1;
  if (!hold_files(data, index, data_lock, index_lock)) {
    int16_t code = db_error;
    unlock_database(data);
    return db_fail(code);
  }
  int16_t result = 1;
  if (dos_delete(data.c_str()) != 0) result = db_fail(db_err_not_found);
  if (dos_delete(index.c_str()) != 0) result = db_fail(db_err_not_found);
  dos_delete(journal_path_for(data).c_str());
  dos_delete(marker_path_for(data).c_str());
  unlock_file(data_lock);
  unlock_file(index_lock);
  unlock_database(data);
  return result;
}

int16_t db_rename(const char* old_path, const char* new_path) {
  db_error = db_ok;
  std::string old_data, old_index, new_data, new_index;
  if (!build_file_names(old_path, old_data, old_index) ||
      !build_file_names(new_path, new_data, new_index))
    return -1;
  if (db_path_open(old_data) || db_path_open(new_data)) return db_fail(db_err_in_use);
  if (old_data == new_data) return 1;
  // Both databases' locks, the old one's first: no other program may open
  // either name while the files move from one to the other.
  if (!lock_database(old_data, true)) return -1;
  if (!lock_database(new_data, true)) {
    int16_t code = db_error;
    unlock_database(old_data);
    return db_fail(code);
  }
  int16_t data_lock = -1, index_lock = -1;
  auto done = [&](int16_t result) {
    int16_t code = db_error;
    unlock_file(data_lock);
    unlock_file(index_lock);
    unlock_database(new_data);
    unlock_database(old_data);
    db_error = code;
    return result;
  };
  // Renaming never replaces another database's files.
  if (dos_access(new_data.c_str(), 0) == 0 || dos_access(new_index.c_str(), 0) == 0)
    return done(db_fail(db_err_rename));
  if (!hold_files(old_data, old_index, data_lock, index_lock)) return done(-1);
  if (dos_rename(old_data.c_str(), new_data.c_str()) != 0) return done(db_fail(db_err_rename));
  if (dos_rename(old_index.c_str(), new_index.c_str()) != 0) {
    dos_rename(new_data.c_str(), old_data.c_str());
    return done(db_fail(db_err_rename));
  }
  // A marker and a journal left by a run that did not close the database
  // go with it (the journal still undoes that run's changes: the files
  // keep their identities), and stale ones under the new name say nothing
  // of it.
  for (auto name : {marker_path_for, journal_path_for}) {
    const std::string from = name(old_data), to = name(new_data);
    dos_delete(to.c_str());
    if (dos_access(from.c_str(), 0) == 0) dos_rename(from.c_str(), to.c_str());
  }
  return done(1);
}

int16_t db_copy(const char* source, const char* target, const char* index_name,
                int16_t block_size) {
  db_error = db_ok;
  host_error_clear();
  std::string src_data, src_index, dst_data, dst_index;
  if (!build_file_names(source, src_data, src_index) ||
      !build_file_names(target, dst_data, dst_index))
    return -1;
  if (src_data == dst_data) return db_fail(db_err_copy_self);

  db_handle* src = db_open(src_data.c_str());
  if (!src) return -1;
  db_error = db_ok;  // an index file that failed to open leaves code 12 behind
  // With no index named, the records go in storage order.
  index_handle* walk = index_find(src, index_name ? index_name : db_physical_index);
  if (!walk) {
    int16_t code = db_error;
    db_close(src);
    return db_fail(code);
  }
  if (block_size == 0) block_size = index_block_size(src_index);

  db_handle* dst = db_create(dst_data.c_str(), block_size, src->field_names.data());
  if (!dst) {
    const int16_t code = db_error;
    db_close(src);
    return db_fail(code);
  }
  bool ok = true;
  int16_t code = 0;
  std::vector<char> buffer;
  std::vector<char*> fields(static_cast<size_t>(src->field_count) + 1, nullptr);
  int32_t count = 0;
  // The records go to the new data file in batches of about 256 KB, each
  // slot as rec_add would append it (the target has no free blocks and no
  // index keys yet).
  constexpr std::size_t batch_bytes = 256u << 10;
  df_batch batch;
  if (!change_begin(dst)) ok = false;
  int16_t r = -3;
  if (ok && walk->number == 0) {
    // In storage order the source is read in stretches and each record's
    // slot copied from its bytes, as the cursor walk below would copy it.
    df_scan scan;
    df_scan_start(src, scan);
    int32_t a = 0, length = 0;
    const char* bytes = nullptr;
    int s = 0;
    while ((s = df_scan_next(src, scan, &a, &bytes, &length)) == 1) {
      if (!df_batch_add_slot(dst, batch, bytes, length) ||
          (batch.bytes.size() >= batch_bytes && !df_batch_write(dst, batch))) {
        ok = false;
        break;
      }
      if (progress_callback) progress_callback(++count);
    }
    if (s < 0) ok = false;
  } else if (ok) {
    r = cur_first(src, walk);
  }
  while (ok && r == 1) {
    int16_t length = 0;
    if (rec_length(src, walk, &length) != 1) {
      ok = false;
      break;
    }
    if (buffer.size() < static_cast<size_t>(length) + 1) buffer.resize(static_cast<size_t>(length) + 1);
    if (rec_read(src, walk, fields.data(), buffer.data(), static_cast<int32_t>(buffer.size())) != 1 ||
        !df_batch_add(dst, batch, fields.data()) ||
        (batch.bytes.size() >= batch_bytes && !df_batch_write(dst, batch))) {
      ok = false;
      break;
    }
    if (progress_callback) progress_callback(++count);
    r = cur_next(src, walk);
  }
  if (r == -1) ok = false;
  if (ok && !df_batch_write(dst, batch)) ok = false;
  if (!ok && code == 0) code = db_error ? db_error : db_err_internal;
  // The target's indexes, in the order of the source's index numbers, built
  // once the records are in (bottom-up, each index's keys sorted).
  if (ok) {
    std::vector<index_handle*> indexes;
    for (index_handle* q = src->indexes; q; q = q->next)
      if (q->name != db_physical_index) indexes.push_back(q);
    std::sort(indexes.begin(), indexes.end(),
              [](const index_handle* a, const index_handle* b) { return a->number < b->number; });
    std::vector<std::vector<const char*>> names(indexes.size());
    std::vector<db_index_definition> definitions;
    for (size_t i = 0; i < indexes.size(); i++) {
      for (int16_t f : indexes[i]->key_fields) names[i].push_back(src->field_names[f]);
      names[i].push_back(nullptr);
      definitions.push_back({indexes[i]->name.c_str(), names[i].data()});
    }
    // (The progress callback goes on counting: once per record and index.)
    // Written out first, then the index file left to be made again after a
    // crash (the marker says so) while it is built whole; the close that
    // follows writes it out and covers it again.
    if (!flush_database(dst) || !journal_leave_index(dst) || !change_begin(dst)) {
      code = db_error ? db_error : db_err_internal;
    } else {
      marker_uncovered(dst);
      if (index_create_all(dst, definitions.data(), static_cast<int16_t>(definitions.size())) != 1)
        code = db_error ? db_error : db_err_internal;
      else
        marker_rebuilt(dst);
    }
  }
  if (db_close(dst) < 0 && code == 0) code = db_error;
  if (db_close(src) < 0 && code == 0) code = db_error;
  if (code) return db_fail(code);
  db_error = db_ok;
  return 1;
}
