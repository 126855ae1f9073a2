// One run of the catalogue fuzz harness (fuzz_catalogue.cpp), shared with
// the test that replays the inputs it once failed on
// (tests/dbtool/fuzz_replay_test.cpp).
//
// Input: a 4-byte little-endian length L, then L bytes of NAME.DB, then
// NAME.IDX (the rest).  The pair is written into the current directory
// (which must be the engine's C:, the directory the process started in),
// checked with korvel-db's independent checker, opened with the engine,
// walked through every index forward and back, changed (a record added,
// the first record of an index updated, then deleted) and closed.
//
// The checker is the oracle: a pair it calls sound must open with its
// index side, every walk must end at the end of its index (never -1)
// having met every record once, the changes must succeed (for a schema
// small enough that they fit), and the checker must still call the files
// sound afterwards.  A damaged pair may be refused anywhere with the
// engine's error codes; a crash, a hang (a walk of more steps than the
// input could hold entries) or a sanitizer report is a fault.
// catalogue_run returns "" or what went wrong.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "korvel-db/check.h"

namespace catalogue_fuzz {

inline void write_file(const char* name, const uint8_t* data, size_t size) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Thrown by a walk that does not end.
struct catalogue_fault {
  std::string what;
};

// Walks an index forward (and backward when it has an order to go back
// in): the records met, or -1 when a walk failed.
inline long walk(db_handle* db, index_handle* ix, long limit, bool backward) {
  std::vector<char> buffer;
  std::vector<char*> fields(static_cast<size_t>(db_field_count(db)) + 1);
  long count = 0;
  int16_t r = backward ? cur_last(db, ix) : cur_first(db, ix);
  while (r == 1) {
    if (++count > limit) throw catalogue_fault{"a walk does not end"};
    int16_t length = -1;
    if (rec_length(db, ix, &length) != 1) return -1;
    if (length < 0) throw catalogue_fault{"rec_length gave a negative length"};
    buffer.assign(static_cast<size_t>(length) + 1, 0);
    if (rec_read(db, ix, fields.data(), buffer.data(), static_cast<int32_t>(buffer.size())) != 1) return -1;
    r = backward ? cur_prev(db, ix) : cur_next(db, ix);
  }
  if (r == -1) return -1;
  return count;
}

}  // namespace catalogue_fuzz

inline std::string catalogue_run(const uint8_t* data, size_t size) {
  if (size < 4) return "";
  uint32_t db_size = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  if (db_size > size - 4) db_size = static_cast<uint32_t>(size - 4);
  catalogue_fuzz::write_file("FZ.DB", data + 4, db_size);
  catalogue_fuzz::write_file("FZ.IDX", data + 4 + db_size, size - 4 - db_size);
  check_result checked;
  const bool sound = check_files("FZ.DB", "FZ.IDX", checked);
  // No walk can meet more entries than the index file has room for.
  const long limit = static_cast<long>(size) + 16;

  auto fail = [](const std::string& what) {
    std::string m = what + " (engine error " + std::to_string(db_error) + ")";
    db_shutdown();
    return m;
  };
  if (db_init(5, 512) != 1) return fail("db_init");
  db_handle* db = db_open("FZ");
  if (!db) {
    if (sound) return fail("a sound pair does not open");
    db_shutdown();
    return "";
  }
  if (sound && db_error != 0) return fail("a sound pair opens without its index side");
  std::vector<std::string> names;
  if (const char* const* table = db_index_names(db))
    for (int i = 0; table[i]; i++) names.emplace_back(table[i]);
  try {
    for (const std::string& name : names) {
      index_handle* ix = index_find(db, name.c_str());
      if (!ix) return fail("a listed index is not found");
      long forward = catalogue_fuzz::walk(db, ix, limit, false);
      if (sound && forward != static_cast<long>(checked.records))
        return fail("a walk of a sound index missed records");
      if (name != db_physical_index) {
        long backward = catalogue_fuzz::walk(db, ix, limit, true);
        if (sound && backward != forward) return fail("walking back met other records than walking forward");
      }
    }
  } catch (const catalogue_fuzz::catalogue_fault& f) {
    return fail(f.what);
  }

  // Changes: one record added, the first of an index updated, then deleted.
  int16_t f = db_field_count(db);
  std::vector<std::string> values(static_cast<size_t>(f > 0 ? f : 0));
  for (size_t i = 0; i < values.size(); i++)
    values[i] = std::string(i < size ? 1 + data[size - 1 - i] % 8 : 1, static_cast<char>('a' + i % 26));
  std::vector<const char*> table;
  for (const std::string& v : values) table.push_back(v.c_str());
  table.push_back(nullptr);
  bool changed_ok = rec_add(db, nullptr, table.data()) == 1;
  index_handle* ix = names.empty() ? nullptr : index_find(db, names[size % names.size()].c_str());
  if (ix && cur_first(db, ix) == 1) {
    changed_ok = rec_update(db, ix, table.data()) == 1 && changed_ok;
    if (cur_first(db, ix) == 1) changed_ok = rec_delete(db, ix) == 1 && changed_ok;
  }
  // Up to 40 fields of up to 8 bytes always fit a record and a key.
  if (sound && f <= 40 && !changed_ok) return fail("a change of a sound pair failed");
  db_close(db);
  db_shutdown();
  if (sound) {
    check_result after;
    if (!check_files("FZ.DB", "FZ.IDX", after)) {
      std::string m = "changes made a sound pair unsound:";
      for (const std::string& p : after.problems) m += "\n" + p;
      return m;
    }
  }
  return "";
}
