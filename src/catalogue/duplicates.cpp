// duplicates.cpp: finding the groups of duplicate files (duplicates.h).
#include "catalogue/duplicates.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/engine.h"

namespace {

// Folding to upper case puts "readme.txt" and "README.TXT" under one key. A record with an empty
// name gets no key, so neither pass counts it.
bool key_name(const record_reader& r, std::string& key) {
  key.assign(r[file_fields().filename]);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return !key.empty();
}

// The NUL keeps name and digits apart: without it, "A1" with size 2 and "A" with size 12 would
// both give "A12".
bool key_name_size(const record_reader& r, std::string& key) {
  if (!key_name(r, key)) return false;
  key += '\0';
  key += std::to_string(stored_size(r[file_fields().size]));
  return true;
}

// The group's size is its largest copy's, which is exact here because all copies under a name-size
// key share one size.
bool same_size(const record_reader& r, const std::string&, const duplicate_group& g) {
  return stored_size(r[file_fields().size]) == g.size;
}
bool any_size(const record_reader&, const std::string&, const duplicate_group&) { return true; }

// A group being gathered.
struct gathering {
  std::string name;
  uint64_t total = 0, largest = 0;
  bool one_size = true;
  uint32_t copies = 0;
  // A set, so two copies on one diskette add two to copies but only one here.
  std::set<std::pair<std::string, std::string>> diskettes;
};

void close_run(std::map<std::string, gathering>& run, bool keep_key, std::deque<duplicate_group>& groups) {
  for (auto& [key, g] : run) {
    if (g.diskettes.size() < 2) continue;
    duplicate_group d;
    if (keep_key) d.key = key;
    d.name = g.name;
    d.size = g.largest;
    d.one_size = g.one_size;
    // Sizes 100, 100 and 40 total 240, less the largest 100, so 140 is wasted. The largest is part
    // of the total, so the difference cannot go below zero.
    d.wasted = g.total - g.largest;
    d.copies = g.copies;
    d.diskettes = static_cast<uint32_t>(g.diskettes.size());
    groups.push_back(std::move(d));
  }
  run.clear();
}

// Folded ASCII, as the engine orders and compares keys.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// An entry with by_name_first set needs an in_group: close_run leaves its groups' key empty, so
// the plain key comparison in duplicate_copies would match no real key.
const duplicate_key duplicate_keys[] = {
    {"name", key_name, true, any_size},
    {"name-size", key_name_size, true, same_size},
    {nullptr, nullptr, false, nullptr},
};

const duplicate_key* duplicate_key_named(std::string_view name) {
  for (const duplicate_key* k = duplicate_keys; k->name; ++k)
    if (name == k->name) return k;
  return nullptr;
}

int16_t duplicate_groups(db_handle* db, index_handle* idex4, const duplicate_key& key,
                         std::deque<duplicate_group>& groups, void (*step)(int64_t)) {
  groups.clear();
  const file_record_fields& f = file_fields();
  record_reader r;
  std::map<std::string, gathering> run;
  std::string run_name, k;
  int64_t records = 0;
  int16_t rc = cur_first(db, idex4);
  while (rc == 1) {
    rc = r.read(db, idex4);
    if (rc != 1) break;
    if (step) step(++records);
    if (is_plain_file(r) && key.key_of(r, k)) {
      std::string_view name = r[f.filename];
      // A new name means no later record can join the gathered groups, so they are closed and the
      // map stays as small as one name's keys. The first record closes an empty run, which adds
      // nothing.
      if (key.by_name_first && !same_name(name, run_name)) {
        close_run(run, !key.by_name_first, groups);
        run_name.assign(name);
      }
      gathering& g = run[k];
      const uint64_t size = stored_size(r[f.size]);
      // The first copy has nothing to compare with. After it, largest equals every earlier size
      // until one differs: with 5, 5, 7 the third clears one_size before largest becomes 7.
      if (g.copies == 0) g.name.assign(name);
      else if (size != g.largest) g.one_size = false;
      g.largest = std::max(g.largest, size);
      g.total += size;
      ++g.copies;
      g.diskettes.emplace(std::string(r[f.diskno]), std::string(r[f.disktray]));
    }
    rc = cur_next(db, idex4);
  }
  if (rc == -1) return -1;
  // No further name follows the last run to close it; without by_name_first, this is the only
  // close.
  close_run(run, !key.by_name_first, groups);
  std::sort(groups.begin(), groups.end(), [](const duplicate_group& a, const duplicate_group& b) {
    if (a.wasted != b.wasted) return a.wasted > b.wasted;
    if (a.name != b.name) return a.name < b.name;
    return a.key < b.key;
  });
  return 1;
}

int16_t duplicate_copies(db_handle* db, index_handle* idex4, const duplicate_key& key,
                         const duplicate_group& group, std::vector<duplicate_copy>& copies) {
  copies.clear();
  const file_record_fields& f = file_fields();
  record_reader r;
  std::string k;
  int16_t rc;
  if (key.by_name_first) {
    const char* values[] = {group.name.c_str(), "R", nullptr};
    rc = cur_find(db, idex4, values);
    // Not exact: on the next greater key, or at the end (read gives -3).
    if (rc == 2 || rc == 3) rc = 1;
  } else {
    rc = cur_first(db, idex4);
  }
  while (rc == 1) {
    rc = r.read(db, idex4);
    if (rc != 1) break;
    // Idex4 keeps equal names together, so the first other name ends the group without reading the
    // rest of the index.
    if (key.by_name_first && !same_name(r[f.filename], group.name)) break;
    if (is_plain_file(r) && key.key_of(r, k) && (key.in_group ? key.in_group(r, k, group) : k == group.key))
      copies.push_back({std::string(r[f.diskno]), std::string(r[f.disktray]), std::string(r[f.filename]),
                        std::string(r[f.size]), std::string(r[f.date])});
    rc = cur_next(db, idex4);
  }
  // Running off the end of the index also counts as success; only -1 is a failure, and copies then
  // holds what was read before it.
  return rc == -1 ? -1 : 1;
}
