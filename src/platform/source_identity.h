// source_identity.h: which diskette source something read from it belongs
// to, so that what was read once (a FAT volume's geometry, a decoded
// container image) is used again only for the same source, unchanged.
//
// A host file is the same one when its device, inode, size, modification
// time and change time all agree; replacing or writing the file changes
// one of them.  An image held in memory is the same one while its buffer
// lives (held weakly: the identity never keeps it alive).  A file whose
// change time is less than two seconds old may have been written in the
// clock tick it is read in, so nothing read from it is to be kept
// (source_old_enough).
#pragma once
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <vector>

struct source_identity {
  bool file = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  const void* memory = nullptr;
  std::weak_ptr<const std::vector<uint8_t>> memory_owner;

  static source_identity of_file(const struct stat& st) {
    source_identity id;
    id.file = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return id;
  }
  static source_identity of_memory(const std::shared_ptr<const std::vector<uint8_t>>& image) {
    source_identity id;
    id.memory = image.get();
    id.memory_owner = image;
    return id;
  }
  bool is_file(const struct stat& st) const {
    return file && device == st.st_dev && inode == st.st_ino && size == st.st_size && same(modified, st.st_mtim) &&
           same(changed, st.st_ctim);
  }
  bool is_memory(const std::vector<uint8_t>* image) const {
    return !file && image && memory == image && memory_owner.lock().get() == image;
  }

 private:
  static bool same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
};

inline bool source_old_enough(const struct stat& st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return st.st_ctim.tv_sec + 2 <= now.tv_sec;
}
