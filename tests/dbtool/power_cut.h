// What a power cut leaves of the files a process changed, worked out from
// the device log of its file services (platform/dosfs_fault.h).
//
// The model of the device:
//   - a file's writes and size changes since its last force are pending:
//     each may or may not have reached the device, whatever the others
//     did; a force (fdatasync) makes all of them durable, in their order.
//     A write is taken page by page (4 KB of the file), as the page cache
//     writes dirty pages back one at a time, so half of one write may be
//     there without the other half;
//   - a file made new is named on the device only at its first force
//     (the file services sync its directory then): until then a cut may
//     leave it missing, or there with any of its pending changes.  A
//     create over an existing file only cuts it, a pending size change;
//   - deletes and renames are durable at once (the log's writer allows
//     it: a replace syncs its directory, and the engine's renames and
//     deletes are of files whose content is already durable or of no
//     account), and a renamed file is named on the device from then on.
// The files after a cut are each file's durable content with a subset of
// its pending changes applied in their order: none of them (every file
// as at its last force, new files missing), all of them (what a kill
// leaves), or a random subset drawn from a seed, the same subset for the
// same log and seed on any machine.
//
// Limits: the device is taken to keep what was forced and to write a page
// whole or not at all (no torn sectors, no garbage in a page the program
// never wrote); directory changes are never lost.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct device_change {
  bool size = false;   // a size change to `at`; else `bytes` written at `at`
  int64_t at = 0;
  std::string bytes;
};

struct device_file {
  bool named = false;                   // its directory entry is on the device
  std::string durable;                  // its content on the device: as at its last force
  std::vector<device_change> pending;   // made since, in order
};

// The files of a device log at its end, by host path.
struct device_state {
  std::map<std::string, device_file> files;
};

// Reads a device log; false with `error` set when it cannot be read, is
// torn, or changes a file it never saw made (the log must start before
// the files are made).
bool read_device_log(const std::string& log_path, device_state& state, std::string& error);

enum class power_cut { none, all, some };

// The files after a power cut at the log's end: host path to content, a
// file missing on the device absent.  `seed` draws the subset for `some`
// (it also sets how likely each change is to have reached the device:
// a quarter, a half or three quarters).
std::map<std::string, std::string> files_after_cut(const device_state& state, power_cut cut, uint32_t seed = 0);
