// The randomized model test of the engine.  Long random sequences of adds,
// updates (growing and shrinking records), deletes, finds, cursor walks and
// marks run over several indexes with many equal keys (also keys equal but
// for letter case), against an in-memory model of the records.  After every
// batch each index is walked forwards and backwards and compared with the
// model, the database is closed and `check` must find both files sound, and
// the database is opened again.  Some batches drop an index and create it
// again from the data file, and some make the whole index file again
// bottom-up (index_rebuild_file), so that the batches after them change a
// tree built node by node from sorted keys.  The index blocks are 512
// bytes and the keys
// long, so splits, shifts and merges happen all the time.
//
// Seeds: KORVEL_MODEL_SEED=N runs that one seed (KORVEL_MODEL_BATCHES sets
// the number of batches); every failure names its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

#include "korvel-db/check.h"
#include "dbtool/dbtool_support.h"
#include "engine/engine.h"
#include "platform/drives.h"

namespace {

const std::vector<std::string> field_names = {"id", "kind", "tray", "title", "blob"};
constexpr std::size_t f_id = 0, f_kind = 1, f_tray = 2, f_title = 3, f_blob = 4;

struct index_def {
  const char* name;
  std::vector<std::size_t> fields;
};
// ById (unique) is how the test finds a given record again; the others
// have long runs of equal keys.
const std::vector<index_def> index_defs = {
    {"ById", {f_id}},
    {"ByKind", {f_kind}},
    {"ByTrayKind", {f_tray, f_kind}},
    {"ByTitle", {f_title}},
    {"ByTitleTray", {f_title, f_tray}},
};

using values = std::vector<std::string>;

std::string folded(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// The key of a record in an index, as the engine orders keys (letter case
// folded; each value ends with a NUL so a prefix sorts first).
std::string model_key(const index_def& ix, const values& v) {
  std::string k;
  for (std::size_t f : ix.fields) k += folded(v[f]) + '\0';
  return k;
}

struct model_run {
  uint32_t seed;
  std::mt19937 rng;
  scratch_dir dir;
  std::map<std::string, values> records;  // by id
  db_handle* db = nullptr;
  std::vector<index_handle*> handles;  // parallel to index_defs
  index_handle* physical = nullptr;
  int next_id = 0;
  bool initialised = false;
  uint32_t tallest = 0;        // the greatest tree height and record count
  std::size_t largest = 0;     // seen, to show the run did exercise splits
  std::string trace;  // the last operation, for failure messages

  explicit model_run(uint32_t s) : seed(s), rng(s) {}

  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }

  std::string text(std::size_t max_length, const char* alphabet) {
    std::size_t n = pick(static_cast<uint32_t>(max_length + 1));
    std::size_t a = std::strlen(alphabet);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[pick(static_cast<uint32_t>(a))];
    return s;
  }
  std::string kind() {
    static const char* kinds[] = {"disk", "DISK", "Disk", "file", "FILE", "dir", ""};
    return kinds[pick(7)];
  }
  std::string tray() { return "T" + std::to_string(pick(25)); }
  std::string title() {
    // Mostly short titles over few letters (many equal keys and prefixes),
    // some long ones (big keys: few per block).
    return pick(4) == 0 ? text(150, "abAB") : text(6, "abcABC");
  }
  std::string blob() { return pick(3) == 0 ? text(400, "xyz") : text(20, "xyz"); }

  std::string where() const { return "seed " + std::to_string(seed) + ", " + trace; }

  bool open() {
    std::string path = "C:\\MODEL";
    db = db_open(path.c_str());
    if (!db) return false;
    physical = index_find(db, "Physical Index");
    handles.clear();
    for (const index_def& d : index_defs) handles.push_back(index_find(db, d.name));
    for (index_handle* h : handles)
      if (!h) return false;
    return physical != nullptr;
  }

  values read_current(index_handle* ix, int16_t* status) {
    int16_t length = 0;
    *status = rec_length(db, ix, &length);
    if (*status != 1) return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vector<char*> fields(field_names.size() + 1);
    *status = rec_read(db, ix, fields.data(), buffer.data(), static_cast<int32_t>(buffer.size()));
    if (*status != 1) return {};
    values v;
    for (std::size_t i = 0; i < field_names.size(); ++i) v.push_back(fields[i] ? fields[i] : "");
    return v;
  }

  std::vector<const char*> key_values(const index_def& d, const values& v, std::vector<std::string>& keep) {
    keep.clear();
    for (std::size_t f : d.fields) keep.push_back(v[f]);
    std::vector<const char*> p;
    for (const std::string& s : keep) p.push_back(s.c_str());
    p.push_back(nullptr);
    return p;
  }

  // The model's keys of index i in engine order (ids within a run of equal
  // keys in no particular order).
  std::vector<std::pair<std::string, std::string>> sorted_keys(std::size_t i) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [id, v] : records) keys.push_back({model_key(index_defs[i], v), id});
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  // Puts index i's cursor on record id, found through its key and a walk
  // over the equal keys (which exercises cur_find and cur_match).
  bool locate(std::size_t i, const std::string& id) {
    const values& v = records.at(id);
    std::vector<std::string> keep;
    std::vector<const char*> key = key_values(index_defs[i], v, keep);
    int16_t r = cur_find(db, handles[i], key.data());
    if (r != 2) {
      ADD_FAILURE() << where() << ": cur_find of an existing key in " << index_defs[i].name << " gave " << r;
      return false;
    }
    for (;;) {
      int16_t status;
      values cur = read_current(handles[i], &status);
      if (status != 1) break;
      if (cur[f_id] == id) return true;
      if (cur_match(db, handles[i], key.data()) != 1) break;
      if (cur_next(db, handles[i]) != 1) break;
    }
    ADD_FAILURE() << where() << ": record " << id << " not found among its equal keys in " << index_defs[i].name;
    return false;
  }

  values new_values() { return {"", kind(), tray(), title(), blob()}; }

  bool op_add() {
    values v = new_values();
    char id[16];
    std::snprintf(id, sizeof id, "%06d", next_id++);
    v[f_id] = id;
    std::size_t via = pick(static_cast<uint32_t>(index_defs.size() + 2));
    index_handle* h = via < index_defs.size() ? handles[via] : (via == index_defs.size() ? physical : nullptr);
    trace = "add " + v[f_id];
    std::vector<const char*> p;
    for (const std::string& s : v) p.push_back(s.c_str());
    if (rec_add(db, h, p.data()) != 1) {
      ADD_FAILURE() << where() << ": rec_add failed, code " << db_error;
      return false;
    }
    records[v[f_id]] = v;
    if (h) {
      int16_t status;
      values cur = read_current(h, &status);
      if (status != 1 || cur != v) {
        ADD_FAILURE() << where() << ": the added record is not current in its handle";
        return false;
      }
    }
    return true;
  }

  std::string random_id() {
    auto it = records.begin();
    std::advance(it, pick(static_cast<uint32_t>(records.size())));
    return it->first;
  }

  bool op_update() {
    std::string id = random_id();
    std::size_t i = pick(static_cast<uint32_t>(index_defs.size()));
    values v = records[id];
    trace = "update " + id + " via " + index_defs[i].name;
    if (!locate(i, id)) return false;
    if (pick(2)) v[f_kind] = kind();
    if (pick(2)) v[f_tray] = tray();
    if (pick(3) == 0) v[f_title] = title();
    v[f_blob] = blob();  // grows or shrinks the record
    std::vector<const char*> p;
    for (const std::string& s : v) p.push_back(s.c_str());
    if (rec_update(db, handles[i], p.data()) != 1) {
      ADD_FAILURE() << where() << ": rec_update failed, code " << db_error;
      return false;
    }
    records[id] = v;
    if (!locate(0, id)) return false;
    int16_t status;
    if (read_current(handles[0], &status) != v) {
      ADD_FAILURE() << where() << ": the updated record reads back differently";
      return false;
    }
    return true;
  }

  bool op_delete() {
    std::string id = random_id();
    std::size_t i = pick(static_cast<uint32_t>(index_defs.size()));
    trace = "delete " + id + " via " + index_defs[i].name;
    if (!locate(i, id)) return false;
    std::string key = model_key(index_defs[i], records[id]);
    if (rec_delete(db, handles[i]) != 1) {
      ADD_FAILURE() << where() << ": rec_delete failed, code " << db_error;
      return false;
    }
    records.erase(id);
    // The handle is on the record that followed, or at EOI.
    int16_t status;
    values cur = read_current(handles[i], &status);
    if (status == 1) {
      if (model_key(index_defs[i], cur) < key || !records.count(cur[f_id])) {
        ADD_FAILURE() << where() << ": after the delete the handle is on " << cur[f_id] << ", which does not follow";
        return false;
      }
    } else {
      for (const auto& [other, v] : records)
        if (model_key(index_defs[i], v) > key) {
          ADD_FAILURE() << where() << ": after the delete the handle gives " << status << " but " << other
                        << " follows";
          return false;
        }
    }
    return true;
  }

  // A find (of an existing key or a random one) and then a random walk of
  // next and previous steps, position by position against the model.
  bool op_find_and_walk() {
    std::size_t i = pick(static_cast<uint32_t>(index_defs.size()));
    const index_def& d = index_defs[i];
    values target = records.empty() || pick(3) == 0 ? new_values() : records[random_id()];
    if (target[f_id].empty()) target[f_id] = std::to_string(pick(1000000));
    trace = std::string("find in ") + d.name;
    std::vector<std::string> keep;
    std::vector<const char*> key = key_values(d, target, keep);
    int16_t r = cur_find(db, handles[i], key.data());
    auto keys = sorted_keys(i);
    std::string want = model_key(d, target);
    auto lb = std::lower_bound(keys.begin(), keys.end(), std::make_pair(want, std::string()));
    long p = lb - keys.begin();
    long n = static_cast<long>(keys.size());
    bool exact = lb != keys.end() && lb->first == want;
    if (r != (exact ? 2 : 3)) {
      ADD_FAILURE() << where() << ": cur_find gave " << r << ", the model says " << (exact ? 2 : 3);
      return false;
    }
    for (int step = 0; step < 30; ++step) {
      int16_t status;
      values cur = read_current(handles[i], &status);
      bool on = p >= 0 && p < n;
      if (on != (status == 1) || (on && model_key(d, cur) != keys[static_cast<std::size_t>(p)].first)) {
        ADD_FAILURE() << where() << ": walk step " << step << " at model position " << p << " of " << n
                      << ", status " << status;
        return false;
      }
      if (step == 0 && exact) {
        // The first of equal keys: the record before it has a smaller key.
        if (cur_prev(db, handles[i]) == 1) {
          values before = read_current(handles[i], &status);
          if (model_key(d, before) >= want) {
            ADD_FAILURE() << where() << ": cur_find did not land on the first of equal keys";
            return false;
          }
          cur_next(db, handles[i]);
        } else {
          cur_first(db, handles[i]);
        }
      }
      if (pick(3) == 0) {
        int16_t rc = cur_prev(db, handles[i]);
        p = p < 0 ? -1 : (p >= n ? n - 1 : p - 1);
        if (rc != (p >= 0 ? 1 : -2)) {
          ADD_FAILURE() << where() << ": cur_prev gave " << rc << " at model position " << p;
          return false;
        }
      } else {
        int16_t rc = cur_next(db, handles[i]);
        p = p >= n ? n : (p < 0 ? 0 : p + 1);
        if (n == 0) p = 0;
        if (rc != (p < n ? 1 : -3)) {
          ADD_FAILURE() << where() << ": cur_next gave " << rc << " at model position " << p;
          return false;
        }
      }
    }
    return true;
  }

  // A mark set on a record comes back to it after other records are added.
  bool op_mark() {
    if (records.empty()) return true;
    std::string id = random_id();
    std::size_t i = 1 + pick(static_cast<uint32_t>(index_defs.size() - 1));
    trace = "mark " + id + " in " + index_defs[i].name;
    if (!locate(i, id)) return false;
    if (cur_set_mark(db, handles[i]) != 1) {
      ADD_FAILURE() << where() << ": cur_set_mark failed";
      return false;
    }
    for (int k = 0; k < 5; ++k)
      if (!op_add()) return false;
    trace = "goto mark " + id + " in " + index_defs[i].name;
    int16_t status;
    if (cur_goto_mark(db, handles[i]) != 1 || read_current(handles[i], &status)[f_id] != id) {
      ADD_FAILURE() << where() << ": cur_goto_mark did not come back to the marked record";
      return false;
    }
    return true;
  }

  // Full walks of every index, both ways, and of the Physical Index.
  bool compare_all() {
    trace = "full walks";
    for (std::size_t i = 0; i < index_defs.size(); ++i) {
      const index_def& d = index_defs[i];
      auto keys = sorted_keys(i);
      std::vector<std::pair<std::string, std::string>> forward, backward;
      int16_t status;
      for (int16_t r = cur_first(db, handles[i]); r == 1; r = cur_next(db, handles[i])) {
        values cur = read_current(handles[i], &status);
        forward.push_back({model_key(d, cur), cur[f_id]});
      }
      for (int16_t r = cur_last(db, handles[i]); r == 1; r = cur_prev(db, handles[i])) {
        values cur = read_current(handles[i], &status);
        backward.push_back({model_key(d, cur), cur[f_id]});
      }
      std::reverse(backward.begin(), backward.end());
      if (forward != backward) {
        ADD_FAILURE() << where() << ": " << d.name << " walks differently forwards and backwards";
        return false;
      }
      // Same keys in the same order; within equal keys the same records.
      auto sorted = forward;
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      if (sorted != forward) {
        ADD_FAILURE() << where() << ": " << d.name << " walks out of key order";
        return false;
      }
      std::sort(sorted.begin(), sorted.end());
      if (sorted != keys) {
        ADD_FAILURE() << where() << ": " << d.name << " holds " << forward.size() << " records, the model "
                      << keys.size();
        return false;
      }
    }
    std::size_t seen = 0;
    int16_t status;
    for (int16_t r = cur_first(db, physical); r == 1; r = cur_next(db, physical)) {
      values cur = read_current(physical, &status);
      auto it = records.find(cur.empty() ? "" : cur[f_id]);
      if (it == records.end() || it->second != cur) {
        ADD_FAILURE() << where() << ": the data file holds a record the model does not";
        return false;
      }
      ++seen;
    }
    if (seen != records.size()) {
      ADD_FAILURE() << where() << ": the data file holds " << seen << " records, the model " << records.size();
      return false;
    }
    return true;
  }

  bool close_and_check(int batch) {
    trace = "check after batch " + std::to_string(batch);
    if (db_close(db) != 1) {
      ADD_FAILURE() << where() << ": db_close failed, code " << db_error;
      return false;
    }
    db = nullptr;
    check_result result;
    if (!check_files(dir / "MODEL.DB", dir / "MODEL.IDX", result)) {
      std::string lines;
      for (std::size_t k = 0; k < result.problems.size() && k < 20; ++k) lines += result.problems[k] + "\n";
      ADD_FAILURE() << where() << ": " << check_summary(result) << "\n" << lines;
      return false;
    }
    tallest = std::max(tallest, result.tree_height);
    largest = std::max(largest, records.size());
    if (result.records != records.size()) {
      ADD_FAILURE() << where() << ": check counts " << result.records << " records";
      return false;
    }
    if (!open()) {
      ADD_FAILURE() << where() << ": reopening failed, code " << db_error;
      return false;
    }
    return true;
  }

  bool rebuild_one_index() {
    std::size_t i = 1 + pick(static_cast<uint32_t>(index_defs.size() - 1));
    const index_def& d = index_defs[i];
    trace = std::string("drop and create ") + d.name;
    if (index_drop(db, d.name) != 1) {
      ADD_FAILURE() << where() << ": index_drop failed, code " << db_error;
      return false;
    }
    std::vector<const char*> names;
    for (std::size_t f : d.fields) names.push_back(field_names[f].c_str());
    names.push_back(nullptr);
    if (index_create(db, d.name, names.data()) != 1) {
      ADD_FAILURE() << where() << ": index_create failed, code " << db_error;
      return false;
    }
    handles[i] = index_find(db, d.name);
    return handles[i] != nullptr;
  }

  // The whole index file made again beside the old one, every index built
  // bottom-up from its sorted keys; the batches after it change that tree.
  bool rebuild_index_file() {
    trace = "index file rebuilt bottom-up";
    std::vector<std::vector<const char*>> fields(index_defs.size());
    std::vector<db_index_definition> definitions;
    for (std::size_t i = 0; i < index_defs.size(); ++i) {
      for (std::size_t f : index_defs[i].fields) fields[i].push_back(field_names[f].c_str());
      fields[i].push_back(nullptr);
      definitions.push_back({index_defs[i].name, fields[i].data()});
    }
    if (index_rebuild_file(db, 0, definitions.data(), static_cast<int16_t>(definitions.size())) != 1) {
      ADD_FAILURE() << where() << ": index_rebuild_file failed, code " << db_error;
      return false;
    }
    return open_handles();
  }

  void run(int batches, int ops_per_batch, std::size_t target_size) {
    ASSERT_EQ(drives_map(2, dir.path.string()), 0);
    ASSERT_EQ(db_init(22, 512), 1);
    initialised = true;
    std::vector<const char*> names;
    for (const std::string& f : field_names) names.push_back(f.c_str());
    names.push_back(nullptr);
    db = db_create("C:\\MODEL", 0, names.data());
    ASSERT_NE(db, nullptr) << "code " << db_error;
    for (const index_def& d : index_defs) {
      std::vector<const char*> fields;
      for (std::size_t f : d.fields) fields.push_back(field_names[f].c_str());
      fields.push_back(nullptr);
      ASSERT_EQ(index_create(db, d.name, fields.data()), 1) << d.name << " code " << db_error;
    }
    ASSERT_TRUE(open_handles());
    for (int batch = 0; batch < batches; ++batch) {
      // The database grows to about target_size records, then shrinks to
      // nearly nothing (merges and an emptied tree), then grows again.
      bool shrinking = (batch / 8) % 2 == 1;
      for (int op = 0; op < ops_per_batch; ++op) {
        uint32_t r = pick(100);
        bool ok;
        bool want_add = shrinking ? r < 20 : (records.size() < target_size ? r < 45 : r < 25);
        if (records.empty() || want_add) ok = op_add();
        else if (r < (shrinking ? 60 : 65)) ok = shrinking ? op_delete() : op_update();
        else if (r < 80) ok = op_delete();
        else if (r < 97) ok = op_find_and_walk();
        else ok = op_mark();
        if (!ok) return;
      }
      if (!compare_all()) return;
      if (batch % 5 == 4 && !rebuild_one_index()) return;
      if (batch % 6 == 2 && !rebuild_index_file()) return;
      if (!close_and_check(batch)) return;
    }
    EXPECT_EQ(db_close(db), 1);
    db = nullptr;
    initialised = false;
    EXPECT_EQ(db_shutdown(), 1);
  }

  bool open_handles() {
    if (db_close(db) != 1) return false;
    return open();
  }

  ~model_run() {
    if (db) db_close(db);
    if (initialised) db_shutdown();
  }
};

int env_int(const char* name, int otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : otherwise;
}

TEST(model, RandomOperationsAgreeWithTheModelAndTheCheck) {
  std::vector<uint32_t> seeds = {20240611u, 7u, 99991u};
  if (const char* s = std::getenv("KORVEL_MODEL_SEED"); s && *s)
    seeds = {static_cast<uint32_t>(std::strtoul(s, nullptr, 10))};
  int batches = env_int("KORVEL_MODEL_BATCHES", 32);
  for (uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with KORVEL_MODEL_SEED=" + std::to_string(seed) + ")");
    model_run m(seed);
    m.run(batches, 120, 500);
    if (::testing::Test::HasFailure()) break;
    if (batches >= 16) {
      EXPECT_GE(m.tallest, 3u);
      EXPECT_GE(m.largest, 400u);
    }
    std::printf("seed %u: up to %zu records, tree height up to %u\n", seed, m.largest, m.tallest);
  }
}

}  // namespace
