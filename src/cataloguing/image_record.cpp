// image_record.cpp: the image catalogue's side of storing a diskette (see
// image_record.h).
#include "cataloguing/image_record.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "cataloguing/image_hasher.h"
#include "cataloguing/reading.h"
#include "images/images.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/fat.h"
#include "platform/image_digest.h"
#include "toolkit/settings.h"

namespace {

struct pending_read {
  bool begun = false;
  image_bytes bytes;                     // the image read for its digest, when diskette-sized
  // With the bytes: the thread that hashes the image (when its digest was
  // not had already) and its files, on a volume mounted on the bytes.
  std::unique_ptr<image_hasher, void (*)(image_hasher*)> hasher{nullptr, nullptr};
  bool files_hashed = false;  // the files go to the hasher (its volume mounted)
  bool from_image = false;  // the drive held an image file when the disk record was stored
  std::string problem;      // why the image could not be read for its identity
  image_entry entry;
};

pending_read pending;
std::string pending_note;

constexpr uint8_t not_a_file = 0x08 | 0x10;  // volume label, directory

// The filter's directory as a DOS path ending in '\' (or "A:").
std::string filter_directory() {
  std::string filter = disk_filter;
  std::size_t cut = filter.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : filter.substr(0, cut + 1);
}

}  // namespace

void image_read_begin() {
  pending = pending_read{};
  pending.begun = true;
  pending.entry.tray = fields.disktray;
  pending.entry.diskno = fields.diskno;
  pending.entry.mark = images_mark(fields);
  pending.entry.read_time = images_time_now();
  int drive = std::toupper(static_cast<unsigned char>(disk_filter[0])) - 'A';
  int found = drive_image_identity(drive, pending.entry.image, pending.problem, &pending.bytes, false);
  pending.from_image = found == 1;
  if (pending.from_image && pending.bytes) {
    auto volume = std::make_unique<fat_volume>();
    if (fat_mount_memory(pending.bytes, *volume) != 0) volume.reset();
    // (Without a volume the files are read through the drive.)
    pending.files_hashed = volume != nullptr;
    const bool digest = pending.entry.image.sha256.empty();
    if (volume || digest) pending.hasher = hasher_start(pending.bytes, std::move(volume), digest);
  }
}

void image_read_file(const dos_entry& entry) {
  if (!pending.begun || !pending.from_image || (entry.attributes & not_a_file) != 0) return;
  std::string path = filter_directory() + entry.name;
  if (pending.files_hashed) {
    // From the bytes already read, by the hashing thread: the same FAT
    // reader, without going back to the host for every file.
    dos_path parsed;
    int error = 0;
    if (dos_path_parse(path.c_str(), parsed, error) == 0)
      hasher_add_file(*pending.hasher, entry.name, std::move(parsed.parts), entry.size);
    return;
  }
  int handle = dos_open(path.c_str(), 0);
  if (handle < 0) return;
  digest_stream d;
  std::vector<char> buffer(32 * 1024);
  bool whole = true;
  for (;;) {
    int32_t n = dos_read(handle, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (n < 0) {
      whole = false;
      break;
    }
    if (n == 0) break;
    d.add(buffer.data(), static_cast<std::size_t>(n));
  }
  dos_close(handle);
  if (!whole || d.size != entry.size) return;
  pending.entry.files.push_back({entry.name, d.size, d.sha256_hex()});
}

void image_read_commit() {
  if (!pending.begun) return;
  pending.begun = false;
  if (pending.hasher) {
    hasher_results hashed = hasher_finish(*pending.hasher);
    pending.hasher.reset();
    if (hashed.image_digested) {
      pending.entry.image.size = hashed.image.size;
      pending.entry.image.sha256 = hashed.image.sha256;
      pending.entry.image.crc32 = hashed.image.crc32;
    }
    // (The files read through the drive, when the volume could not be
    // mounted, are in the entry already; the hasher had none of them.)
    for (image_file& f : hashed.files) pending.entry.files.push_back(std::move(f));
  }
  int rc = pending.from_image
               ? images_record(catalogue_path, pending.entry)
               : images_forget(catalogue_path, pending.entry.tray, pending.entry.diskno);
  std::string note = images_take_note();
  if (rc != 0) note += (note.empty() ? "" : "; ") + images_problem();
  if (!pending.problem.empty())
    note += (note.empty() ? "" : "; ") + std::string("the image's identity was not kept: ") + pending.problem;
  pending_note = note;
  pending.bytes.reset();  // the image's bytes go with the diskette
}

void image_read_heal() {
  const catalogue_fields read = fields;
  if (catalogue_store_read(Idex1) != 1) return;
  const catalogue_fields stored = fields;
  const auto same = [&](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
  const bool same_diskette = same(read.volumeid, stored.volumeid) && same(read.datemo, stored.datemo) &&
                             same(read.dateda, stored.dateda) && same(read.dateyr, stored.dateyr) &&
                             same(read.used, stored.used) && same(read.avail, stored.avail) &&
                             same(read.no_files, stored.no_files) && same(read.no_dir, stored.no_dir);
  image_entry known;
  const bool trusted = images_find(catalogue_path, stored.disktray, stored.diskno, known, false) == 1 &&
                       known.mark == images_mark(stored);
  images_take_note();
  if (same_diskette && !trusted) {
    image_read_begin();
    if (pending.from_image) {
      if (stored.rec_type[0] == 'D') {
        dos_find find;
        for (int rc = dos_find_first(disk_filter, every_attribute, &find); rc == 0; rc = dos_find_next(&find))
          image_read_file(find.entry);
      }
      image_read_commit();
    }
    pending.begun = false;
  }
  fields = read;
}

std::string image_read_note() {
  std::string note = std::move(pending_note);
  pending_note.clear();
  return note;
}
