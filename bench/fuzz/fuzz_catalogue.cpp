// libFuzzer harness over a database: the input is a .DB/.IDX pair, opened
// with the engine and walked through every index, then changed (a record
// added, one updated, one deleted) and closed.
//
// Input: a 4-byte little-endian length L, then L bytes of NAME.DB, then
// NAME.IDX (the rest).  Each run writes the pair into a private directory
// and also checks it with korvel-db's independent checker, which gives the
// oracle: a pair the checker calls sound must open with its index side,
// every walk must end at the end of its index (never with -1) having met
// every record once, and after the changes the checker must still call the
// files sound.  For a damaged pair the engine may refuse anything with its
// error codes; a crash, a hang (a walk of more steps than the file can
// hold entries), or a sanitizer report is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "korvel-db/check.h"

namespace {

void write_file(const char* name, const uint8_t* data, size_t size) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "fuzz_catalogue: %s (engine error %d)\n", what, db_error);
  std::abort();
}

// Walks an index forward (and backward when it has an order to go back
// in): the records met, or -1 when a walk failed.
long walk(db_handle* db, index_handle* ix, long limit, bool backward) {
  std::vector<char> buffer;
  std::vector<char*> fields(static_cast<size_t>(db_field_count(db)) + 1);
  long count = 0;
  int16_t r = backward ? cur_last(db, ix) : cur_first(db, ix);
  while (r == 1) {
    if (++count > limit) fault("a walk does not end");
    int16_t length = -1;
    if (rec_length(db, ix, &length) != 1) return -1;
    if (length < 0) fault("rec_length gave a negative length");
    buffer.assign(static_cast<size_t>(length) + 1, 0);
    if (rec_read(db, ix, fields.data(), buffer.data(), static_cast<int32_t>(buffer.size())) != 1) return -1;
    r = backward ? cur_prev(db, ix) : cur_next(db, ix);
  }
  if (r == -1) return -1;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/dev/shm/korvel-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t db_size = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  if (db_size > size - 4) db_size = static_cast<uint32_t>(size - 4);
  write_file("FZ.DB", data + 4, db_size);
  write_file("FZ.IDX", data + 4 + db_size, size - 4 - db_size);
  check_result checked;
  const bool sound = check_files("FZ.DB", "FZ.IDX", checked);
  // No walk can meet more entries than the index file has room for.
  const long limit = static_cast<long>(size) + 16;

  if (db_init(5, 512) != 1) fault("db_init");
  db_handle* db = db_open("FZ");
  if (!db) {
    if (sound) fault("a sound pair does not open");
    db_shutdown();
    return 0;
  }
  if (sound && db_error != 0) fault("a sound pair opens without its index side");
  std::vector<std::string> names;
  if (const char* const* table = db_index_names(db))
    for (int i = 0; table[i]; i++) names.emplace_back(table[i]);
  for (const std::string& name : names) {
    index_handle* ix = index_find(db, name.c_str());
    if (!ix) fault("a listed index is not found");
    long forward = walk(db, ix, limit, false);
    if (sound && forward != static_cast<long>(checked.records)) fault("a walk of a sound index missed records");
    if (name != db_physical_index) {
      long backward = walk(db, ix, limit, true);
      if (sound && backward != forward) fault("walking back met other records than walking forward");
    }
  }

  // Changes: one record added, the first of an index updated, then deleted.
  int16_t f = db_field_count(db);
  std::vector<std::string> values(static_cast<size_t>(f > 0 ? f : 0));
  for (size_t i = 0; i < values.size(); i++)
    values[i] = std::string(i < size ? 1 + data[size - 1 - i] % 40 : 1, static_cast<char>('a' + i % 26));
  std::vector<const char*> table;
  for (const std::string& v : values) table.push_back(v.c_str());
  table.push_back(nullptr);
  bool changed_ok = rec_add(db, nullptr, table.data()) == 1;
  index_handle* ix = names.empty() ? nullptr : index_find(db, names[size % names.size()].c_str());
  if (ix && cur_first(db, ix) == 1) {
    changed_ok = rec_update(db, ix, table.data()) == 1 && changed_ok;
    if (cur_first(db, ix) == 1) changed_ok = rec_delete(db, ix) == 1 && changed_ok;
  }
  if (sound && !changed_ok) fault("a change of a sound pair failed");
  db_close(db);
  db_shutdown();
  if (sound) {
    check_result after;
    if (!check_files("FZ.DB", "FZ.IDX", after)) {
      for (const std::string& p : after.problems) std::fprintf(stderr, "%s\n", p.c_str());
      fault("changes made a sound pair unsound");
    }
  }
  return 0;
}
