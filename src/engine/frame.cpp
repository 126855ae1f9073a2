// The engine frame: initialisation and shutdown, the list of open
// databases, handle validation, opening and closing a database (its data
// file header and its index side: the index file's cursors and the index
// directory read into index handles), index lookup by name, and the
// tables of field and index names.
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/datafile.h"
#include "engine/handles.h"
#include "engine/host_error.h"
#include "engine/list.h"
#include "platform/dosfs.h"

// Runs the life of an open database, from names and locks through header, marker and index side to
// the closing write-out. Open handles hang on one global list, and public calls look a handle up
// there before using it. Opening prepares the engine and names, takes the locks, then links the
// handle and reads the index directory into index handles. When the index file cannot be used, the
// database still opens with the Physical Index alone. Closing writes out first, then releases
// cursors, files and locks, and keeps the first error code.
db_handle* open_databases = nullptr;
db_progress_fn progress_callback = nullptr;

namespace {

// Only the size of this buffer is used: it is the upper limit for keys, which are built in the
// caller's own vector.
std::vector<uint8_t> key_buffer;
bool key_buffer_made = false;
// One table serves all databases, so the next db_index_names call overwrites it. Its pointers lead
// into the index handles' names and die with those handles.
std::vector<const char*> index_name_table;

// A block size of 0 means the engine is not running, so an explicit shutdown before exit makes
// this do nothing.
void at_exit_shutdown() {
  if (tree_engine_block_size() != 0) db_shutdown();
}

// Links a handle with number 0, no cursor and every field as a key field, in file order. Callers
// use it when the list holds no other index.
index_handle* physical_alone(db_handle* db) {
  index_handle* idx = new (std::nothrow) index_handle;
  if (!idx) {
    db_error = db_err_no_memory;
    return nullptr;
  }
  idx->number = 0;
  idx->name = db_physical_index;
  idx->db = db;
  for (int16_t i = 0; i < db->field_count; i++) idx->key_fields.push_back(i);
  idx->next = db->indexes;
  db->indexes = idx;
  db->index_count++;
  return idx;
}

int16_t field_number(const db_handle* db, const char* name) {
  for (int16_t i = 0; i < db->field_count; i++)
    if (same_name(db->field_names[i], name)) return i;
  return -1;
}

// Builds the index handles from the directory entries; false (code set)
// when the index side cannot be used.
bool read_directory(db_handle* db) {
  // Directory keys begin with a 0 byte, so searching for that single byte lands at the start of
  // the directory.
  const uint8_t start[1] = {0};
  int r = tree_find(db->dir_cursor, start, 1);
  if (r == -1) return db_fail(db_err_bad_index_file), false;
  std::vector<uint8_t> key;
  while (r == 2 || r == 3 || r == 1) {
    int32_t number = 0;
    if (entry_at(db->dir_cursor, key, &number) != 1) return db_fail(db_err_bad_index_file), false;
    const size_t length = key.size();
    // Record keys begin with their index's number, so the first key that does not start with 0
    // ends the directory.
    if (length == 0 || key[0] != 0) break;
    // The number becomes the first byte of every key of the index, so it has to fit in one byte.
    if (number < 0 || number > 253) return db_fail(db_err_bad_index_file), false;
    // 0x00, name NUL, field names each with NUL.
    std::vector<std::string> parts;
    // The six bytes 0, N, A, 0, C, 0 give the parts "NA" and "C": the scan starts at 1, stops at
    // 3, restarts at 4, stops at 5 and ends at 6.
    size_t at = 1;
    while (at < length) {
      size_t end = at;
      while (end < length && key[end]) end++;
      parts.emplace_back(reinterpret_cast<const char*>(key.data() + at), end - at);
      at = end + 1;
    }
    if (parts.empty()) return db_fail(db_err_bad_index_file), false;
    index_handle* idx = new (std::nothrow) index_handle;
    if (!idx) return db_fail(db_err_no_memory), false;
    idx->number = static_cast<int16_t>(number);
    idx->name = parts[0];
    idx->db = db;
    // Linked before its fields and cursor are filled in, so that a failure below leaves it where
    // close_index_side will free it. Adding at the front puts the list in reverse directory order.
    idx->next = db->indexes;
    db->indexes = idx;
    db->index_count++;
    // The Physical Index takes its fields from the database itself; any names in its entry are
    // ignored and its cursor stays null.
    if (number == 0) {
      for (int16_t i = 0; i < db->field_count; i++) idx->key_fields.push_back(i);
    } else {
      for (size_t i = 1; i < parts.size(); i++) {
        int16_t f = field_number(db, parts[i].c_str());
        if (f < 0) return db_fail(db_err_bad_index_file), false;
        idx->key_fields.push_back(f);
      }
      // Each stored index has a cursor of its own, so moving in one does not disturb the position
      // in another.
      idx->cursor = tree_open(db->index_path.c_str(), tree_compare_default);
      if (!idx->cursor) return db_fail(db_err_internal), false;
    }
    r = tree_next(db->dir_cursor);
    if (r == -1) return db_fail(db_err_bad_index_file), false;
  }
  return true;
}

}  // namespace

bool same_name(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (;; a++, b++) {
    // ASCII letters only: bytes above 127 are compared as they are.
    int x = *a >= 'A' && *a <= 'Z' ? *a + 32 : static_cast<unsigned char>(*a);
    int y = *b >= 'A' && *b <= 'Z' ? *b + 32 : static_cast<unsigned char>(*b);
    if (x != y) return false;
    // The two bytes are already known to match, so one test for the end covers both strings.
    if (!*a) return true;
  }
}

bool db_valid(db_handle* db) {
  if (list_has(open_databases, db)) return true;
  db_error = db_err_bad_db;
  return false;
}

// The database is checked first because its index list is read next.
bool index_valid(db_handle* db, index_handle* idx) {
  if (!db_valid(db)) return false;
  if (list_has(db->indexes, idx)) return true;
  db_error = db_err_bad_index;
  return false;
}

bool db_path_open(const std::string& data_path) {
  for (db_handle* q = open_databases; q; q = q->next)
    if (q->data_path == data_path) return true;
  return false;
}

int entry_at(tree_cursor* c, std::vector<uint8_t>& key, int32_t* value) {
  int length = 0;
  int r = tree_key_length(c, &length);
  if (r != 1) return r;
  key.assign(static_cast<size_t>(length) + 1, 0);
  // The buffer has one byte more than the key, as the length passed here counts it; the resize
  // below drops it again.
  if (tree_key(c, key.data(), length + 1) != 1 || tree_value(c, value) != 1) return -1;
  key.resize(static_cast<size_t>(length));
  return 1;
}

bool engine_ready() {
  if (tree_engine_block_size() != 0) return true;
  return db_init(5, 512) == 1;
}

// The engine must be running: with a block size of 0 an empty buffer would be marked as made, and
// every key would then be too long.
bool key_buffer_ready() {
  if (key_buffer_made) return true;
  key_buffer.assign(static_cast<size_t>(tree_engine_block_size()), 0);
  key_buffer_made = true;
  return true;
}

size_t key_buffer_size() { return key_buffer.size(); }

bool build_key(const index_handle* idx, const char* const* values, bool by_field,
               std::vector<uint8_t>& key) {
  key.clear();
  key.push_back(static_cast<uint8_t>(idx->number));
  for (size_t i = 0; i < idx->key_fields.size(); i++) {
    // With key fields 2 and 0, by_field reads values[2] then values[0]; otherwise values[0] then
    // values[1].
    const char* v = values ? values[by_field ? idx->key_fields[i] : i] : nullptr;
    // Stopping here leaves a shorter key, which is a prefix of the full keys with the same leading
    // values.
    if (!v) break;
    size_t n = std::strlen(v);
    // The 1 is for the closing NUL, and an exact fit is allowed: with a limit of 512 and 500 bytes
    // used, a value of 11 characters fits and one of 12 does not.
    if (key.size() + n + 1 > key_buffer_size()) {
      db_error = db_err_key_too_long;
      return false;
    }
    key.insert(key.end(), v, v + n);
    key.push_back(0);
  }
  return true;
}

bool build_directory_entry(const char* name, const std::vector<std::string>& fields,
                           std::vector<uint8_t>& key) {
  key.assign(1, 0);
  auto add = [&](const std::string& s) {
    key.insert(key.end(), s.begin(), s.end());
    key.push_back(0);
  };
  add(name);
  for (const std::string& f : fields) add(f);
  if (key.size() > key_buffer_size()) {
    db_error = db_err_key_too_long;
    return false;
  }
  return true;
}

// The handle is freed even when its cursor fails to close. It is not unlinked here, so the caller
// takes it off the list first.
bool free_index_handle(index_handle* idx) {
  bool ok = true;
  if (idx->cursor && tree_close(idx->cursor) < 0) ok = false;
  delete idx;
  return ok;
}

bool close_index_side(db_handle* db) {
  bool ok = true;
  db->index_path.clear();
  if (db->dir_cursor && tree_close(db->dir_cursor) < 0) ok = false;
  if (db->free_cursor && tree_close(db->free_cursor) < 0) ok = false;
  db->dir_cursor = db->free_cursor = nullptr;
  while (db->indexes) {
    index_handle* idx = db->indexes;
    db->indexes = idx->next;
    if (!free_index_handle(idx)) ok = false;
  }
  db->index_count = 0;
  if (!ok) db_error = tree_failure_code();
  return ok;
}

void open_index_side(db_handle* db) {
  std::string data, index;
  if (!build_file_names(db->data_path.c_str(), data, index)) {
    physical_alone(db);
    db_error = db_err_bad_index_file;
    return;
  }
  open_index_side_at(db, index);
  // The database's own index file: its old blocks go to the journal
  // before they are overwritten.
  journal_watch(db);
}

void open_index_side_at(db_handle* db, const std::string& index) {
  db->index_path = index;
  db->dir_cursor = tree_open(index.c_str(), tree_compare_default);
  // The second cursor is on the same file but orders keys by plain bytes, which the free-space
  // keys need.
  db->free_cursor = db->dir_cursor ? tree_open(index.c_str(), tree_compare_bytes) : nullptr;
  bool ok = db->dir_cursor && db->free_cursor;
  if (!ok) db_error = db_err_bad_index_file;
  if (ok) ok = read_directory(db);
  if (ok) return;
  // Closing the half-opened side can overwrite the code, so it is kept across the call. Out of
  // memory survives to the caller; other failures become code 12.
  int16_t code = db_error;
  close_index_side(db);
  db_error = code;
  physical_alone(db);
  if (db_error != db_err_no_memory) db_error = db_err_bad_index_file;
}

void open_index_side_physical_only(db_handle* db) { physical_alone(db); }

int16_t db_init(int16_t buffers, int16_t block_size) {
  if (tree_engine_block_size() != 0) return db_fail(db_err_already_init);
  static bool registered = false;
  // The engine can be started again after a shutdown, but the exit handler must be registered only
  // once.
  if (!registered) {
    // Touch the file services first, so that their state outlives the
    // exit-time shutdown registered next.
    dos_get_drive();
    std::atexit(at_exit_shutdown);
    registered = true;
  }
  if (tree_init(buffers, block_size) < 0) return db_fail(db_err_internal);
  db_error = db_ok;
  return 1;
}

int16_t db_shutdown() {
  db_error = db_ok;
  host_error_clear();
  // db_close resets db_error each time, so the first failure is remembered here while the
  // remaining databases are still closed.
  int16_t first = 0;
  while (open_databases) {
    if (db_close(open_databases) < 0 && first == 0) first = db_error ? db_error : db_err_internal;
    // db_close always unlinks the handle it was given.
  }
  if (tree_engine_block_size() != 0 && tree_shutdown() < 0 && first == 0) first = db_err_internal;
  // The next initialisation may choose another block size, so the buffer has to be made anew.
  key_buffer.clear();
  key_buffer_made = false;
  if (first) return db_fail(first);
  return 1;
}

bool db_prepare(const char* path, std::string& data, std::string& index) {
  if (!engine_ready() || !build_file_names(path, data, index)) return false;
  if (db_path_open(data)) {
    db_error = db_err_in_use;
    return false;
  }
  return key_buffer_ready();
}

db_handle* open_locked(const std::string& data, int data_file, int index_lock,
                       const std::string* read_only_reason) {
  db_handle* db = new (std::nothrow) db_handle;
  if (!db) {
    dos_close(data_file);
    if (index_lock >= 0) dos_close(index_lock);
    db_error = db_err_no_memory;
    return nullptr;
  }
  db->data_path = data;
  db->data_file = static_cast<int16_t>(data_file);
  db->index_lock = static_cast<int16_t>(index_lock);
  db->read_only = read_only_reason != nullptr;
  if (read_only_reason) db->read_only_reason = *read_only_reason;
  if (!df_read_header(db)) {
    dos_close(db->data_file);
    unlock_file(db->index_lock);
    delete db;
    return nullptr;
  }
  if (!marker_open(db)) {
    dos_close(db->data_file);
    unlock_file(db->index_lock);
    delete db;
    return nullptr;
  }
  db->next = open_databases;
  open_databases = db;
  open_index_side(db);
  return db;
}

namespace {

// Whether both files of an existing database may be written; when one of
// them may not, false with the host's reason ("Permission denied",
// "Read-only file system").  Missing files count as writable (the open
// proper finds them missing).
bool writable(const std::string& data, const std::string& index, std::string& reason) {
  for (const std::string* file : {&data, &index}) {
    if (dos_access(file->c_str(), 0) != 0) continue;
    host_error_arm();
    if (dos_access(file->c_str(), 2) == 0) continue;
    host_error_note();
    reason = db_host_error();
    host_error_clear();
    if (reason.empty()) reason = "Permission denied";
    return false;
  }
  return true;
}

// The read-only open: the lock file and both files' locks shared.
db_handle* open_read_only(const std::string& data, const std::string& index,
                          const std::string& reason) {
  if (!lock_database(data, false)) return nullptr;
  auto refuse = [&](int16_t code) -> db_handle* {
    unlock_database(data);
    if (code) db_error = code;
    return nullptr;
  };
  host_error_arm();
  int data_file = dos_open(data.c_str(), 0);
  if (data_file < 0) {
    // Neither written nor read: the host says why.
    host_error_note();
    return refuse(db_err_no_access);
  }
  if (!lock_handle_shared(data_file)) {
    dos_close(data_file);
    return refuse(0);
  }
  int index_lock = lock_file_shared(index);
  if (index_lock == -2) {
    dos_close(data_file);
    return refuse(0);
  }
  db_handle* db = open_locked(data, data_file, index_lock, &reason);
  if (!db) return refuse(0);
  db->holds_lock = true;
  return db;
}

}  // namespace

int16_t db_read_only(db_handle* db) {
  db_error = db_ok;
  if (!db_valid(db)) return -1;
  return db->read_only ? 1 : 0;
}

db_handle* db_open(const char* path) {
  db_error = db_ok;
  host_error_clear();
  std::string data, index;
  if (!db_prepare(path, data, index)) return nullptr;
  // The database's lock file first, then the data file's lock, then the
  // index file's: another program that has the database open, or is in
  // the middle of replacing it, is refused here, before anything is read.
  // Files that may be read but not written are opened read-only, with the
  // lock taken for reading.
  std::string reason;
  if (!writable(data, index, reason)) return open_read_only(data, index, reason);
  if (!lock_database(data, true)) return nullptr;
  auto refuse = [&](int16_t code) -> db_handle* {
    unlock_database(data);
    if (code) db_error = code;
    return nullptr;
  };
  int data_file = dos_open(data.c_str(), 2);
  if (data_file < 0) return refuse(db_err_not_found);
  if (!lock_handle(data_file)) {
    dos_close(data_file);
    return refuse(0);
  }
  int index_lock = lock_file(index);
  if (index_lock == -2) {
    dos_close(data_file);
    return refuse(0);
  }
  db_handle* db = open_locked(data, data_file, index_lock);
  if (!db) return refuse(0);
  db->holds_lock = true;
  return db;
}

db_handle* db_open_reading(const char* path) {
  db_error = db_ok;
  host_error_clear();
  std::string data, index;
  if (!db_prepare(path, data, index)) return nullptr;
  // A journal or a marker says a run may have left changes to roll back,
  // which only a writer's open does.
  // (A database that is not there is refused as db_open refuses it.)
  if (dos_access(data.c_str(), 0) != 0 || dos_access(journal_path_for(data).c_str(), 0) == 0 ||
      dos_access(marker_path_for(data).c_str(), 0) == 0)
    return db_open(path);
  return open_read_only(data, index, "the database was opened for reading only");
}

int16_t db_close(db_handle* db) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  bool ok = flush_database(db);
  const bool written = ok;
  int16_t code = db_error;
  if (!close_index_side(db)) {
    ok = false;
    if (code == 0) code = tree_failure_code();
  }
  if (db->data_file >= 0 && dos_close(db->data_file) != 0) {
    if (code == 0) code = db_err_data_io;
    ok = false;
  }
  unlock_file(db->index_lock);
  journal_close(db, written);
  marker_close(db, written);
  if (db->holds_lock) unlock_database(db->data_path);
  list_unlink(&open_databases, db);
  delete db;
  db_error = code;
  return ok ? 1 : -1;
}

index_handle* index_find(db_handle* db, const char* name) {
  db_error = db_ok;
  if (!db_valid(db)) return nullptr;
  for (index_handle* q = db->indexes; q; q = q->next)
    if (same_name(q->name.c_str(), name)) return q;
  // Without a directory the name may belong to an index that could not be read, so the code blames
  // the index file and not the name.
  db_error = db->dir_cursor ? db_err_unknown_index : db_err_bad_index_file;
  return nullptr;
}

int16_t db_field_count(db_handle* db) {
  db_error = db_ok;
  if (!db_valid(db)) return -1;
  return db->field_count;
}

const char* const* db_field_names(db_handle* db) {
  db_error = db_ok;
  if (!db_valid(db)) return nullptr;
  // The table belongs to the handle and ends with a null entry; it is valid until the database is
  // closed.
  return db->field_names.data();
}

const char* const* db_index_names(db_handle* db) {
  db_error = db_ok;
  if (!db_valid(db)) return nullptr;
  index_name_table.clear();
  for (index_handle* q = db->indexes; q; q = q->next) index_name_table.push_back(q->name.c_str());
  index_name_table.push_back(nullptr);
  return index_name_table.data();
}

void set_progress(db_progress_fn callback) { progress_callback = callback; }
