// One run of the container-image fuzz harness (fuzz_image.cpp), shared
// with the test that replays the inputs it once failed on (tests/drives/).
//
// The input is a diskette image file, in the harness's corpus an ImageDisk
// or TeleDisk file (or one mutated out of its format).  It is handed to the
// drive layer as an image taken out of an archive would be (in memory,
// named by `name`, whose extension only matters for CFI), mounted through
// image_mount -- content detection, libdsk, the bad-sector list, the FAT
// reader -- and its tree walked as the FAT harness walks one (fat_run.h).
// A refusal or a device error is a normal answer; a crash, a hang, a
// sanitizer report or a short file read is a fault.  image_run returns ""
// or what went wrong.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fat_run.h"
#include "platform/drive_image.h"

inline std::string image_run(const uint8_t* data, size_t size, const std::string& name = "FUZZ.IMD") {
  image_source source;
  source.memory = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  source.name = name;
  fat_volume v;
  if (image_mount(source, v) != 0) return "";
  (void)fat_free_bytes(v);
  std::vector<std::string> path;
  int budget = 4096;
  return fat_fuzz::walk(v, 0, path, budget);
}
