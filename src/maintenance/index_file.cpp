// index_file.cpp: the new index file built beside the old one (see
// index_file.h for the steps and what a crash leaves).
#include "maintenance/index_file.h"

#include "engine/engine.h"
#include "maintenance/files.h"
#include "maintenance/messages.h"
#include "platform/dosfs.h"
#include "toolkit/settings.h"

namespace {

constexpr int16_t new_index_block_size = 512;

std::string build_path() { return data_file_path(index_build_name); }

// The new index file for the copy (step 2 of index_file.h), every
// catalogue index in it.
int16_t build_indexes(const std::string& copy, catalogue_index_step before_index) {
  db_handle* db = db_open(copy.c_str());
  if (db == nullptr) return -1;
  int16_t code = db_ok;
  if (index_new_file(db, new_index_block_size, 1) != 1) code = db_error;
  // Every index at once, each built bottom-up from its sorted keys.
  std::vector<db_index_definition> definitions;
  for (int i = 0; i < catalogue_index_count; ++i)
    definitions.push_back({catalogue_indexes[i].name, catalogue_indexes[i].keys});
  if (code == db_ok &&
      index_create_all(db, definitions.data(), static_cast<int16_t>(definitions.size()), before_index) != 1)
    code = db_error;
  if (db_close(db) != 1 && code == db_ok) code = db_error;
  db_error = code;
  return code == db_ok ? 1 : -1;
}

// Steps 4 and 5 of index_file.h, with the catalogue open.
bool install(db_handle* catalogue) {
  std::string fresh = index_file_of(build_path()), old = index_file_of(catalogue_path);
  if (dos_replace(fresh.c_str(), old.c_str()) != 0) {
    write_error_wait(old);
    return false;
  }
  // The catalogue is held open, so no other program has taken the marker
  // over; the engine keeps it only for a catalogue whose indexes were
  // suspect, which they no longer are.
  if (db_was_left_open(catalogue) == 2) dos_delete(marker_file_of(catalogue_path).c_str());
  return true;
}

}  // namespace

int16_t index_build(db_handle* catalogue, catalogue_index_step before_index) {
  std::string copy = build_path();
  index_build_discard();
  if (!copy_file_over(data_file_of(catalogue_path), data_file_of(copy))) {
    index_build_discard();
    return -2;
  }
  if (build_indexes(copy, before_index) != 1) {
    int16_t code = db_error;
    index_build_discard();
    db_error = code;
    return -1;
  }
  if (dos_delete(data_file_of(copy).c_str()) != 0) {
    write_error_wait(data_file_of(copy));
    index_build_discard();
    return -2;
  }
  if (!install(catalogue)) {
    index_build_discard();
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
  int16_t code = db_error;
  db_destroy(build_path().c_str());
  db_error = code;
}

bool index_build_finish() {
  if (index_build_leftover() != index_build_state::complete) return true;
  db_handle* catalogue = db_open(catalogue_path.c_str());
  if (catalogue == nullptr) return false;
  bool done = install(catalogue);
  return db_close(catalogue) == 1 && done;
}
