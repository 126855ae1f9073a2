// open_state.cpp: the catalogue's open state (see open_state.h).
#include "maintenance/open_state.h"

#include "engine/engine.h"
#include "toolkit/settings.h"

bool catalogue_in_use() {
  db_handle* db = db_open_reading(catalogue_path.c_str());
  if (db == nullptr) return db_error == db_err_locked;
  db_close(db);
  return false;
}

bool catalogue_left_open() {
  db_handle* db = db_open_reading(catalogue_path.c_str());
  if (db == nullptr) return false;
  bool left = db_was_left_open(db) == 2;
  db_close(db);
  return left;
}
