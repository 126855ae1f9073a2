// catalogue.cpp: the catalogue's schema and its plain operations.
//
// The schema is fixed: 27 fields (catalogue/fields.h) and eleven indexes in
// a fixed order, so that every catalogue made by this program numbers its
// indexes 1 to 11 the same way.  Opening looks every index up by name; a
// catalogue without them (a missing or damaged KORVEL.IDX) does not open,
// and the database utilities can rebuild it.
//
// Reading copies each stored value into its field buffer, cut to the
// buffer; a value the record does not have leaves an empty buffer.  Adding
// hands the 27 buffers to the engine as one record.
#include "catalogue/catalogue.h"

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/leftovers.h"
#include "engine/db_lock.h"
#include "engine/engine.h"
#include "platform/dosfs.h"

db_handle* catalogue_db = nullptr;
index_handle *Idex1 = nullptr, *Idex1a = nullptr, *Idex6 = nullptr, *Idex6a = nullptr,
             *Idex7 = nullptr, *Idex7a = nullptr, *Idex4 = nullptr, *Idex8 = nullptr,
             *Idex2 = nullptr, *Idex3 = nullptr, *Idex5 = nullptr;

namespace {

const char* const keys_1[] = {"diskno", "disktray", "header", nullptr};
const char* const keys_1a[] = {"diskno", "disktray", "rec_type", nullptr};
const char* const keys_6[] = {"disk_cat", "header", nullptr};
const char* const keys_6a[] = {"disk_cat", "rec_type", nullptr};
const char* const keys_7[] = {"disk_sub", "header", nullptr};
const char* const keys_7a[] = {"disk_sub", "rec_type", nullptr};
const char* const keys_4[] = {"filename", "rec_type", nullptr};
const char* const keys_8[] = {"header", nullptr};
const char* const keys_2[] = {"disktray", "header", nullptr};
const char* const keys_3[] = {"disktitle", "header", nullptr};
const char* const keys_5[] = {"labeldate", "header", nullptr};

// The order of opening (the order the handles are looked up in).
struct lookup {
  const char* name;
  index_handle** handle;
};
const lookup open_order[] = {{"Idex5", &Idex5},   {"Idex3", &Idex3}, {"Idex2", &Idex2},
                             {"Idex8", &Idex8},   {"Idex7a", &Idex7a}, {"Idex7", &Idex7},
                             {"Idex6a", &Idex6a}, {"Idex6", &Idex6}, {"Idex1a", &Idex1a},
                             {"Idex1", &Idex1},   {"Idex4", &Idex4}};

void forget_handles() {
  catalogue_db = nullptr;
  for (const lookup& l : open_order) *l.handle = nullptr;
}

}  // namespace

const catalogue_index_def catalogue_indexes[catalogue_index_count] = {
    {"Idex1", keys_1}, {"Idex1a", keys_1a}, {"Idex6", keys_6}, {"Idex6a", keys_6a},
    {"Idex7", keys_7}, {"Idex7a", keys_7a}, {"Idex4", keys_4}, {"Idex8", keys_8},
    {"Idex2", keys_2}, {"Idex3", keys_3},   {"Idex5", keys_5}};

bool catalogue_data_file_exists(const std::string& path) {
  return dos_access((path + ".DB").c_str(), 0) == 0;
}

std::string catalogue_refusal;

int16_t catalogue_store_create(const std::string& path, catalogue_index_step before_index) {
  db_lock_scope hold(path.c_str(), db_lock_mode::write);
  if (!hold.held) return -1;
  catalogue_refusal = catalogue_leftover_refusal(path);
  if (!catalogue_refusal.empty()) return -2;
  db_handle* db = db_create(path.c_str(), 0, field_names);
  if (db == nullptr) return -1;
  int16_t result = 0;
  int16_t code = db_ok;
  for (int i = 0; i < catalogue_index_count; ++i) {
    if (before_index) before_index(i + 1);
    if (index_create(db, catalogue_indexes[i].name, catalogue_indexes[i].keys) != 1) {
      code = db_error;
      result = -1;
      break;
    }
  }
  if (db_close(db) != 1 && result == 0) {
    code = db_error;
    result = -1;
  }
  db_error = code;
  return result;
}

int16_t catalogue_store_open(const std::string& path) {
  catalogue_db = db_open(path.c_str());
  if (catalogue_db == nullptr) {
    forget_handles();
    return -1;
  }
  for (const lookup& l : open_order) {
    *l.handle = index_find(catalogue_db, l.name);
    if (*l.handle == nullptr) {
      int16_t code = db_error;
      db_close(catalogue_db);
      forget_handles();
      db_error = code;
      return -1;
    }
  }
  return 0;
}

void catalogue_store_close() {
  if (catalogue_db != nullptr) db_close(catalogue_db);
  forget_handles();
}

int16_t catalogue_store_read(index_handle* index) {
  int16_t count = db_field_count(catalogue_db);
  if (count < 0) return -1;
  // Kept from call to call: a report reads every record through here.  The
  // buffer holds the longest record a length word can give, so the record
  // is read in one call, without asking for its length first (a length
  // that is damage fails the read with the same error as it would fail
  // rec_length).
  static std::vector<char> buffer(static_cast<std::size_t>(INT16_MAX) + 1);
  static std::vector<char*> values;
  values.assign(static_cast<std::size_t>(count) + 1, nullptr);
  int16_t status = rec_read(catalogue_db, index, values.data(), buffer.data(),
                            static_cast<int32_t>(buffer.size()));
  if (status != 1) return status;
  // The values lie one after the other in the buffer, each ended by a NUL,
  // so each one's length is the distance to the next (the last one's is
  // counted).
  for (int i = 0; i < field_count; ++i) {
    const char* value = i < count ? values[static_cast<std::size_t>(i)] : nullptr;
    const char* next = i + 1 < count ? values[static_cast<std::size_t>(i) + 1] : nullptr;
    if (value && next) field_set_length(field_buffer(i), value, static_cast<std::size_t>(next - value - 1));
    else field_set(field_buffer(i), value);
  }
  return 1;
}

int16_t catalogue_store_add() { return rec_add(catalogue_db, nullptr, field_table()) == 1 ? 1 : -1; }

int32_t catalogue_store_count(catalogue_count_step step) {
  int32_t count = 0;
  int16_t status = cur_first(catalogue_db, Idex1);
  while (status == 1) {
    ++count;
    if (step) step();
    status = cur_next(catalogue_db, Idex1);
  }
  if (status == -1) return -1;
  return count;
}
