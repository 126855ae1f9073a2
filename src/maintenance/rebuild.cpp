// rebuild.cpp: "Create New Index file" and "Rebuild Data file" as
// operations on the catalogue (see rebuild.h); their boxes are in
// utilities.cpp.
#include "maintenance/rebuild.h"

#include <string>

#include "engine/engine.h"
#include "maintenance/files.h"
#include "maintenance/image_steps.h"
#include "maintenance/index_file.h"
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
  // Held open (and so locked) while the new index file is built beside it.
  db_handle* db = db_open(catalogue_path.c_str());
  if (db == nullptr) {
    error_window();
    return -1;
  }
  int16_t result = space_enough(index_build_needs()) ? index_build(db, making_index_line) : -2;
  int16_t code = db_error;
  if (result == 1) images_after_rebuild(db);
  if (db_close(db) != 1 && result == 1) {
    code = db_error;
    result = -1;
  }
  if (result == -1) {
    beep();
    error_window_code(code);
  }
  return result == 1 ? 0 : -1;
}

int16_t rebuild_data_file() {
  std::string copy = data_file_path(rebuild_name);
  if (!space_enough(database_size(catalogue_path))) return 0;
  if (db_copy(catalogue_path.c_str(), copy.c_str(), nullptr, 0) != 1) {
    error_window();
    db_destroy(copy.c_str());
    return 0;
  }
  // The copy was written to the device as it was closed, before the
  // catalogue goes.
  if (db_destroy(catalogue_path.c_str()) != 1) {
    error_window();
    return -1;
  }
  if (db_rename(copy.c_str(), catalogue_path.c_str()) != 1) {
    error_window();
    return -1;
  }
  // The copy's indexes are the new index file; the image catalogue is put
  // in step with it, as after a new index file.
  if (db_handle* db = db_open(catalogue_path.c_str())) {
    images_after_rebuild(db);
    db_close(db);
  }
  return 1;
}
