// archive_image.cpp: listing the images of an archive and decompressing
// one of them into memory, through libarchive.
//
// The reader is set up for the formats a diskette collection comes in
// (zip, 7z, tar in its variants) behind any compression filter libarchive
// has, plus its "raw" format for a single compressed file (DISK1.IMG.gz).
// The raw format would take any file at all as one uncompressed member, so
// it is accepted only behind a real compression filter: a file that is no
// archive stays "Unknown media type".
//
// One reader is kept open between calls, positioned after the member read
// last, so that the images of a .tar.gz read in their order cost one pass
// over the compressed stream.  It is opened again when a member before its
// position is asked for, or when the file at the path has changed.
#include "platform/archive_image.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/fat.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

const char* const compression_suffixes[] = {".gz", ".bz2", ".xz", ".zst", ".lz", ".lzma", ".z"};

// The name of a single compressed file without its compression suffix:
// "DISK1.IMG.gz" -> "DISK1.IMG".
std::string without_compression_suffix(const std::string& path) {
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  std::string l = lower(base);
  for (const char* suffix : compression_suffixes)
    if (ends_with(l, suffix)) return base.substr(0, base.size() - std::strlen(suffix));
  return base;
}

struct reader_state {
  archive* a = nullptr;
  std::string path;
  struct stat identity {};
  uint64_t next = 0;  // the position of the entry the next header read gives
};

reader_state& reader() {
  static reader_state state;
  return state;
}

archive* new_reader() {
  archive* a = archive_read_new();
  if (!a) return nullptr;
  archive_read_support_filter_all(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_gnutar(a);
  archive_read_support_format_raw(a);
  return a;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string reason(archive* a, const char* fallback) {
  const char* text = a ? archive_error_string(a) : nullptr;
  return text && *text ? text : fallback;
}

// Opens path as an archive in state.  0, or a device code.
int open_archive(reader_state& state, const std::string& path, std::string& why) {
  archive_close_reader();
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || access(path.c_str(), R_OK) != 0) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
    return fat_device + device_not_ready;
  }
  state.a = new_reader();
  if (!state.a) {
    why = "out of memory";
    return fat_device + device_general_failure;
  }
  if (archive_read_open_filename(state.a, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    why = "not an archive Korvel can read (" + reason(state.a, "unknown format") + ")";
    archive_close_reader();
    return fat_device + device_unknown_media;
  }
  state.path = path;
  state.identity = st;
  state.next = 0;
  return 0;
}

// The raw format behind no compression filter is a plain file, no archive.
bool plain_file(archive* a) {
  return archive_format(a) == ARCHIVE_FORMAT_RAW && archive_filter_count(a) <= 1;
}

// Reads the next header.  1 with an entry, 0 at the end, or a device code.
int next_header(reader_state& state, archive_entry** entry, std::string& why) {
  int rc = archive_read_next_header(state.a, entry);
  if (rc == ARCHIVE_EOF) return 0;
  if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
    // A first header that fails after a format took the file (a 7z cut
    // short: its signature is there, its header at the end is not) is a
    // damaged archive of that format, not a file of no known format.
    const int format = archive_format(state.a);
    const bool known = state.next > 0 || (format != 0 && format != ARCHIVE_FORMAT_RAW);
    why = known ? "damaged archive (" + reason(state.a, "read error") + ")"
                : "not an archive Korvel can read (" + reason(state.a, "unknown format") + ")";
    return fat_device + (known ? device_data_error : device_unknown_media);
  }
  if (state.next == 0 && plain_file(state.a)) {
    why = "not an archive Korvel can read";
    return fat_device + device_unknown_media;
  }
  ++state.next;
  return 1;
}

// What a member is when it is neither a file nor a folder (a link, a
// FIFO, a device), for the line that says it was left out; "" otherwise.
std::string special_kind(archive_entry* entry) {
  if (archive_entry_hardlink(entry)) return std::string("a hard link to ") + archive_entry_hardlink(entry);
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR: return "";
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      return std::string("a symbolic link") + (target ? std::string(" to ") + target : std::string());
    }
    case AE_IFIFO: return "a FIFO";
    case AE_IFCHR: return "a character device";
    case AE_IFBLK: return "a block device";
    case AE_IFSOCK: return "a socket";
    default: return "not a file";
  }
}

bool image_member(archive* a, archive_entry* entry) {
  if (archive_format(a) == ARCHIVE_FORMAT_RAW) return true;
  if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) return false;
  const char* name = archive_entry_pathname(entry);
  return name && image_file_name(name);
}

std::string member_name(const reader_state& state, archive_entry* entry) {
  if (archive_format(state.a) == ARCHIVE_FORMAT_RAW) return without_compression_suffix(state.path);
  const char* name = archive_entry_pathname(entry);
  return name ? name : "";
}

}  // namespace

bool archive_file_name(const std::string& name) {
  std::string l = lower(name);
  static const char* const suffixes[] = {".zip", ".7z",  ".tar", ".tgz", ".tbz", ".tbz2",
                                         ".txz", ".tzst", ".gz", ".bz2", ".xz", ".zst"};
  for (const char* suffix : suffixes)
    if (ends_with(l, suffix)) return true;
  return false;
}

int archive_list(const std::string& path, std::vector<archive_member>& images,
                 std::vector<std::string>& problems, std::vector<std::string>& skipped,
                 std::string& why) {
  images.clear();
  reader_state& state = reader();
  int rc = open_archive(state, path, why);
  if (rc != 0) return rc;
  std::set<std::string> seen;
  for (;;) {
    archive_entry* entry = nullptr;
    rc = next_header(state, &entry, why);
    if (rc == 0) break;
    if (rc != 1) {
      archive_close_reader();
      return rc;
    }
    bool too_large = archive_entry_size_is_set(entry) &&
                     static_cast<uint64_t>(archive_entry_size(entry)) > archive_image_limit;
    if (archive_format(state.a) == ARCHIVE_FORMAT_RAW) {
      // One stream and nothing after it: it is not read through here, so
      // a bomb costs nothing until its image is wanted (and then stops at
      // the limit).
      images.push_back({member_name(state, entry), 0});
      break;
    }
    // Skipping a member of a zip moves over its stored bytes; in any other
    // archive it decompresses them, so an oversized member ends the
    // listing rather than be decompressed to no end.
    bool seekable = (archive_format(state.a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    std::string name = member_name(state, entry);
    if (too_large && !seekable) {
      problems.push_back(name + ": " + std::to_string(archive_entry_size(entry)) +
                         " bytes, larger than the largest diskette image; it and what follows "
                         "it in the archive are left out");
      break;
    }
    if (std::string kind = special_kind(entry); !kind.empty()) {
      skipped.push_back(name + ": " + kind + ", not a diskette image; left out");
    } else if (image_member(state.a, entry)) {
      if (too_large) {
        problems.push_back(name + ": larger than the largest diskette image (" +
                           std::to_string(archive_entry_size(entry)) + " bytes); left out");
      } else if (!seen.insert(name).second) {
        problems.push_back(name + ": in the archive twice; the first one is read");
      } else {
        images.push_back({name, state.next - 1});
      }
    }
    // Skipping moves over the member's data without keeping any of it.
    if (archive_read_data_skip(state.a) != ARCHIVE_OK) {
      why = "damaged archive (" + reason(state.a, "read error") + ")";
      archive_close_reader();
      return fat_device + device_data_error;
    }
  }
  // Listing went through the whole archive; the next read starts afresh.
  archive_close_reader();
  if (images.empty()) {
    why = "no diskette images in this archive";
    return fat_device + device_unknown_media;
  }
  return 0;
}

int archive_read_member(const std::string& path, const archive_member& member,
                        std::shared_ptr<const std::vector<uint8_t>>& image, std::string& why) {
  image.reset();
  reader_state& state = reader();
  struct stat st;
  bool reusable = state.a && state.path == path && state.next <= member.position &&
                  stat(path.c_str(), &st) == 0 && same_file(st, state.identity);
  if (!reusable) {
    int rc = open_archive(state, path, why);
    if (rc != 0) return rc;
  }
  archive_entry* entry = nullptr;
  for (;;) {
    int rc = next_header(state, &entry, why);
    if (rc == 0) {
      why = "no longer in the archive";
      archive_close_reader();
      return fat_device + device_not_ready;
    }
    if (rc != 1) {
      archive_close_reader();
      return rc;
    }
    if (state.next - 1 == member.position) break;
    if (archive_read_data_skip(state.a) != ARCHIVE_OK) {
      why = "damaged archive (" + reason(state.a, "read error") + ")";
      archive_close_reader();
      return fat_device + device_data_error;
    }
  }
  if (archive_entry_size_is_set(entry) &&
      static_cast<uint64_t>(archive_entry_size(entry)) > archive_image_limit) {
    why = "larger than the largest diskette image (" + std::to_string(archive_image_limit) +
          " bytes)";
    archive_close_reader();
    return fat_device + device_unknown_media;
  }
  auto data = std::make_shared<std::vector<uint8_t>>();
  if (archive_entry_size_is_set(entry))
    data->reserve(static_cast<std::size_t>(archive_entry_size(entry)));
  // Never more than the limit and one block: a member that claims to be
  // small (or claims nothing) is stopped as soon as it runs past it.
  uint8_t block[64 * 1024];
  for (;;) {
    la_ssize_t n = archive_read_data(state.a, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      why = "damaged archive (" + reason(state.a, "read error") + ")";
      archive_close_reader();
      return fat_device + device_data_error;
    }
    if (data->size() + static_cast<uint64_t>(n) > archive_image_limit) {
      why = "larger than the largest diskette image (" + std::to_string(archive_image_limit) +
            " bytes)";
      archive_close_reader();
      return fat_device + device_unknown_media;
    }
    data->insert(data->end(), block, block + n);
  }
  image = std::move(data);
  return 0;
}

void archive_close_reader() {
  reader_state& state = reader();
  if (state.a) archive_read_free(state.a);
  state = reader_state{};
}
