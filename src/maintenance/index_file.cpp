// index_file.cpp: the new index file built beside the old one (see
// index_file.h for the steps and what a crash leaves).
#include "maintenance/index_file.h"

#include "engine/engine.h"
#include "maintenance/files.h"
#include "platform/dosfs.h"
#include "toolkit/settings.h"

namespace {

constexpr int16_t new_index_block_size = 512;

std::string build_path() { return data_file_path(index_build_name); }

// Step 2: the new index file for the copy, every catalogue index in it.
int16_t build_indexes(const std::string& copy, catalogue_index_step before_index) {
  db_handle* db = db_open(copy.c_str());
  if (db == nullptr) return -1;
  int16_t code = db_ok;
  if (index_new_file(db, new_index_block_size, 1) != 1) code = db_error;
  for (int i = 0; code == db_ok && i < catalogue_index_count; ++i) {
    if (before_index) before_index(i + 1);
    if (index_create(db, catalogue_indexes[i].name, catalogue_indexes[i].keys) != 1)
      code = db_error;
  }
  if (db_close(db) != 1 && code == db_ok) code = db_error;
  db_error = code;
  return code == db_ok ? 1 : -1;
}

// Step 4.
bool install(std::string& failed_file) {
  std::string fresh = index_file_of(build_path());
  std::string old = index_file_of(catalogue_path);
  if (file_exists(old) && dos_delete(old.c_str()) != 0) {
    failed_file = old;
    return false;
  }
  if (dos_rename(fresh.c_str(), old.c_str()) != 0) {
    failed_file = old;
    return false;
  }
  return true;
}

}  // namespace

int16_t index_build(catalogue_index_step before_index, std::string& failed_file) {
  std::string copy = build_path();
  index_build_discard();
  if (!file_copy_quiet(data_file_of(catalogue_path), data_file_of(copy))) {
    failed_file = data_file_of(copy);
    index_build_discard();
    return -2;
  }
  if (build_indexes(copy, before_index) != 1) {
    int16_t code = db_error;
    index_build_discard();
    db_error = code;
    return -1;
  }
  if (!file_commit(index_file_of(copy))) {
    failed_file = index_file_of(copy);
    index_build_discard();
    return -2;
  }
  if (dos_delete(data_file_of(copy).c_str()) != 0) {
    failed_file = data_file_of(copy);
    index_build_discard();
    return -2;
  }
  if (!install(failed_file)) {
    // The old file still there: nothing changed, the new one goes.  The
    // old file gone: the new one stays for the recovery to put in place.
    if (file_exists(index_file_of(catalogue_path))) dos_delete(index_file_of(copy).c_str());
    return -2;
  }
  return 1;
}

index_build_state index_build_leftover() {
  std::string copy = build_path();
  if (file_exists(data_file_of(copy))) return index_build_state::unfinished;
  if (file_exists(index_file_of(copy))) return index_build_state::complete;
  return index_build_state::none;
}

void index_build_discard() {
  std::string copy = build_path();
  dos_delete(data_file_of(copy).c_str());
  dos_delete(index_file_of(copy).c_str());
}

bool index_build_finish() {
  if (index_build_leftover() != index_build_state::complete) return true;
  std::string failed;
  return install(failed);
}
