// Our own read-only FAT12/FAT16 reader, for diskette images and block
// devices (a USB floppy drive).  It knows the boot sector and BPB of the
// 160 KB to 2.88 MB diskette formats and of small FAT16 volumes, the
// geometry of the early 160/180/320/360 KB diskettes that have no BPB
// (taken from the media byte), and images with an MBR partition table (the
// first FAT12/FAT16 partition is read).  Nothing here ever writes: the
// source is opened read-only, or is an image held in memory (one taken out
// of an archive), which is only read.
//
// Results: 0 on success; 1..99 a DOS error (2 file not found, 3 path not
// found, 5 access denied); fat_device + code a device error with its INT 24h
// code (2 drive not ready, 4 data error, 7 unknown media, 8 sector not
// found) for the caller to hand to the critical-error handler.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/dosfs.h"

constexpr int fat_device = 100;

// One directory entry of a FAT directory.
struct fat_entry {
  dos_entry entry;        // name as "NAME.EXT" (a label: up to 11 characters)
  char raw_name[11]{};    // the 11 name bytes as stored (first byte 0x05 read as 0xE5)
  uint32_t cluster = 0;   // first cluster; 0 for an empty file or the root
};

// The sectors of an image held in memory that its container marks as bad
// or missing (flags[n] != 0 for sector n, sector_size bytes each, from the
// start of the image): a read that touches one is a data error, as an
// unreadable sector of a real diskette.
struct fat_bad_sectors {
  uint32_t sector_size = 512;
  std::vector<uint8_t> flags;
};

// A mounted volume: the open source and what its boot sector and FAT say.
struct fat_volume {
  int fd = -1;
  std::shared_ptr<const std::vector<uint8_t>> memory;  // an image held in memory instead of fd
  std::shared_ptr<const fat_bad_sectors> bad;          // its unreadable sectors, if any
  uint64_t base = 0;              // byte offset of the volume (a partition)
  uint64_t source_size = 0;       // bytes the image or device holds
  uint32_t bytes_per_sector = 512;
  uint32_t sectors_per_cluster = 1;
  uint32_t reserved_sectors = 1;
  uint32_t fat_count = 2;
  uint32_t root_entries = 224;
  uint32_t total_sectors = 0;
  uint32_t sectors_per_fat = 0;
  uint32_t cluster_count = 0;     // data clusters, numbered 2 .. cluster_count + 1
  bool fat16 = false;
  std::vector<uint8_t> fat;       // the first copy of the FAT
  // For an image held in memory (its bytes never change): the directory
  // fat_resolve listed last, so that resolving many names in one
  // directory reads and parses it once.
  bool listed = false;
  uint32_t listed_cluster = 0;
  std::vector<fat_entry> listing;

  fat_volume() = default;
  fat_volume(const fat_volume&) = delete;
  fat_volume& operator=(const fat_volume&) = delete;
  ~fat_volume();
};

// Opens the source and reads its boot sector and FAT; an image file whose
// identity, size and times are those of a recent mount (and were already
// two seconds old then) takes them from that mount instead.
int fat_mount(const std::string& path, fat_volume& volume);
// The same for a source already open for reading; the volume takes the
// descriptor over (and closes it).
int fat_mount_fd(int fd, fat_volume& volume);
// How many mounts so far read a boot sector and FAT (the rest took them
// from an earlier mount); for tests and benchmarks.
uint64_t fat_volume_reads();
// The same for an image held in memory; the volume keeps it (and the list
// of its bad sectors) alive.
int fat_mount_memory(std::shared_ptr<const std::vector<uint8_t>> image, fat_volume& volume,
                     std::shared_ptr<const fat_bad_sectors> bad = nullptr);

// The entries of a directory (cluster 0 = the root) in directory order:
// deleted entries and long-name entries are skipped; the volume label, "."
// and ".." are kept.
int fat_read_dir(fat_volume& volume, uint32_t cluster, std::vector<fat_entry>& out);

// Follows DOS path components from the root.  An empty list is the root
// itself (a directory entry with cluster 0).
int fat_resolve(fat_volume& volume, const std::vector<std::string>& parts, fat_entry& out);

// The contents of a file.
int fat_read_file(fat_volume& volume, const fat_entry& file, std::vector<uint8_t>& out);

// Free clusters x bytes per cluster.
uint64_t fat_free_bytes(const fat_volume& volume);

// The value of FAT entry n.
uint32_t fat_next_cluster(const fat_volume& volume, uint32_t cluster);
