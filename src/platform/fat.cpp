// The FAT12/FAT16 reader.
//
// A volume is laid out as: reserved sectors (the boot sector with its BPB
// first), the FAT copies, the fixed-size root directory, then the data
// clusters numbered from 2.  A mount reads the boot sector and the first
// FAT whole (at most a few hundred KB even for FAT16), or takes them from
// the mount before of the same unchanged image (see mount_memo);
// directories and files are then read by following cluster chains
// through it.  Every read
// is checked against the size of the source, so a truncated image gives
// "sector not found" rather than garbage, and chains are followed at most
// as many steps as the volume has clusters, so a looping chain ends.  A
// chain that breaks off (a free, bad or out-of-range cluster before its end
// marker) and a sub-directory entry with no first cluster are data errors.
#include "platform/fat.h"
#include "platform/source_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads len bytes at offset (from the start of the source): from memory
// for an image held there, else from the open file.
int read_at(const fat_volume& v, uint64_t offset, std::size_t len, uint8_t* out) {
  if (offset + len > v.source_size) return fat_device + device_sector_not_found;
  if (v.memory) {
    if (v.bad && len > 0) {
      uint64_t first = offset / v.bad->sector_size, last = (offset + len - 1) / v.bad->sector_size;
      for (uint64_t n = first; n <= last && n < v.bad->flags.size(); ++n)
        if (v.bad->flags[n]) return fat_device + device_data_error;
    }
    std::memcpy(out, v.memory->data() + offset, len);
    return 0;
  }
  std::size_t done = 0;
  while (done < len) {
    ssize_t n = pread(v.fd, out + done, len - done, static_cast<off_t>(offset + done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return fat_device + device_sector_not_found;
    if (errno == EINTR) continue;
    return fat_device + device_data_error;
  }
  return 0;
}

bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }

// Fills the geometry from a boot sector; false when it holds no usable BPB.
bool parse_bpb(const uint8_t* b, fat_volume& v) {
  uint32_t bps = get16(b + 11);
  uint32_t spc = b[13];
  uint32_t reserved = get16(b + 14);
  uint32_t fats = b[16];
  uint32_t root = get16(b + 17);
  uint32_t total = get16(b + 19);
  if (total == 0) total = get32(b + 32);
  uint32_t spf = get16(b + 22);
  uint8_t media = b[21];
  if (bps < 128 || bps > 4096 || !power_of_two(bps)) return false;
  if (!power_of_two(spc) || reserved == 0 || fats == 0 || fats > 4 || root == 0 || spf == 0) return false;
  if (media < 0xF0 && media != 0) return false;
  v.bytes_per_sector = bps;
  v.sectors_per_cluster = spc;
  v.reserved_sectors = reserved;
  v.fat_count = fats;
  v.root_entries = root;
  v.total_sectors = total;
  v.sectors_per_fat = spf;
  return true;
}

// The diskettes of the first DOS had no BPB; their media byte (the first
// byte of the FAT) says which of the four formats they are.
struct early_format {
  uint8_t media;
  uint32_t bytes, spc, root, total, spf;
};
constexpr early_format early_formats[] = {
    {0xFE, 163840, 1, 64, 320, 1},
    {0xFC, 184320, 1, 64, 360, 2},
    {0xFF, 327680, 2, 112, 640, 1},
    {0xFD, 368640, 2, 112, 720, 2},
};

bool early_geometry(uint8_t media, uint64_t size, fat_volume& v) {
  for (const early_format& f : early_formats) {
    if (f.media != media || size < f.bytes) continue;
    v.bytes_per_sector = 512;
    v.sectors_per_cluster = f.spc;
    v.reserved_sectors = 1;
    v.fat_count = 2;
    v.root_entries = f.root;
    v.total_sectors = f.total;
    v.sectors_per_fat = f.spf;
    return true;
  }
  return false;
}

uint32_t root_sectors(const fat_volume& v) {
  return (v.root_entries * 32 + v.bytes_per_sector - 1) / v.bytes_per_sector;
}
uint64_t root_offset(const fat_volume& v) {
  return v.base + static_cast<uint64_t>(v.reserved_sectors + v.fat_count * v.sectors_per_fat) * v.bytes_per_sector;
}
uint64_t data_offset(const fat_volume& v) {
  return root_offset(v) + static_cast<uint64_t>(root_sectors(v)) * v.bytes_per_sector;
}
uint32_t cluster_bytes(const fat_volume& v) { return v.sectors_per_cluster * v.bytes_per_sector; }
uint64_t cluster_offset(const fat_volume& v, uint32_t cluster) {
  return data_offset(v) + static_cast<uint64_t>(cluster - 2) * cluster_bytes(v);
}
bool data_cluster(const fat_volume& v, uint32_t cluster) {
  return cluster >= 2 && cluster < v.cluster_count + 2;
}
// The end-of-chain markers: 0xFF8-0xFFF (FAT12), 0xFFF8-0xFFFF (FAT16).
bool chain_end(const fat_volume& v, uint32_t value) { return value >= (v.fat16 ? 0xFFF8u : 0xFF8u); }

// Geometry checks shared by all the ways of finding it; 0 or fat_device + device_unknown_media.
int finish_geometry(fat_volume& v) {
  uint32_t meta = v.reserved_sectors + v.fat_count * v.sectors_per_fat + root_sectors(v);
  if (v.total_sectors <= meta) return fat_device + device_unknown_media;
  v.cluster_count = (v.total_sectors - meta) / v.sectors_per_cluster;
  if (v.cluster_count == 0 || v.cluster_count >= 65525) return fat_device + device_unknown_media;  // FAT32 is not ours
  v.fat16 = v.cluster_count >= 4085;
  uint64_t needed = (v.fat16 ? (v.cluster_count + 2) * 2ull : ((v.cluster_count + 2) * 3ull + 1) / 2);
  if (static_cast<uint64_t>(v.sectors_per_fat) * v.bytes_per_sector < needed) return fat_device + device_unknown_media;
  return 0;
}

std::string trimmed(const char* p, std::size_t n) {
  std::string s(p, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80) x = static_cast<unsigned char>(std::toupper(x));
    if (y < 0x80) y = static_cast<unsigned char>(std::toupper(y));
    if (x != y) return false;
  }
  return true;
}

// Appends the entries of one block of directory bytes; false at the end
// marker (a first name byte of 0), after which nothing more is read.
bool parse_entries(const uint8_t* p, std::size_t len, std::vector<fat_entry>& out) {
  for (std::size_t off = 0; off + 32 <= len; off += 32) {
    const uint8_t* e = p + off;
    if (e[0] == 0x00) return false;
    if (e[0] == 0xE5) continue;                 // deleted
    uint8_t attributes = e[11] & 0x3F;
    if (attributes == 0x0F) continue;           // a long-name entry
    fat_entry fe;
    std::memcpy(fe.raw_name, e, 11);
    if (static_cast<uint8_t>(fe.raw_name[0]) == 0x05) fe.raw_name[0] = static_cast<char>(0xE5);
    if (attributes & 0x08) {
      fe.entry.name = trimmed(fe.raw_name, 11);
    } else {
      std::string base = trimmed(fe.raw_name, 8);
      std::string ext = trimmed(fe.raw_name + 8, 3);
      fe.entry.name = ext.empty() ? base : base + "." + ext;
    }
    fe.entry.attributes = attributes;
    fe.entry.time = get16(e + 22);
    fe.entry.date = get16(e + 24);
    fe.cluster = get16(e + 26);
    fe.entry.size = (attributes & (0x10 | 0x08)) ? 0 : get32(e + 28);
    out.push_back(fe);
  }
  return true;
}

// Reads the boot sector and the FAT of a source that is open (or in memory).
int mount_volume(fat_volume& v);

// What the mounts of the last few sources found, so that the steps of one
// cataloguing (free space, the listing, the detail pass) read an image's
// boot sector and FAT once.  The image file is still opened at every
// mount, so replacing it or writing to it is changing the diskette: an
// entry is used only for the same file (device and inode) with the same
// size, modification time and change time, and only when that change time
// was at least two seconds old when the entry was made, since a write in
// the same clock tick as the read would keep both times.  (Setting the
// times back also sets the change time to now.)  Block devices are never
// kept (a medium change shows in none of these); an image held in memory
// is kept by its identity.
struct mount_memo {
  bool used = false;
  source_identity source;
  std::unique_ptr<fat_volume> geometry;  // fd -1, no memory: the fields a mount fills
};
constexpr int memo_count = 4;
uint64_t volume_reads = 0;
mount_memo memos[memo_count];
int memo_next = 0;

void copy_geometry(const fat_volume& from, fat_volume& to) {
  to.base = from.base;
  to.source_size = from.source_size;
  to.bytes_per_sector = from.bytes_per_sector;
  to.sectors_per_cluster = from.sectors_per_cluster;
  to.reserved_sectors = from.reserved_sectors;
  to.fat_count = from.fat_count;
  to.root_entries = from.root_entries;
  to.total_sectors = from.total_sectors;
  to.sectors_per_fat = from.sectors_per_fat;
  to.cluster_count = from.cluster_count;
  to.fat16 = from.fat16;
  to.fat = from.fat;
}

mount_memo* memo_for_file(const struct stat& st) {
  for (mount_memo& m : memos)
    if (m.used && m.source.is_file(st)) return &m;
  return nullptr;
}

mount_memo* memo_for_memory(const std::vector<uint8_t>* image) {
  for (mount_memo& m : memos)
    if (m.used && m.source.is_memory(image)) return &m;
  return nullptr;
}

mount_memo& memo_slot() {
  mount_memo& m = memos[memo_next];
  memo_next = (memo_next + 1) % memo_count;
  std::unique_ptr<fat_volume> geometry = std::move(m.geometry);
  m = mount_memo{};
  m.geometry = geometry ? std::move(geometry) : std::make_unique<fat_volume>();
  return m;
}

// Mounts v (its source open or in memory) through the memo.
int mount_remembered(fat_volume& v, const struct stat* st) {
  mount_memo* m = st ? memo_for_file(*st) : memo_for_memory(v.memory.get());
  if (m) {
    copy_geometry(*m->geometry, v);
    return 0;
  }
  int rc = mount_volume(v);
  volume_reads++;
  if (rc != 0) return rc;
  if (st && !source_old_enough(*st)) return 0;  // too recent to trust
  mount_memo& slot = memo_slot();
  slot.used = true;
  slot.source = st ? source_identity::of_file(*st) : source_identity::of_memory(v.memory);
  copy_geometry(v, *slot.geometry);
  return 0;
}

}  // namespace

uint64_t fat_volume_reads() { return volume_reads; }

fat_volume::~fat_volume() {
  if (fd >= 0) close(fd);
}

uint32_t fat_next_cluster(const fat_volume& v, uint32_t cluster) {
  if (v.fat16) {
    std::size_t off = static_cast<std::size_t>(cluster) * 2;
    if (off + 2 > v.fat.size()) return 0xFFFF;
    return get16(v.fat.data() + off);
  }
  std::size_t off = static_cast<std::size_t>(cluster) * 3 / 2;
  if (off + 2 > v.fat.size()) return 0xFFF;
  uint16_t pair = get16(v.fat.data() + off);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

int fat_mount(const std::string& path, fat_volume& v) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (v.fd >= 0) close(v.fd);
    v.fd = -1;
    return errno == EIO ? fat_device + device_data_error : fat_device + device_not_ready;
  }
  return fat_mount_fd(fd, v);
}

int fat_mount_fd(int fd, fat_volume& v) {
  if (v.fd >= 0) close(v.fd);
  v.memory.reset();
  v.bad.reset();
  v.fd = fd;
  struct stat st;
  if (fstat(v.fd, &st) != 0) return fat_device + device_not_ready;
  if (S_ISBLK(st.st_mode)) {
    off_t end = lseek(v.fd, 0, SEEK_END);
    if (end <= 0) return fat_device + device_not_ready;   // no medium in the drive
    v.source_size = static_cast<uint64_t>(end);
  } else if (S_ISREG(st.st_mode)) {
    v.source_size = static_cast<uint64_t>(st.st_size);
    return mount_remembered(v, &st);
  } else {
    return fat_device + device_unknown_media;
  }
  return mount_volume(v);
}

int fat_mount_memory(std::shared_ptr<const std::vector<uint8_t>> image, fat_volume& v,
                     std::shared_ptr<const fat_bad_sectors> bad) {
  if (v.fd >= 0) close(v.fd);
  v.fd = -1;
  v.memory = std::move(image);
  v.bad = std::move(bad);
  if (!v.memory) return fat_device + device_not_ready;
  v.source_size = v.memory->size();
  return mount_remembered(v, nullptr);
}

namespace {

int mount_volume(fat_volume& v) {
  if (v.source_size < 512) return fat_device + device_unknown_media;
  uint8_t boot[512];
  int rc = read_at(v, 0, sizeof boot, boot);
  if (rc != 0) return rc;
  v.base = 0;
  bool found = parse_bpb(boot, v);
  if (!found && boot[510] == 0x55 && boot[511] == 0xAA) {
    // A partitioned image: the first FAT12/FAT16 partition.
    for (int i = 0; i < 4 && !found; ++i) {
      const uint8_t* entry = boot + 446 + 16 * i;
      uint8_t type = entry[4];
      uint32_t start = get32(entry + 8);
      if ((type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E) || start == 0) continue;
      uint8_t part_boot[512];
      uint64_t base = static_cast<uint64_t>(start) * 512;
      if (read_at(v, base, sizeof part_boot, part_boot) != 0) continue;
      if (parse_bpb(part_boot, v)) {
        v.base = base;
        found = true;
      }
    }
  }
  if (!found) {
    uint8_t media = 0;
    if (v.source_size > 512 && read_at(v, 512, 1, &media) == 0)
      found = early_geometry(media, v.source_size, v);
  }
  if (!found) return fat_device + device_unknown_media;
  rc = finish_geometry(v);
  if (rc != 0) return rc;
  // A BPB that claims more than the source holds is a cut-short image;
  // check before allocating what it claims.
  uint64_t fat_bytes = static_cast<uint64_t>(v.sectors_per_fat) * v.bytes_per_sector;
  if (v.base + static_cast<uint64_t>(v.reserved_sectors) * v.bytes_per_sector + fat_bytes > v.source_size)
    return fat_device + device_sector_not_found;
  v.fat.assign(static_cast<std::size_t>(fat_bytes), 0);
  return read_at(v, v.base + static_cast<uint64_t>(v.reserved_sectors) * v.bytes_per_sector,
                 v.fat.size(), v.fat.data());
}

}  // namespace

int fat_read_dir(fat_volume& v, uint32_t cluster, std::vector<fat_entry>& out) {
  out.clear();
  if (cluster == 0) {
    std::vector<uint8_t> root(static_cast<std::size_t>(v.root_entries) * 32);
    int rc = read_at(v, root_offset(v), root.size(), root.data());
    if (rc != 0) return rc;
    parse_entries(root.data(), root.size(), out);
    return 0;
  }
  // A sub-directory's chain must run through data clusters to an end
  // marker: one that meets a free, reserved or bad cluster or a number past
  // the volume, or that loops, is a damaged directory (a data error), never
  // a short listing.
  std::vector<uint8_t> block(cluster_bytes(v));
  for (uint32_t steps = 0; !chain_end(v, cluster); ++steps) {
    if (!data_cluster(v, cluster) || steps > v.cluster_count) return fat_device + device_data_error;
    int rc = read_at(v, cluster_offset(v, cluster), block.size(), block.data());
    if (rc != 0) return rc;
    if (!parse_entries(block.data(), block.size(), out)) break;
    cluster = fat_next_cluster(v, cluster);
  }
  return 0;
}

int fat_resolve(fat_volume& v, const std::vector<std::string>& parts, fat_entry& out) {
  fat_entry current;
  current.entry.attributes = 0x10;
  current.cluster = 0;
  std::vector<fat_entry> scratch;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!(current.entry.attributes & 0x10)) return dos_err_path_not_found;
    const std::vector<fat_entry>* listed = &scratch;
    if (v.memory && v.listed && v.listed_cluster == current.cluster) {
      listed = &v.listing;
    } else {
      int rc = fat_read_dir(v, current.cluster, scratch);
      if (rc != 0) return rc;
      if (v.memory) {
        v.listing.swap(scratch);
        v.listed_cluster = current.cluster;
        v.listed = true;
        listed = &v.listing;
      }
    }
    const std::vector<fat_entry>& entries = *listed;
    bool found = false;
    for (const fat_entry& e : entries) {
      if (e.entry.attributes & 0x08) continue;
      if (same_name(e.entry.name, parts[i])) {
        // A sub-directory starts at a data cluster; only ".." names the
        // root with cluster 0.  Reading cluster 0 as a directory would list
        // the root in its place.
        if ((e.entry.attributes & 0x10) && e.cluster == 0 && e.entry.name != "..")
          return fat_device + device_data_error;
        current = e;
        found = true;
        break;
      }
    }
    if (!found) return i + 1 == parts.size() ? dos_err_file_not_found : dos_err_path_not_found;
    if (i + 1 < parts.size() && !(current.entry.attributes & 0x10)) return dos_err_path_not_found;
  }
  out = current;
  return 0;
}

int fat_read_file(fat_volume& v, const fat_entry& file, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t size = file.entry.size;
  if (size == 0) return 0;
  uint64_t capacity = static_cast<uint64_t>(v.cluster_count) * cluster_bytes(v);
  if (size > capacity) return fat_device + device_data_error;
  if (size > v.source_size) return fat_device + device_sector_not_found;
  out.resize(size);
  uint32_t cluster = file.cluster;
  uint32_t done = 0;
  uint32_t steps = 0;
  while (done < size) {
    if (!data_cluster(v, cluster) || steps++ > v.cluster_count) return fat_device + device_data_error;  // broken chain
    uint32_t n = std::min<uint32_t>(cluster_bytes(v), size - done);
    int rc = read_at(v, cluster_offset(v, cluster), n, out.data() + done);
    if (rc != 0) return rc;
    done += n;
    cluster = fat_next_cluster(v, cluster);
  }
  return 0;
}

uint64_t fat_free_bytes(const fat_volume& v) {
  uint64_t free_clusters = 0;
  for (uint32_t c = 2; c < v.cluster_count + 2; ++c)
    if (fat_next_cluster(v, c) == 0) ++free_clusters;
  return free_clusters * cluster_bytes(v);
}
