// image_digest.cpp: digests of images and the image in a drive (see
// image_digest.h).
#include "platform/image_digest.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/archive_image.h"
#include "platform/changer.h"
#include "platform/drives.h"
#include "platform/host_files.h"

namespace {

std::string hex(const uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string kind_problem(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISFIFO(mode)) return "is a FIFO, not an image file";
  if (S_ISBLK(mode) || S_ISCHR(mode)) return "is a device, not an image file";
  if (S_ISDIR(mode)) return "is a directory, not an image file";
  if (S_ISSOCK(mode)) return "is a socket, not an image file";
  return "is not an image file";
}

// The path made absolute from the process's directory, "." and ".."
// taken out; links are kept as the user named them.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

}  // namespace

digest_stream::digest_stream() {
  sha256_init(&sha);
  crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
}

void digest_stream::add(const void* bytes, std::size_t count) {
  sha256_update(&sha, count, static_cast<const uint8_t*>(bytes));
  // zlib's crc32 takes at most a uInt at a time.
  const Bytef* p = static_cast<const Bytef*>(bytes);
  std::size_t left = count;
  while (left > 0) {
    uInt n = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
    crc = static_cast<uint32_t>(crc32(crc, p, n));
    p += n;
    left -= n;
  }
  size += count;
}

std::string digest_stream::sha256_hex() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&sha, sizeof digest, digest);
  return hex(digest, sizeof digest);
}

std::string digest_stream::crc32_hex() const {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

std::string host_file_problem(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "does not exist" : std::strerror(errno);
  return kind_problem(st.st_mode);
}

bool file_digest(const std::string& path, image_identity& out, std::string& why) {
  // Only a regular file is opened for reading (host_files.h): a FIFO or a
  // device is refused without a wait or a read.
  host_input in;
  unsigned long long size = 0;
  if (!host_input_open_file(in, path, size, why)) {
    if (why.empty()) why = in.error == ENOENT || in.error == ENOTDIR ? "does not exist" : std::strerror(in.error);
    return false;
  }
  digest_stream d;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    long n = host_read(in, buffer.data(), buffer.size());
    if (n < 0) {
      why = std::strerror(in.error);
      return false;
    }
    if (n == 0) break;
    d.add(buffer.data(), static_cast<std::size_t>(n));
  }
  out.size = d.size;
  out.crc32 = d.crc32_hex();
  out.sha256 = d.sha256_hex();
  return true;
}

void bytes_digest(const std::vector<uint8_t>& bytes, image_identity& out) {
  digest_stream d;
  d.add(bytes.data(), bytes.size());
  out.size = d.size;
  out.crc32 = d.crc32_hex();
  out.sha256 = d.sha256_hex();
}

int drive_image_identity(int drive, image_identity& out, std::string& why, image_bytes* keep) {
  drive_source* source = drives_source(drive);
  if (!source || !source->mapped) return 0;
  out = image_identity{};
  if (source->changer) {
    const changer_image* image = changer_current(drive);
    if (!image) return 0;
    out.path = image->path;
    if (image->in_archive) {
      out.path = absolute_path(out.path);
      out.member = image->member.name;
      const drive_changer* c = changer_of(drive);
      if (!c || !c->data) {
        why = "the image could not be taken out of its archive";
        return -1;
      }
      bytes_digest(*c->data, out);
      if (keep) *keep = c->data;
      return 1;
    }
  } else {
    out.path = source->path;
  }
  out.path = absolute_path(out.path);
  struct stat st;
  if (stat(out.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;  // a directory or a device
  if (!keep || static_cast<uint64_t>(st.st_size) > archive_image_limit) return file_digest(out.path, out, why) ? 1 : -1;
  // A diskette-sized image is read once, into memory, for its digest and
  // for the caller's further reads.
  host_input in;
  unsigned long long size = 0;
  if (!host_input_open_file(in, out.path, size, why)) {
    if (why.empty()) why = std::strerror(in.error);
    return -1;
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  bytes->reserve(static_cast<std::size_t>(size));
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    long n = host_read(in, buffer.data(), buffer.size());
    if (n < 0) {
      why = std::strerror(in.error);
      return -1;
    }
    if (n == 0) break;
    if (bytes->size() + static_cast<std::size_t>(n) > archive_image_limit) return file_digest(out.path, out, why) ? 1 : -1;
    bytes->insert(bytes->end(), buffer.data(), buffer.data() + n);
  }
  bytes_digest(*bytes, out);
  *keep = std::move(bytes);
  return 1;
}

bool image_locate(const std::string& path, const std::string& member, changer_image& out,
                  std::string& why) {
  out = changer_image{};
  out.path = path;
  std::size_t slash = path.rfind('/');
  out.name = member.empty() ? path : path + ":" + member;
  out.short_name = member.empty() ? path.substr(slash == std::string::npos ? 0 : slash + 1) : member;
  why = host_file_problem(path);
  if (!why.empty()) return false;
  if (member.empty()) return true;
  std::vector<archive_member> images;
  std::vector<std::string> problems, skipped;
  if (archive_list(path, images, problems, skipped, why) != 0) return false;
  for (const archive_member& m : images)
    if (m.name == member) {
      out.in_archive = true;
      out.member = m;
      return true;
    }
  why = "its archive no longer holds " + member;
  return false;
}

bool image_identity_now(const std::string& path, const std::string& member, image_identity& out,
                        std::string& why) {
  out = image_identity{};
  out.path = path;
  out.member = member;
  if (member.empty()) return file_digest(path, out, why);
  changer_image image;
  if (!image_locate(path, member, image, why)) return false;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  if (archive_read_member(path, image.member, bytes, why) != 0) return false;
  bytes_digest(*bytes, out);
  return true;
}
