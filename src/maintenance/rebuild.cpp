// rebuild.cpp: "Create New Index file" and "Rebuild Data file" as
// operations on the catalogue (see rebuild.h); their boxes are in
// utilities.cpp.
#include "maintenance/rebuild.h"

#include <string>

#include "engine/engine.h"
#include "maintenance/files.h"
#include "maintenance/index_file.h"
#include "maintenance/messages.h"
#include "screen/keys.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/settings.h"
#include "toolkit/status.h"

namespace {

// The new index file needs room for a copy of the data file beside the old
// index file, and for the new index file itself, which is taken to be as
// large as the old one or as the data file, whichever is larger.
int64_t index_build_needs() {
  int64_t data = file_size(data_file_of(catalogue_path));
  int64_t index = file_size(index_file_of(catalogue_path));
  if (data < 0) data = 0;
  return data + (index > data ? index : data);
}

}  // namespace

int16_t rebuild_indexes() {
  if (catalogue_check() != 0) return -1;
  // The catalogue must open here (it is not in use, its data file can be
  // read); the new index file is then built beside it, closed.
  db_handle* db = db_open(catalogue_path.c_str());
  if (db == nullptr) {
    error_window();
    return -1;
  }
  if (db_close(db) != 1) {
    beep();
    error_window();
    return -1;
  }
  if (!space_enough(index_build_needs())) return -1;
  std::string failed;
  int16_t result = index_build(making_index_line, failed);
  if (result == -1) {
    beep();
    error_window();
    return -1;
  }
  if (result == -2) {
    write_error_wait(failed);
    return -1;
  }
  return 0;
}

int16_t rebuild_data_file() {
  std::string copy = data_file_path(rebuild_name);
  if (!space_enough(database_size(catalogue_path))) return 0;
  if (db_copy(catalogue_path.c_str(), copy.c_str(), nullptr, 0) != 1) {
    error_window();
    db_destroy(copy.c_str());
    return 0;
  }
  // The copy is on the disk before the catalogue goes.
  if (!database_commit(copy)) {
    write_error_wait(data_file_of(copy));
    db_destroy(copy.c_str());
    return 0;
  }
  if (db_destroy(catalogue_path.c_str()) != 1) {
    error_window();
    return -1;
  }
  if (db_rename(copy.c_str(), catalogue_path.c_str()) != 1) {
    error_window();
    return -1;
  }
  return 1;
}
