// Changes in place against the decode-and-repack path: two index files get
// the same random sequence of inserts, deletes and replaces, one with the
// in-place changes of the tree layer and one with tree_in_place off (every
// node decoded into a list and packed again), and after every operation
// both files must be byte for byte the same, give the same results and
// reasons, and leave every cursor and saved position in the same place.
// The keys mix the cases the packing has rules for: equal keys (shared
// bytes), keys equal but for letter case around a run of shared ones,
// empty keys, shared prefixes, long keys that force splits, merges and
// multi-level trees, and the binary free-space keys under the byte
// comparison.
#include <random>
#include <set>

#include "engine/tree_node.h"
#include "engine_support.h"

namespace {

using bytes = std::vector<uint8_t>;

struct side {
  std::string file;
  tree_cursor* text = nullptr;  // the default comparison
  tree_cursor* free = nullptr;  // byte comparison, for the free-space keys
  tree_cursor* roving[3] = {};
};

class TreeInPlaceTest : public EngineTest {
 protected:
  side a, b;  // a: in place; b: decode and repack
  std::mt19937 rng{20261224};
  std::set<std::pair<bytes, int32_t>> text_entries, free_entries;

  void open_side(side& s, const std::string& name, int16_t block_size) {
    s.file = path(name);
    s.text = tree_create(s.file.c_str(), tree_compare_default, block_size);
    ASSERT_NE(s.text, nullptr);
    s.free = tree_open(s.file.c_str(), tree_compare_bytes);
    ASSERT_NE(s.free, nullptr);
    for (auto& r : s.roving) {
      r = tree_open(s.file.c_str(), tree_compare_default);
      ASSERT_NE(r, nullptr);
    }
  }
  void TearDown() override {
    tree_in_place = true;
    EngineTest::TearDown();
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  bytes text_key(int max_length) {
    static const char* words[] = {"abc", "ABC", "Abc", "abcd", "ab", "", "x", "X", "readme.txt",
                                  "README.TXT", "Readme.Txt"};
    bytes k;
    switch (pick(4)) {
      case 0: {  // few distinct keys: long runs of equal ones
        std::string w = words[pick(11)];
        k.assign(w.begin(), w.end());
        break;
      }
      case 1: {  // an index byte, a shared prefix, a number, a NUL, a field
        k.push_back(static_cast<uint8_t>(1 + pick(11)));
        std::string w = std::string("DISK") + std::to_string(pick(300));
        k.insert(k.end(), w.begin(), w.end());
        k.push_back(0);
        std::string g = pick(2) ? "H" : "";
        k.insert(k.end(), g.begin(), g.end());
        k.push_back(0);
        break;
      }
      case 2: {  // long keys
        int n = 20 + pick(max_length - 19);
        for (int i = 0; i < n; i++) k.push_back(static_cast<uint8_t>('a' + pick(3)));
        break;
      }
      default: {  // short random keys with case variants
        int n = pick(6);
        for (int i = 0; i < n; i++) k.push_back(static_cast<uint8_t>("aAbB0"[pick(5)]));
      }
    }
    return k;
  }
  bytes free_key() {
    bytes k;
    if (pick(2)) {
      k = {0xFF, static_cast<uint8_t>(pick(2)), static_cast<uint8_t>(pick(40))};
    } else {
      k = {0xFE, 0, 0, static_cast<uint8_t>(pick(4)), static_cast<uint8_t>(pick(256))};
    }
    return k;
  }

  // Runs one change on both sides; the results, reasons and cursors must
  // agree, then the files.
  template <class Change>
  int both(Change change) {
    tree_in_place = true;
    int ra = change(a);
    int reason_a = tree_reason;
    tree_in_place = false;
    int rb = change(b);
    int reason_b = tree_reason;
    tree_in_place = true;
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(reason_a, reason_b);
    compare_cursors();
    return ra;
  }
  void compare_cursors() {
    auto same = [](tree_cursor* x, tree_cursor* y) {
      EXPECT_EQ(x->status, y->status);
      EXPECT_EQ(x->block, y->block);
      EXPECT_EQ(x->slot, y->slot);
      EXPECT_EQ(x->saved_status, y->saved_status);
      EXPECT_EQ(x->saved_block, y->saved_block);
      EXPECT_EQ(x->saved_slot, y->saved_slot);
    };
    same(a.text, b.text);
    same(a.free, b.free);
    for (int i = 0; i < 3; i++) same(a.roving[i], b.roving[i]);
  }
  void compare_files(int step) {
    ASSERT_EQ(tree_flush(a.text), 1);
    ASSERT_EQ(tree_flush(b.text), 1);
    ASSERT_EQ(file_bytes(a.file), file_bytes(b.file)) << "after operation " << step;
  }

  static int insert(tree_cursor* c, const bytes& k, int32_t v, bool dups) {
    return tree_insert(c, k.data(), static_cast<int>(k.size()), v, dups);
  }
  static int remove(tree_cursor* c, const bytes& k, int32_t v) {
    return tree_delete(c, k.data(), static_cast<int>(k.size()), v);
  }
  static int replace(tree_cursor* c, const bytes& k, int32_t v, const bytes& k2, int32_t v2,
                     bool dups) {
    return tree_replace(c, k.data(), static_cast<int>(k.size()), v, k2.data(),
                        static_cast<int>(k2.size()), v2, dups);
  }

  template <class Set>
  auto any_of(Set& s) {
    auto it = s.begin();
    std::advance(it, pick(static_cast<int>(s.size())));
    return it;
  }

  // `steps` random operations: growing for the first 60%, shrinking after.
  void run(int16_t block_size, int steps) {
    open_side(a, "A.IDX", block_size);
    open_side(b, "B.IDX", block_size);
    const int max_key = std::min(120, block_size - 28);
    for (int step = 0; step < steps && !HasFailure(); step++) {
      bool growing = step < steps * 6 / 10;
      int op = pick(100);
      bool free_side = pick(5) == 0;
      auto& model = free_side ? free_entries : text_entries;
      auto cursor = [free_side](side& s) { return free_side ? s.free : s.text; };
      if (op < (growing ? 60 : 25)) {
        bytes k = free_side ? free_key() : text_key(max_key);
        int32_t v = pick(50) - 10;
        bool dups = pick(4) != 0;
        int r = both([&](side& s) { return insert(cursor(s), k, v, dups); });
        if (r == 1) model.insert({k, v});
      } else if (op < 85 && !model.empty()) {
        auto it = any_of(model);
        auto e = *it;
        int r = both([&](side& s) { return remove(cursor(s), e.first, e.second); });
        EXPECT_EQ(r, 1);
        model.erase(e);
      } else if (op < 88) {
        bytes k = free_side ? free_key() : text_key(max_key);
        int32_t v = 1000 + pick(10);  // never inserted
        EXPECT_EQ(both([&](side& s) { return remove(cursor(s), k, v); }), -1);
      } else if (op < 96 && !model.empty()) {
        auto e = *any_of(model);
        // Often a near key (same leaf): the value or the last byte moved.
        bytes k2 = e.first;
        int32_t v2 = e.second;
        switch (pick(3)) {
          case 0: v2 += 1 + pick(3); break;
          case 1: if (!k2.empty()) k2.back() = static_cast<uint8_t>(k2.back() + 1); break;
          default: k2 = free_side ? free_key() : text_key(max_key);
        }
        bool dups = pick(3) != 0;
        int r = both([&](side& s) { return replace(cursor(s), e.first, e.second, k2, v2, dups); });
        if (r == 1) {
          model.erase(e);
          model.insert({k2, v2});
        }
      } else {
        // Put a roving cursor somewhere, sometimes saving the place.
        int i = pick(3);
        bytes k = text_key(max_key);
        int how = pick(4);
        both([&](side& s) {
          tree_cursor* r = s.roving[i];
          if (how == 0) return tree_find(r, k.data(), static_cast<int>(k.size()));
          if (how == 1) return tree_next(r);
          if (how == 2) return tree_prev(r);
          return tree_save(r);
        });
      }
      compare_files(step);
    }
    // Empty both trees through the model: merges down to the empty tree.
    for (auto* model : {&text_entries, &free_entries}) {
      bool free_side = model == &free_entries;
      for (const auto& e : *model) {
        both([&](side& s) { return remove(free_side ? s.free : s.text, e.first, e.second); });
        if (HasFailure()) return;
      }
      compare_files(steps);
    }
  }
};

TEST_F(TreeInPlaceTest, SameBytesAsRepackingWithBlocksOf512) { run(512, 4000); }

TEST_F(TreeInPlaceTest, SameBytesAsRepackingWithBlocksOf128) { run(128, 4000); }

// A leaf not laid out as this layer packs it (bytes left in the gap between
// slots and keys, as another writer might leave them) is changed by the
// repacking path, so its bytes still come out as before.
TEST_F(TreeInPlaceTest, ALeafNotPackedByThisLayerIsRepacked) {
  open_side(a, "A.IDX", 512);
  open_side(b, "B.IDX", 512);
  for (int i = 0; i < 20; i++) {
    bytes k = {'k', static_cast<uint8_t>('a' + i)};
    both([&](side& s) { return insert(s.text, k, i, true); });
  }
  compare_files(0);
  for (side* s : {&a, &b}) {
    ASSERT_EQ(tree_close(s->text), 1);
    ASSERT_EQ(tree_close(s->free), 1);
    for (auto& r : s->roving) ASSERT_EQ(tree_close(r), 1);
    bytes f = file_bytes(s->file);
    f[512 + 300] = 0x55;  // in the gap of the only leaf
    write_bytes(s->file, f);
  }
  for (side* s : {&a, &b}) {
    s->text = tree_open(s->file.c_str(), tree_compare_default);
    s->free = tree_open(s->file.c_str(), tree_compare_bytes);
    for (auto& r : s->roving) r = tree_open(s->file.c_str(), tree_compare_default);
  }
  both([&](side& s) { return insert(s.text, bytes{'k', 'b', 'b'}, 1, true); });
  compare_files(1);
  EXPECT_EQ(file_bytes(a.file)[512 + 300], 0);
}

}  // namespace
