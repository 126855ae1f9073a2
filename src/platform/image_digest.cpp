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
#include <list>
#include <memory>
#include <thread>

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

// A diskette-sized image read whole into memory with its digest, and the
// file's status as it was opened (to see later whether it changed).
struct read_image {
  int found = 0;  // 1 read; 0 larger than a diskette (digest it as a stream); -1 why
  std::string why;
  struct stat opened {};
  std::shared_ptr<std::vector<uint8_t>> bytes;
  image_identity digest;  // its size, and with the digest asked for its hashes
};

read_image read_whole(const std::string& path, bool digest = true) {
  read_image r;
  host_input in;
  unsigned long long size = 0;
  if (!host_input_open_file(in, path, size, r.why)) {
    if (r.why.empty()) r.why = std::strerror(in.error);
    r.found = -1;
    return r;
  }
  if (fstat(in.fd, &r.opened) != 0 || size > archive_image_limit) return r;
  // Read straight into the bytes kept, with a byte of room past the size
  // to see a file that grows while it is read (digested as a stream then).
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(size) + 1);
  std::size_t got = 0;
  for (;;) {
    long n = host_read(in, reinterpret_cast<char*>(bytes->data()) + got, bytes->size() - got);
    if (n < 0) {
      r.why = std::strerror(in.error);
      r.found = -1;
      return r;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got == bytes->size()) return r;
  }
  bytes->resize(got);
  if (digest)
    bytes_digest(*bytes, r.digest);
  else
    r.digest.size = bytes->size();
  r.bytes = std::move(bytes);
  r.found = 1;
  return r;
}

// Whether a file's status says it is the same file with the same bytes as
// when it was opened: the same inode, size, and times of its last change.
bool unchanged(const struct stat& then, const struct stat& now) {
  return then.st_dev == now.st_dev && then.st_ino == now.st_ino && then.st_size == now.st_size &&
         then.st_mtim.tv_sec == now.st_mtim.tv_sec && then.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
         then.st_ctim.tv_sec == now.st_ctim.tv_sec && then.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// An image being read ahead on a thread of its own.  The thread owns
// `result` until it is joined; the main thread touches only `path` and
// `worker` before that.
struct read_ahead {
  std::string path;  // absolute, as drive_image_identity names it
  std::thread worker;
  read_image result;
  ~read_ahead() { wait(); }
  void wait() {
    if (worker.joinable()) worker.join();
  }
};

// The images read ahead, oldest first: at most three (the one the caller
// is about to take and the two after it, so that two threads digest at
// once while the caller works).  A list: each thread writes into its own
// element, which must not move.
std::list<read_ahead> aheads;
constexpr std::size_t most_ahead = 3;

// The result read ahead for path, if any (older ones are dropped with it).
bool take_ahead(const std::string& path, read_image& out) {
  for (auto it = aheads.begin(); it != aheads.end(); ++it) {
    if (it->path != path) continue;
    it->wait();
    out = std::move(it->result);
    aheads.erase(aheads.begin(), std::next(it));
    return true;
  }
  return false;
}

}  // namespace

void image_digest_ahead(const std::string& path) {
  std::string absolute = absolute_path(path);
  struct stat st;
  if (stat(absolute.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > archive_image_limit)
    return;
  while (aheads.size() >= most_ahead) aheads.pop_front();  // (its destructor waits for it)
  read_ahead& slot = aheads.emplace_back();
  slot.path = absolute;
  slot.worker = std::thread([&slot, absolute] { slot.result = read_whole(absolute); });
}

void image_digest_ahead_stop() { aheads.clear(); }

void image_digest_ahead_settle() {
  for (read_ahead& a : aheads) a.wait();
}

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

int drive_image_identity(int drive, image_identity& out, std::string& why, image_bytes* keep, bool digest) {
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
      if (digest || !keep)
        bytes_digest(*c->data, out);
      else
        out.size = c->data->size();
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
  // for the caller's further reads: by the thread that read it ahead when
  // it is this file and the file has not changed since, else now.
  read_image r;
  if (!take_ahead(out.path, r) || r.found != 1 || !unchanged(r.opened, st))
    r = read_whole(out.path, digest);  // (what the thread found is found again, with its reason)
  if (r.found < 0) {
    why = r.why;
    return -1;
  }
  if (r.found == 0) return file_digest(out.path, out, why) ? 1 : -1;
  out.size = r.digest.size;
  out.crc32 = r.digest.crc32;
  out.sha256 = r.digest.sha256;
  *keep = std::move(r.bytes);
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
