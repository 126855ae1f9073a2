// Defining several indexes at once on an index file that holds no index
// keys yet (a new index file, the index file of a copy), built bottom-up:
// each index's keys read from the data file, sorted in memory, and the
// whole tree written once through tree_build_* (tree.h), instead of an
// insert from the root for every key.
//
// The tree's entries keep their order: the directory (keys 0x00 ...) and
// the free-space list (0xFE/0xFF ...) already in the file are read in
// tree order and merged with the new directory entries and the new keys
// (index numbers 1 and up), so the file holds exactly the entries that
// index_create, called once per index, would give it; only the shape of
// the tree differs (nodes filled in order instead of by splits).
//
// Invariants:
//   - used only where a failure throws the index file away (the file
//     beside the old one of index_rebuild_file, the new KORVEL2-style file
//     of a new index file, the copy of db_copy): a failed build leaves the
//     file without a tree, so every caller deletes or abandons it;
//   - only on an index file the rollback journal leaves alone (as
//     index_new_file and index_rebuild_file leave it, with the marker
//     saying the index file is to be made again after a crash): dropping
//     and rewriting its blocks is not something the journal could undo;
//   - a file that already holds index keys is given its indexes one by
//     one by index_create, as before;
//   - memory: the keys of as many indexes as fit in about 48 MB at a time
//     (the key bytes and 18 bytes a record each; at least one index), the
//     merge sort's buffer of half one index's entries, 256 KB of the data
//     file, plus the directory and the free-space list; the data file is
//     read once for each such group, in storage order.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/datafile.h"
#include "engine/handles.h"
#include "engine/host_error.h"
#include "engine/tree_node.h"

namespace {

// The order of the file's entries: the directory and the indexes' keys
// compare without regard to case (their cursors' comparison), the
// free-space keys byte by byte (the free-space cursor's).
int file_order(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  const bool free_a = a_length > 0 && a[0] >= 0xFE, free_b = b_length > 0 && b[0] >= 0xFE;
  if (free_a && free_b) return tree_compare_bytes(a, a_length, b, b_length);
  return compare_folded(a, a_length, b, b_length);
}

// Packed (18 bytes, not 24): a million keys of an index take 5.4 MB less,
// and more indexes fit in one read of the data file.
struct __attribute__((packed)) entry_ref {
  uint64_t prefix;  // the first 8 bytes folded to lower case, big-endian, 0 past the end
  uint32_t offset;
  uint16_t length;
  int32_t value;
};
static_assert(sizeof(entry_ref) == 18);

// The prefix of a key compares as the key does wherever the two prefixes
// differ: bytes folded as compare_folded folds them, a shorter key padded
// with zeros (the smallest byte), so only equal prefixes need the keys.
uint64_t folded_prefix(const uint8_t* key, size_t length) {
  uint64_t p = 0;
  for (size_t i = 0; i < 8; i++) {
    uint8_t c = i < length ? key[i] : 0;
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    p = p << 8 | c;
  }
  return p;
}

// Entries whose key bytes are kept in one arena.
struct entry_list {
  std::vector<uint8_t> bytes;
  std::vector<entry_ref> refs;

  void add(const uint8_t* key, size_t length, int32_t value) {
    refs.push_back({folded_prefix(key, length), static_cast<uint32_t>(bytes.size()), static_cast<uint16_t>(length), value});
    bytes.insert(bytes.end(), key, key + length);
  }
  // The entry of the key that the caller has just appended to `bytes`
  // from `offset` on.
  void add_appended(size_t offset, int32_t value) {
    const size_t length = bytes.size() - offset;
    refs.push_back({folded_prefix(bytes.data() + offset, length), static_cast<uint32_t>(offset),
                    static_cast<uint16_t>(length), value});
  }
  const uint8_t* key(const entry_ref& r) const { return bytes.data() + r.offset; }
  // Sorts entries that are not free-space keys (the directory, an index's
  // keys), which all compare without regard to case.
  void sort() {
    auto less = [this](const entry_ref& x, const entry_ref& y) {
      if (x.prefix != y.prefix) return x.prefix < y.prefix;
      // Equal prefixes of keys no longer than 8 bytes: the keys are equal
      // but for their lengths (a shorter one is padded with zeros).
      if (x.length <= 8 && y.length <= 8) {
        if (x.length != y.length) return x.length < y.length;
        return x.value < y.value;
      }
      int c = compare_folded(key(x), x.length, key(y), y.length);
      if (c) return c < 0;
      return x.value < y.value;
    };
    // Keys often come nearly in order (an index over what was catalogued
    // diskette after diskette): the merge sort takes such runs cheaply,
    // more cheaply than an in-place sort at a million keys.
    if (!std::is_sorted(refs.begin(), refs.end(), less)) std::stable_sort(refs.begin(), refs.end(), less);
  }
  void clear() {
    bytes.clear();
    refs.clear();
  }
};

// Feeds the builder the entries of `adds` (sorted) merged with those of
// `kept` from `*next` on that sort before each of them.
bool feed(tree_builder* b, const entry_list& kept, size_t* next, const entry_list& adds) {
  for (const entry_ref& r : adds.refs) {
    while (*next < kept.refs.size()) {
      const entry_ref& k = kept.refs[*next];
      int c = file_order(kept.key(k), k.length, adds.key(r), r.length);
      if (c == 0) c = k.value < r.value ? -1 : k.value > r.value ? 1 : 0;
      if (c > 0) break;
      if (tree_build_add(b, kept.key(k), k.length, k.value) != 1) return false;
      ++*next;
    }
    if (tree_build_add(b, adds.key(r), r.length, r.value) != 1) return false;
  }
  return true;
}

// Every entry of the file in tree order (through the directory cursor,
// which is left before the first entry by the build anyway).  False when
// it holds a key of an index.
bool read_file_entries(db_handle* db, entry_list& out, bool* only_directory_and_free) {
  *only_directory_and_free = true;
  tree_cursor* c = db->dir_cursor;
  std::vector<uint8_t> key(static_cast<size_t>(tree_engine_block_size()) + 1);
  for (int r = tree_first(c); r == 1; r = tree_next(c)) {
    int length = 0;
    int32_t value = 0;
    if (tree_key_length(c, &length) != 1 || tree_value(c, &value) != 1 || length < 0 ||
        static_cast<size_t>(length) > key.size() - 1)
      return false;
    if (tree_key(c, key.data(), static_cast<int>(key.size())) != 1) return false;
    if (length > 0 && key[0] != 0 && key[0] < 0xFE) *only_directory_and_free = false;
    out.add(key.data(), static_cast<size_t>(length), value);
  }
  return true;
}

}  // namespace

int16_t index_create_all(db_handle* db, const db_index_definition* definitions, int16_t count,
                         db_index_step before_index) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  if (!db->dir_cursor) return db_fail(db_err_bad_index_file);
  entry_list kept;
  bool bare = false;
  if (!read_file_entries(db, kept, &bare)) return db_fail(db_err_internal);
  // The build drops the file's blocks and writes them anew, which the
  // journal cannot undo: only for an index file it has been told to leave
  // alone (journal_leave_index), or that it cannot cover at all.
  const bool left_alone = db->journal.unusable || !db->journal.index_covered;
  if (!bare || !left_alone || count <= 0) {
    for (int16_t i = 0; i < count; i++) {
      if (before_index) before_index(i + 1);
      if (index_create(db, definitions[i].name, definitions[i].fields) != 1) return -1;
    }
    return 1;
  }
  if (!change_begin(db)) return -1;
  // The new indexes: checked and numbered as index_create does, their
  // directory entries merged into the kept entries.
  std::vector<index_handle*> made;
  auto drop_made = [&] {
    for (index_handle* idx : made) {
      for (index_handle** p = &db->indexes; *p; p = &(*p)->next)
        if (*p == idx) {
          *p = idx->next;
          break;
        }
      db->index_count--;
      free_index_handle(idx);
    }
    made.clear();
  };
  entry_list directory;
  for (int16_t i = 0; i < count; i++) {
    index_definition_check check;
    if (!index_definition_prepare(db, definitions[i].name, definitions[i].fields, check)) {
      const int16_t code = db_error;
      drop_made();
      return db_fail(code);
    }
    index_handle* idx = new (std::nothrow) index_handle;
    if (!idx) {
      drop_made();
      return db_fail(db_err_no_memory);
    }
    idx->number = check.number;
    idx->name = definitions[i].name;
    idx->db = db;
    idx->key_fields = check.fields;
    idx->cursor = tree_open(db->index_path.c_str(), tree_compare_default);
    if (!idx->cursor) {
      delete idx;
      drop_made();
      return db_fail(db_err_internal);
    }
    idx->next = db->indexes;
    db->indexes = idx;
    db->index_count++;
    made.push_back(idx);
    directory.add(check.entry.data(), check.entry.size(), check.number);
  }
  directory.sort();
  // Built in the order of their numbers, the order of their keys in the file.
  std::vector<size_t> order(made.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return made[a]->number < made[b]->number; });

  tree_builder* builder = tree_build_start(db->dir_cursor, file_order);
  if (!builder) {
    drop_made();
    return db_fail(db_err_internal);
  }
  int16_t code = 0;
  size_t next = 0;
  bool ok = feed(builder, kept, &next, directory);
  // One read of the data file gives the keys of as many indexes as fit in
  // about group_budget bytes, so a catalogue's eleven indexes take one or
  // a few passes.  The first pass builds the first index alone and counts
  // what every index takes (its key bytes, and one entry a record); each
  // later pass takes as many of the next indexes as fit, and its lists are
  // given exactly that room at once, so that no list grows by copying
  // itself (for a moment half as large again).
  constexpr size_t group_budget = 48u << 20;
  std::vector<size_t> key_bytes(order.size(), 0);  // by position in `order`
  bool counted = false;
  int32_t known_records = 0;
  std::vector<entry_list> lists;
  df_scan scan;
  std::vector<const char*> values;
  std::vector<size_t> value_lengths;
  const size_t key_limit = key_buffer_size();
  for (size_t at = 0; ok && at < order.size();) {
    size_t group = 1;
    if (counted) {
      auto takes = [&](size_t k) { return key_bytes[k] + static_cast<size_t>(known_records) * sizeof(entry_ref); };
      size_t room = takes(at);
      while (at + group < order.size() && room + takes(at + group) <= group_budget) room += takes(at + group++);
    }
    for (entry_list& l : lists) l = entry_list{};  // the last pass's room given back first
    lists.resize(group);
    if (counted)
      for (size_t g = 0; g < group; g++) {
        lists[g].bytes.reserve(key_bytes[at + g]);
        lists[g].refs.reserve(static_cast<size_t>(known_records));
      }
    if (before_index) before_index(static_cast<int>(order[at] + 1));
    // Each record's values are found up to the last field a key of the
    // pass takes (in the first pass, any index's key), each as df_load
    // gives it (up to its NUL or the end of the record; none past the
    // end), and the keys are made straight in the lists' arenas as
    // build_key makes them.
    size_t need = 0;
    for (size_t k = at; k < (counted ? at + group : order.size()); k++)
      for (int16_t f : made[order[k]]->key_fields) need = std::max(need, static_cast<size_t>(f) + 1);
    need = std::min(need, static_cast<size_t>(db->field_count));
    values.assign(need, nullptr);
    value_lengths.assign(need, 0);
    auto value_of = [&](int16_t f) { return static_cast<size_t>(f) < need ? values[static_cast<size_t>(f)] : nullptr; };
    int32_t records = 0;
    df_scan_start(db, scan);
    int32_t a = 0, length = 0;
    const char* bytes = nullptr;
    int r = 0;
    while (ok && (r = df_scan_next(db, scan, &a, &bytes, &length)) == 1) {
      ++records;
      int32_t pos = 0;
      size_t i = 0;
      for (; i < need && pos < length; i++) {
        const int32_t from = pos;
        while (pos < length && bytes[pos]) pos++;
        values[i] = bytes + from;
        value_lengths[i] = static_cast<size_t>(pos - from);
        pos++;
      }
      for (; i < need; i++) values[i] = nullptr;
      for (size_t g = 0; g < group; g++) {
        // Once per record and index, as index_create counts.
        if (progress_callback) progress_callback(records);
        const index_handle* idx = made[order[at + g]];
        std::vector<uint8_t>& arena = lists[g].bytes;
        const size_t start = arena.size();
        arena.push_back(static_cast<uint8_t>(idx->number));
        for (int16_t f : idx->key_fields) {
          const char* v = value_of(f);
          if (!v) break;
          const size_t n = value_lengths[static_cast<size_t>(f)];
          if (arena.size() - start + n + 1 > key_limit) {
            db_error = db_err_key_too_long;
            ok = false;
            break;
          }
          arena.insert(arena.end(), v, v + n);
          arena.push_back(0);
        }
        if (!ok) break;
        lists[g].add_appended(start, a);
      }
      if (!counted)
        for (size_t k = at + 1; k < order.size(); k++) {
          size_t n = 1;
          for (int16_t f : made[order[k]]->key_fields) {
            const char* v = value_of(f);
            if (!v) break;
            n += value_lengths[static_cast<size_t>(f)] + 1;
          }
          key_bytes[k] += n;
        }
    }
    if (ok && r < 0) ok = false;
    if (!ok) {
      code = db_error;
      break;
    }
    known_records = records;
    counted = true;
    for (size_t g = 0; ok && g < group; g++) {
      if (g > 0 && before_index) before_index(static_cast<int>(order[at + g] + 1));
      lists[g].sort();
      ok = feed(builder, kept, &next, lists[g]);
    }
    at += group;
  }
  for (; ok && next < kept.refs.size(); next++)
    ok = tree_build_add(builder, kept.key(kept.refs[next]), kept.refs[next].length, kept.refs[next].value) == 1;
  if (ok) {
    ok = tree_build_finish(builder) == 1;
  } else {
    tree_build_abandon(builder);
  }
  if (!ok) {
    // The file holds no sound tree now: its caller throws it away.
    drop_made();
    return db_fail(code ? code : db_err_internal);
  }
  db_error = db_ok;
  return 1;
}
