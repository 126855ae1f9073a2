// Helpers for the engine tests; see engine_support.h.
#include "engine_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/dosfs.h"

// Gives each engine test its own directory on drive C: and checks an index file from its raw
// bytes, without calling the engine. EngineTest::SetUp calls fresh_dir, which calls scratch_root
// first, so the working directory is set before the directory is made through the DOS calls.
// check_index_file loads the file with file_bytes, then goes through the header, the tree from the
// root, the links of each level and the free list. The tree and the free list share one set of
// visited blocks, which is how lost or doubly used blocks show up.
const std::string& scratch_root() {
  // Never destroyed: the exit-time removal below needs it.
  static const std::string* root = [] {
    // A writable array, because mkdtemp puts the chosen name over the X characters in place.
    char pattern[] = "/tmp/korvel-engine-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made || chdir(made) != 0) std::abort();
    auto* r = new std::string(made);
    // Removed at exit, after the engine's own exit-time shutdown (which is
    // registered later and so runs first).
    std::atexit([] {
      // atexit takes a plain function, so the lambda captures nothing and asks scratch_root() for
      // the path again. The error_code overload keeps a failed removal from throwing during exit.
      std::error_code ignored;
      std::filesystem::remove_all(scratch_root(), ignored);
    });
    return r;
  }();
  return *root;
}

std::string fresh_dir() {
  // Called only for its effect: the first call creates the host directory and moves the process
  // into it.
  scratch_root();
  static int n = 0;
  std::string name = "\\T" + std::to_string(++n);
  dos_mkdir(("C:" + name).c_str());
  return "C:" + name;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::vector<uint8_t> out;
  int fd = dos_open(path.c_str(), 0);
  if (fd < 0) return out;
  uint8_t buf[4096];
  // The loop stops on 0 and on a negative result alike, so a read that fails part way yields the
  // bytes read up to then.
  int32_t n;
  while ((n = dos_read(fd, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  dos_close(fd);
  return out;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = dos_create(path.c_str(), 0);
  // A failed ASSERT returns from this function only; the calling test carries on with the failure
  // recorded.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dos_write(fd, bytes.data(), static_cast<int32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
  dos_close(fd);
}

bool file_exists(const std::string& path) { return dos_access(path.c_str(), 0) == 0; }

void EngineTest::SetUp() {
  dir = fresh_dir();
  // If this fails, gtest skips the test body but still runs TearDown.
  ASSERT_EQ(db_init(22, 512), 1);
}

void EngineTest::TearDown() { db_shutdown(); }

namespace {

// Ordering of the tree: free-space keys (first byte 0xFE/0xFF) compare as
// plain bytes, every other key with ASCII letters folded; then the value.
int compare_entries(const std::vector<uint8_t>& a, int32_t va, const std::vector<uint8_t>& b,
                    int32_t vb) {
  // Both keys must start with 0xFE or 0xFF; a free-space key against an ordinary one takes the
  // folded comparison.
  bool binary = !a.empty() && !b.empty() && a[0] >= 0xFE && b[0] >= 0xFE;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    int x = a[i], y = b[i];
    if (!binary) {
      // Folding goes to lower case, which decides where the characters between 'Z' and 'a' sort:
      // '_' (95) comes before 'a' (97), though it would follow 'A' (65).
      if (x >= 'A' && x <= 'Z') x += 32;
      if (y >= 'A' && y <= 'Z') y += 32;
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Reached when the keys are equal after folding, so "Kind" and "kind" are ordered by value
  // alone. The result is 0 only if the values match too.
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

}  // namespace

tree_report check_index_file(const std::string& path) {
  tree_report rep;
  std::vector<uint8_t> f = file_bytes(path);
  // Keeps the first failure only; later checks still run and fill in the report.
  auto fail = [&](const std::string& why) {
    if (rep.error.empty()) rep.error = why;
  };
  if (f.size() < 26) {
    fail("no header");
    return rep;
  }
  int B = rep.block_size = le16(f, 0);
  uint16_t check = 0;
  for (int i = 0; i < 24; i += 2) check ^= le16(f, i);
  if (check != le16(f, 24)) fail("check word");
  rep.root = static_cast<int32_t>(le32(f, 2));
  rep.highest = static_cast<int32_t>(le32(f, 6));
  int32_t first_leaf = static_cast<int32_t>(le32(f, 10)), last_leaf = static_cast<int32_t>(le32(f, 14));
  int32_t free_head = static_cast<int32_t>(le32(f, 18));
  rep.height = le16(f, 22);
  // With B = 512 and highest = 3 the file must be 2048 bytes. The walk relies on this: any block
  // number from 1 to highest then lies wholly inside the file.
  if (B < 38 || f.size() != static_cast<size_t>(B) * (rep.highest + 1)) {
    fail("file length is not (highest + 1) blocks");
    return rep;
  }
  for (int i = 26; i < B; i++)
    if (f[i]) fail("header tail not zero");
  std::set<int32_t> seen;
  std::vector<std::vector<int32_t>> levels(rep.height > 0 ? rep.height : 0);
  const std::vector<uint8_t>* lo_key = nullptr;

  // A std::function, so that the lambda can call itself by name. The low bound is inclusive and
  // the high bound exclusive; a null key means no bound on that side.
  std::function<void(int32_t, int, const std::vector<uint8_t>*, int32_t,
                     const std::vector<uint8_t>*, int32_t)>
      walk = [&](int32_t b, int depth, const std::vector<uint8_t>* low, int32_t low_v,
                 const std::vector<uint8_t>* high, int32_t high_v) {
        // Recording the block before descending also ends the recursion when child links form a
        // loop.
        if (b <= 0 || b > rep.highest || !seen.insert(b).second) {
          fail("bad or repeated block " + std::to_string(b));
          return;
        }
        size_t at = static_cast<size_t>(b) * B;
        // The first word is all ones in a leaf; in an interior block the same word is the leftmost
        // child.
        bool leaf = le32(f, at) == 0xFFFFFFFFu;
        int count = static_cast<int16_t>(le16(f, at + 12));
        int start = le16(f, at + 14);
        // Offset, length and value take 2 + 2 + 4 bytes; an interior slot adds a 4-byte child.
        int slot = leaf ? 8 : 12;
        if (depth >= rep.height) {
          fail("deeper than the height");
          return;
        }
        levels[depth].push_back(b);
        if (leaf != (depth == rep.height - 1)) fail("leaf not at the bottom level");
        // An interior block may have no keys and just its leftmost child, but a leaf needs an
        // entry. Three leaf slots end at 16 + 24 = 40, so the key area cannot start below 40.
        if (count < (leaf ? 1 : 0) || 16 + count * slot > start || start > B) {
          fail("bad count or key area in block " + std::to_string(b));
          return;
        }
        // Key packing: slot order from the key area start, the last ending
        // at B, identical neighbours sharing one copy.
        int expect = start, prev_off = -1, prev_len = -1;
        std::vector<std::pair<std::vector<uint8_t>, int32_t>> items;
        std::vector<int32_t> children;
        if (!leaf) children.push_back(static_cast<int32_t>(le32(f, at)));
        for (int i = 0; i < count; i++) {
          size_t s = at + 16 + i * slot;
          int off = le16(f, s), len = le16(f, s + 2);
          std::vector<uint8_t> key(f.begin() + at + off, f.begin() + at + off + len);
          // A shared slot repeats the previous offset and length and leaves expect alone. With B =
          // 512, keys at 500 (length 5), 500 again and 505 (length 7) end exactly at 512.
          if (off == prev_off && len == prev_len) {
            rep.shared_slots++;
          } else {
            if (off != expect) fail("key bytes not packed in block " + std::to_string(b));
            if (i > 0 && key == items.back().first)
              fail("identical neighbours not shared in block " + std::to_string(b));
            expect = off + len;
          }
          prev_off = off;
          prev_len = len;
          items.emplace_back(key, static_cast<int32_t>(le32(f, s + 4)));
          if (!leaf) children.push_back(static_cast<int32_t>(le32(f, s + 8)));
        }
        if (count > 0 && expect != B) fail("key area does not end at B in " + std::to_string(b));
        for (size_t i = 1; i < items.size(); i++)
          if (compare_entries(items[i - 1].first, items[i - 1].second, items[i].first,
                              items[i].second) >= 0)
            fail("entries out of order in block " + std::to_string(b));
        if (leaf) {
          rep.leaves++;
          rep.max_leaf_slots = std::max(rep.max_leaf_slots, count);
          for (auto& it : items) {
            if (low && compare_entries(it.first, it.second, *low, low_v) < 0)
              fail("entry below its separator");
            if (high && compare_entries(it.first, it.second, *high, high_v) >= 0)
              fail("entry not below the next separator");
            rep.entries.push_back(it);
          }
          return;
        }
        rep.interior++;
        // Child i lies between items i - 1 and i, and the outermost children inherit this block's
        // own bounds. The pointers into items stay valid because items no longer changes during
        // the recursion.
        for (size_t i = 0; i < children.size(); i++) {
          const std::vector<uint8_t>* l = i == 0 ? low : &items[i - 1].first;
          int32_t lv = i == 0 ? low_v : items[i - 1].second;
          const std::vector<uint8_t>* h = i < items.size() ? &items[i].first : high;
          int32_t hv = i < items.size() ? items[i].second : high_v;
          walk(children[i], depth + 1, l, lv, h, hv);
        }
      };
  if (rep.root != 0) {
    walk(rep.root, 0, lo_key, 0, nullptr, 0);
    // Each level is linked left to right in tree order.
    for (size_t d = 0; d < levels.size(); d++) {
      const auto& lv = levels[d];
      for (size_t i = 0; i < lv.size(); i++) {
        size_t at = static_cast<size_t>(lv[i]) * B;
        int32_t left = static_cast<int32_t>(le32(f, at + 4)), right = static_cast<int32_t>(le32(f, at + 8));
        // The walk visits children left to right, so a level holding 3, 7, 5 needs block 7 to link
        // to 3 and 5, and the two end blocks to have 0 on their outer side.
        if (left != (i ? lv[i - 1] : 0) || right != (i + 1 < lv.size() ? lv[i + 1] : 0))
          fail("level links wrong at block " + std::to_string(lv[i]));
      }
    }
    if (!levels.empty() && !levels.back().empty() &&
        (first_leaf != levels.back().front() || last_leaf != levels.back().back()))
      fail("first or last leaf wrong in the header");
  } else if (rep.height != 0 || first_leaf != 0 || last_leaf != 0) {
    fail("empty tree with height or leaves");
  }
  // A free block has 0 in its first word and the next free block in its second. Inserting into the
  // same set catches loops and blocks that are also in the tree.
  for (int32_t b = free_head; b != 0;) {
    if (b <= 0 || b > rep.highest || !seen.insert(b).second) {
      fail("bad free list");
      break;
    }
    size_t at = static_cast<size_t>(b) * B;
    if (le32(f, at) != 0) fail("free block not marked");
    rep.free_blocks++;
    b = static_cast<int32_t>(le32(f, at + 4));
  }
  // Block 0 is the header and never enters the set, so the sizes agree only if each block from 1
  // to highest was reached.
  if (static_cast<int32_t>(seen.size()) != rep.highest) fail("blocks neither in the tree nor free");
  return rep;
}
