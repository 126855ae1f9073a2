// The rollback journal: recording old bytes before they are overwritten,
// the commit at a write-out, and the roll-back after a crash.  See
// journal.h for the format and the order of writes.
#include "engine/journal.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/dataio.h"
#include "engine/handles.h"
#include "engine/host_error.h"
#include "engine/pool.h"
#include "platform/dosfs.h"

namespace {

constexpr char magic[8] = {'K', 'O', 'R', 'V', 'J', 'N', 'L', '1'};
constexpr int32_t header_size = 64;
constexpr int32_t record_head = 16;
constexpr uint32_t flag_index_left = 1;  // the index file is not covered
constexpr uint32_t flag_printed = 2;     // the header holds the files' prints
constexpr uint8_t file_data = 0;     // old bytes of the data file (undo)
constexpr uint8_t file_index = 1;    // old bytes of an index block (undo)
constexpr uint8_t redo_data = 2;     // new bytes of the data file
constexpr uint8_t redo_index = 3;    // new bytes of an index block
constexpr uint8_t commit_mark = 4;   // the end of a write-out committed in the journal
constexpr int32_t commit_length = 16;
constexpr int32_t most_record = 65536;
// A write-out is committed in the journal alone when its new bytes come to
// no more than this, and while the journal is no longer than `most_journal`
// (past it, the next write-out forces the files and starts the journal
// again).
constexpr std::size_t most_redo = 4 * 1024 * 1024;
constexpr int32_t most_journal = 32 * 1024 * 1024;
// The data file is recorded in pieces of this many bytes (the last one
// cut at the recorded size): a bit per piece says it is in the journal,
// which keeps the bookkeeping of an epoch of many deletes small.
constexpr int32_t data_piece = 64;

// Index blocks' recording states (journal_state::index_kept).
constexpr uint8_t block_unrecorded = 0;
constexpr uint8_t block_recorded = 1;  // in the batch or the file, not forced
constexpr uint8_t block_forced = 2;

// The batch is written to the journal (not forced) once it holds this
// much, so that an epoch that changes many blocks keeps little in memory.
constexpr std::size_t batch_limit = 256 * 1024;

// The CRC-32 of the journal's header and records (the common reflected
// polynomial 0xEDB88320, as zlib computes it: zlib's own code, a word at a
// time, in place of a byte loop; journals written before read the same).
// `crc` continues the CRC of bytes before these.
uint32_t journal_crc(const uint8_t* p, std::size_t n, uint32_t crc = 0) {
  return static_cast<uint32_t>(::crc32(crc, p, static_cast<uInt>(n)));
}

void put32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64le(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t get64le(const uint8_t* p) { return static_cast<uint64_t>(get32le(p)) | static_cast<uint64_t>(get32le(p + 4)) << 32; }

struct header {
  uint32_t generation = 0;
  uint32_t flags = 0;
  int32_t data_size = 0;
  int32_t index_size = 0;
  uint64_t data_id = 0;
  uint64_t index_id = 0;
  uint32_t data_print = 0;   // with flag_printed: see file_print
  uint32_t index_print = 0;
  int16_t index_block_size = 0;
};

void encode(const header& h, uint8_t out[header_size]) {
  std::memset(out, 0, header_size);
  std::memcpy(out, magic, 8);
  put32le(out + 8, h.generation);
  put32le(out + 12, h.flags);
  put32le(out + 16, static_cast<uint32_t>(h.data_size));
  put32le(out + 20, static_cast<uint32_t>(h.index_size));
  put64le(out + 24, h.data_id);
  put64le(out + 32, h.index_id);
  put32le(out + 40, h.data_print);
  put32le(out + 44, h.index_print);
  out[48] = static_cast<uint8_t>(h.index_block_size);
  out[49] = static_cast<uint8_t>(static_cast<uint16_t>(h.index_block_size) >> 8);
  put32le(out + 60, journal_crc(out, 60));
}

bool decode(const uint8_t in[header_size], header& h) {
  if (std::memcmp(in, magic, 8) != 0 || get32le(in + 60) != journal_crc(in, 60)) return false;
  h.generation = get32le(in + 8);
  h.flags = get32le(in + 12);
  h.data_size = static_cast<int32_t>(get32le(in + 16));
  h.index_size = static_cast<int32_t>(get32le(in + 20));
  h.data_id = get64le(in + 24);
  h.index_id = get64le(in + 32);
  h.data_print = get32le(in + 40);
  h.index_print = get32le(in + 44);
  h.index_block_size = static_cast<int16_t>(in[48] | in[49] << 8);
  return h.data_size >= 0 && h.index_size >= 0;
}

// A file's print: the CRC-32 of a few pieces of it as they were at the
// last write-out -- the data file's first and last 64-byte pieces below
// its recorded size, the index file's first block (the tree's header) and
// its last.  Every overwrite of those bytes is recorded in the journal
// first, so after a crash the pieces as they were at the write-out are the
// journal's records where it has one, the file's bytes elsewhere; files
// that give another print are not the files the journal was written for.
// The print, not the files' device and inode, is what says so: a copy or
// a move of the whole folder keeps it.
struct piece {
  int32_t offset;
  int32_t length;
};

std::vector<piece> print_pieces(int32_t size, int32_t unit) {
  std::vector<piece> out;
  if (unit <= 0 || size <= 0) return out;
  const int32_t last = (size - 1) / unit * unit;
  out.push_back({0, std::min(unit, size)});
  if (last > 0) out.push_back({last, std::min(unit, size - last)});
  return out;
}

// The print of the pieces read through `read` (false when one cannot be
// read whole).
template <typename Read>
bool file_print(int32_t size, int32_t unit, Read read, uint32_t& print) {
  print = 0;
  std::vector<uint8_t> bytes;
  for (const piece& p : print_pieces(size, unit)) {
    bytes.resize(static_cast<std::size_t>(p.length));
    if (!read(p, bytes.data())) return false;
    print = journal_crc(bytes.data(), bytes.size(), print);
  }
  return true;
}

bool read_at(int file, int32_t offset, uint8_t* out, int32_t n) {
  return dos_seek(file, offset, 0) == offset && dos_read(file, out, n) == n;
}

// Appends one record (its CRC over the head and the bytes) to a batch.
void add_record(std::vector<uint8_t>& batch, uint32_t generation, uint8_t file, int32_t offset,
                const uint8_t* bytes, int32_t n) {
  std::size_t at = batch.size();
  batch.resize(at + record_head + static_cast<std::size_t>(n) + 4);
  uint8_t* r = batch.data() + at;
  std::memset(r, 0, record_head);
  put32le(r, generation);
  r[4] = file;
  put32le(r + 8, static_cast<uint32_t>(offset));
  put32le(r + 12, static_cast<uint32_t>(n));
  if (n > 0) std::memcpy(r + record_head, bytes, static_cast<std::size_t>(n));
  put32le(r + record_head + n, journal_crc(r, record_head + static_cast<std::size_t>(n)));
}

bool fail_journal() {
  db_error = db_err_data_io;
  return false;
}

int commit_failed() {
  fail_journal();
  return -1;
}

// Writes at a place of the journal, the host's reason kept on failure.
bool journal_write(journal_state& j, int32_t at, const uint8_t* bytes, int32_t n) {
  host_error_arm();
  if (dos_seek(j.file, at, 0) == at && dos_write(j.file, bytes, n) == n) return true;
  host_error_note();
  return false;
}

// The database's index file in the pool, when its index side is open on
// NAME.IDX itself (not on a file being built under another name).
pool_file* index_pool_file(const db_handle* db) {
  if (!db->dir_cursor) return nullptr;
  pool_file* pf = db->dir_cursor->file->pf;
  if (pf && pf->guard == journal_guard && pf->guard_context == db) return pf;
  return nullptr;
}

// Writes the header of the epoch about to start (or of the next one, at a
// commit), with the files' sizes as they are now, and forces it.
bool write_header(db_handle* db, uint32_t flags) {
  journal_state& j = db->journal;
  pool_file* pf = index_pool_file(db);
  // A new header drops the write-outs committed in the journal alone: the
  // files must hold them on the device first.
  if (j.commits > 0) {
    host_error_arm();
    if (dos_commit(db->data_file) != 0 || (pf && dos_commit(pf->file) != 0)) {
      host_error_note();
      return fail_journal();
    }
    j.commits = 0;
  }
  header h;
  h.generation = j.generation + 1;
  h.flags = flags | (pf ? 0 : flag_index_left);
  h.data_size = db->io.end;
  h.data_id = dos_file_id(db->data_file);
  // The files as they are now are the state a roll-back comes back to:
  // nothing of this epoch has reached them yet.
  h.flags |= flag_printed;
  auto data_piece_read = [&](const piece& p, uint8_t* out) { return read_at(db->data_file, p.offset, out, p.length); };
  if (!file_print(h.data_size, data_piece, data_piece_read, h.data_print)) return fail_journal();
  if (pf) {
    int32_t end = dos_seek(pf->file, 0, 2);
    if (end < 0) return fail_journal();
    h.index_size = end;
    h.index_id = dos_file_id(pf->file);
    h.index_block_size = pf->block_size;
    auto index_piece_read = [&](const piece& p, uint8_t* out) { return read_at(pf->file, p.offset, out, p.length); };
    if (!file_print(h.index_size, pf->block_size, index_piece_read, h.index_print)) return fail_journal();
  }
  uint8_t bytes[header_size];
  encode(h, bytes);
  if (!journal_write(j, 0, bytes, header_size)) return fail_journal();
  host_error_arm();
  if (dos_commit(j.file) != 0) {
    host_error_note();
    return fail_journal();
  }
  j.generation = h.generation;
  j.flags = h.flags;
  j.data_size = h.data_size;
  j.index_size = h.index_size;
  j.index_block_size = pf ? pf->block_size : 0;
  j.index_covered = (h.flags & flag_index_left) == 0;
  j.header_ready = true;
  j.forced = true;
  j.write_at = header_size;
  j.epoch_crc = 0;
  return true;
}

// Starts the records of an epoch under the header in the file.
// (They follow the header, or the last write-out committed in the journal.)
void start_records(journal_state& j) {
  j.epoch = true;
  j.in_place = false;
  j.index_kept.assign(j.index_covered && j.index_block_size > 0
                          ? static_cast<std::size_t>(j.index_size / j.index_block_size)
                          : 0,
                      block_unrecorded);
  j.index_pending.clear();
  j.data_kept.assign(static_cast<std::size_t>((j.data_size + data_piece - 1) / data_piece), false);
}

// Writes the records put together so far to the journal (not forced).
// On failure they stay in the batch, to be written by a later attempt:
// the overwrites they undo are not let through meanwhile.
bool flush_batch(journal_state& j) {
  if (j.batch.empty()) return true;
  if (!journal_write(j, j.write_at, j.batch.data(), static_cast<int32_t>(j.batch.size()))) return fail_journal();
  j.epoch_crc = journal_crc(j.batch.data(), j.batch.size(), j.epoch_crc);
  j.write_at += static_cast<int32_t>(j.batch.size());
  j.forced = false;
  j.batch.clear();
  return true;
}

// Records the old contents of the index file's blocks that existed at the
// last write-out and are about to be written: `block`, and with it every
// other dirty old block in the pool not yet recorded (and the header block
// when `header`), so that one force of the journal serves them all; then
// forces the journal.  Most were recorded already, from the pool's copy,
// before their first change (journal_keep_block); the others' old bytes
// are the pool's when it holds them unchanged, else read from the file
// (which they have not been written to this epoch).  A block counts as
// recorded only once its record is on the device.
bool keep_index_blocks(db_handle* db, pool_file* f, int32_t block, bool header) {
  journal_state& j = db->journal;
  std::vector<int32_t> blocks;
  pool_dirty_blocks(f, blocks);
  if (block >= 0) blocks.push_back(block);
  if (header) blocks.push_back(0);
  std::vector<uint8_t> old(static_cast<std::size_t>(f->block_size));
  const std::size_t batch_before = j.batch.size();
  const std::size_t pending_before = j.index_pending.size();
  for (int32_t b : blocks) {
    if (b < 0 || static_cast<std::size_t>(b) >= j.index_kept.size() || j.index_kept[b] != block_unrecorded) continue;
    const int32_t offset = b * f->block_size;
    const uint8_t* bytes = pool_clean_bytes(f, b);
    if (!bytes) {
      host_error_arm();
      if (dos_seek(f->file, offset, 0) != offset || dos_read(f->file, old.data(), f->block_size) != f->block_size) {
        host_error_note();
        // Nothing of this call recorded.
        j.batch.resize(batch_before);
        for (std::size_t i = pending_before; i < j.index_pending.size(); ++i)
          j.index_kept[j.index_pending[i]] = block_unrecorded;
        j.index_pending.resize(pending_before);
        return fail_journal();
      }
      bytes = old.data();
    }
    add_record(j.batch, j.generation, file_index, offset, bytes, f->block_size);
    j.index_kept[b] = block_recorded;  // (so that a block listed twice is taken once)
    j.index_pending.push_back(b);
  }
  return journal_sync(db);
}

bool recording(const journal_state& j) { return j.epoch && !j.unusable && j.file >= 0; }

}  // namespace

std::string journal_path_for(const std::string& data_path) {
  std::string path = data_path;
  std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.find('\\', dot) == std::string::npos) path.resize(dot);
  return path + ".JNL";
}

namespace {

// One whole record of a journal: where its bytes are, and where they go.
// A commit record carries the sizes and prints of the files as that
// write-out left them.
struct record_ref {
  uint8_t kind;
  int32_t offset;  // of a commit: the data file's size
  int32_t length;
  int32_t at;      // of its bytes in the journal
  int32_t index_size = 0;
  uint32_t data_print = 0, index_print = 0;
};

// The whole records of the journal's generation, up to the first torn one,
// one of another generation (whose overwrites never came), or a commit
// record that does not close the records before it (left from a write-out
// that failed, and written over since).  An undo record must lie inside
// the files as the last commit before it (or the header) left them.
std::vector<record_ref> read_records(int jf, const header& h) {
  std::vector<record_ref> out;
  std::vector<uint8_t> record;
  int32_t data_size = h.data_size, index_size = h.index_size;
  uint32_t epoch_crc = 0;
  for (int32_t at = header_size;;) {
    uint8_t rh[record_head];
    if (dos_seek(jf, at, 0) != at || dos_read(jf, rh, record_head) != record_head) break;
    const uint32_t generation = get32le(rh);
    const uint8_t kind = rh[4];
    const int32_t offset = static_cast<int32_t>(get32le(rh + 8));
    const int32_t n = static_cast<int32_t>(get32le(rh + 12));
    if (generation != h.generation || kind > commit_mark || n <= 0 || n > most_record || offset < 0) break;
    if (kind == file_data && static_cast<int64_t>(offset) + n > data_size) break;
    if (kind == file_index && static_cast<int64_t>(offset) + n > index_size) break;
    if ((kind == redo_data || kind == redo_index) && static_cast<int64_t>(offset) + n > INT32_MAX) break;
    if (kind == commit_mark && n != commit_length) break;
    record.resize(static_cast<std::size_t>(record_head + n + 4));
    std::memcpy(record.data(), rh, record_head);
    if (dos_read(jf, record.data() + record_head, n + 4) != n + 4 ||
        get32le(record.data() + record_head + n) != journal_crc(record.data(), static_cast<std::size_t>(record_head + n)))
      break;  // torn: its overwrite never came
    record_ref r{kind, offset, n, at + record_head};
    if (kind == commit_mark) {
      const uint8_t* c = record.data() + record_head;
      r.index_size = static_cast<int32_t>(get32le(c));
      r.data_print = get32le(c + 4);
      r.index_print = get32le(c + 8);
      if (get32le(c + 12) != epoch_crc || r.index_size < 0) break;
      data_size = offset;
      index_size = r.index_size;
      epoch_crc = 0;
    } else {
      epoch_crc = journal_crc(record.data(), record.size(), epoch_crc);
    }
    out.push_back(r);
    at += record_head + n + 4;
  }
  return out;
}

// What a roll-back does with the records: the old bytes of the epoch that
// was not committed written back, then the new bytes of every write-out
// committed in the journal, in order; the files then cut to the sizes of
// the last commit (or of the header).
struct recovery_plan {
  std::vector<record_ref> undo;  // of the last, uncommitted epoch
  std::vector<record_ref> redo;  // of the committed write-outs, in order
  int32_t data_size = 0, index_size = 0;
  uint32_t data_print = 0, index_print = 0;
};

recovery_plan plan_of(const header& h, const std::vector<record_ref>& records) {
  recovery_plan p;
  p.data_size = h.data_size;
  p.index_size = h.index_size;
  p.data_print = h.data_print;
  p.index_print = h.index_print;
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t last_commit = none;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].kind == commit_mark) last_commit = i;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const record_ref& r = records[i];
    const bool committed = last_commit != none && i <= last_commit;
    if (committed && (r.kind == redo_data || r.kind == redo_index)) p.redo.push_back(r);
    // (The old bytes of a committed write-out were never written over: it
    // reached the files only after its commit.  New bytes after the last
    // commit belong to none.)
    if (!committed && (r.kind == file_data || r.kind == file_index)) p.undo.push_back(r);
  }
  if (last_commit != none) {
    const record_ref& c = records[last_commit];
    p.data_size = c.offset;
    p.index_size = c.index_size;
    p.data_print = c.data_print;
    p.index_print = c.index_print;
  }
  return p;
}

// The bytes [offset, offset + n) of a file as the roll-back will leave
// them: the file's (zeros past its end), under the records of the plan.
bool bytes_after(int jf, const recovery_plan& p, bool index, int handle, int32_t offset, int32_t n, uint8_t* out) {
  std::memset(out, 0, static_cast<std::size_t>(n));
  if (handle >= 0 && dos_seek(handle, offset, 0) == offset && dos_read(handle, out, n) < 0) return false;
  auto lay = [&](const record_ref& r) {
    const int32_t from = std::max(offset, r.offset), to = std::min(offset + n, r.offset + r.length);
    return from >= to || read_at(jf, r.at + (from - r.offset), out + (from - offset), to - from);
  };
  for (const record_ref& r : p.undo)
    if ((r.kind == file_index) == index && !lay(r)) return false;
  for (const record_ref& r : p.redo)
    if ((r.kind == redo_index) == index && !lay(r)) return false;
  return true;
}

// Whether the files give the prints the roll-back must come back to.
bool prints_match(int jf, const header& h, const recovery_plan& p, int data_file, int index_file,
                  bool index_checked) {
  auto reader = [&](bool index, int handle) {
    return [&, index, handle](const piece& piece, uint8_t* out) {
      return bytes_after(jf, p, index, handle, piece.offset, piece.length, out);
    };
  };
  uint32_t print = 0;
  if (!file_print(p.data_size, data_piece, reader(false, data_file), print) || print != p.data_print) return false;
  if (!index_checked) return true;
  return file_print(p.index_size, h.index_block_size, reader(true, index_file), print) && print == p.index_print;
}

}  // namespace

journal_found journal_recover(const std::string& data_path, int data_file, const std::string& index_path) {
  const std::string path = journal_path_for(data_path);
  int jf = dos_open(path.c_str(), 0);
  if (jf < 0) return journal_found::none;
  uint8_t head[header_size];
  header h;
  const bool valid = dos_read(jf, head, header_size) == header_size && decode(head, h);
  if (!valid) {
    // Torn or damaged: it was forced before its epoch's first change, so
    // that epoch changed nothing.
    dos_close(jf);
    dos_delete(path.c_str());
    return journal_found::none;
  }
  const bool index_left = (h.flags & flag_index_left) != 0;
  const int32_t data_now = dos_seek(data_file, 0, 2);
  // (An index file that is not there any more has nothing to roll back;
  // the data file still has.)
  int index_file = !index_left ? dos_open(index_path.c_str(), 2) : -1;
  const int32_t index_now = index_file >= 0 ? dos_seek(index_file, 0, 2) : 0;
  const std::vector<record_ref> records = read_records(jf, h);
  const recovery_plan plan = plan_of(h, records);
  // Whether these are the files the journal was written for.  By their
  // prints, when the journal has them: a copy or a move of a crashed
  // catalogue with its journal rolls back in its new place.  (A journal of
  // an older version, without prints, goes by the files' identities.)
  const bool sizes_fit = data_now >= h.data_size && (index_file < 0 || index_now >= h.index_size);
  bool theirs = sizes_fit;
  if (theirs && (h.flags & flag_printed)) {
    theirs = prints_match(jf, h, plan, data_file, index_file, index_file >= 0);
  } else if (theirs) {
    auto same = [](uint64_t recorded, uint64_t now) { return recorded == 0 || now == 0 || recorded == now; };
    theirs = same(h.data_id, dos_file_id(data_file)) && (index_file < 0 || same(h.index_id, dos_file_id(index_file)));
  }
  if (!theirs) {
    if (index_file >= 0) dos_close(index_file);
    dos_close(jf);
    // A journal that would change nothing (no records, the files at its
    // sizes) is let go; any other is kept, and the files are not opened:
    // rolling it back would write another catalogue's bytes into them, and
    // opening them without it would take a half-written catalogue as whole.
    if (records.empty() && data_now == h.data_size && (index_file < 0 || index_now == h.index_size)) {
      dos_delete(path.c_str());
      return journal_found::none;
    }
    return journal_found::foreign;
  }
  // The old bytes of the uncommitted epoch written back (they are
  // disjoint, so in any order), then the new bytes of the committed
  // write-outs in their order, so that a block both undone and committed
  // ends as the commit left it.
  bool ok = true;
  int data_records = 0, index_records = 0;
  std::vector<uint8_t> bytes;
  auto put_back = [&](const record_ref& r) {
    const bool index = r.kind == file_index || r.kind == redo_index;
    const int target = index ? index_file : data_file;
    if (target < 0) return true;
    bytes.resize(static_cast<std::size_t>(r.length));
    if (!read_at(jf, r.at, bytes.data(), r.length) || dos_seek(target, r.offset, 0) != r.offset ||
        dos_write(target, bytes.data(), r.length) != r.length)
      return false;
    (index ? index_records : data_records)++;
    return true;
  };
  for (const record_ref& r : plan.undo)
    if (ok && !put_back(r)) ok = false;
  const int undone_data = data_records;
  for (const record_ref& r : plan.redo)
    if (ok && !put_back(r)) ok = false;
  dos_close(jf);
  // Cut to the sizes of the last write-out and forced, unless nothing was
  // changed at all (a journal of an epoch that had just begun).
  if (ok && (data_records > 0 || data_now != plan.data_size))
    ok = dos_set_size(data_file, plan.data_size) == 0 && dos_commit(data_file) == 0;
  if (index_file >= 0) {
    if (ok && (index_records > 0 || index_now != plan.index_size))
      ok = dos_set_size(index_file, plan.index_size) == 0 && dos_commit(index_file) == 0;
    dos_close(index_file);
  }
  if (!ok) return journal_found::failed;
  dos_delete(path.c_str());
  // While the index file was being made anew it was not covered: undoing
  // data-file changes under it may leave the two apart.
  return index_left && undone_data > 0 ? journal_found::uncovered : journal_found::rolled_back;
}

void journal_open(db_handle* db) {
  journal_state& j = db->journal;
  j = journal_state{};
  j.path = journal_path_for(db->data_path);
}

void journal_watch(db_handle* db) {
  if (!db->dir_cursor) return;
  pool_file* pf = db->dir_cursor->file->pf;
  if (!pf) return;
  pf->guard = journal_guard;
  pf->ready = journal_write_ready;
  pf->before_change = journal_keep_block;
  pf->guard_context = db;
  // The header describes the files without this index side: written again
  // at the next epoch.
  db->journal.header_ready = false;
}

bool journal_ready(db_handle* db) {
  journal_state& j = db->journal;
  if (j.unusable || j.epoch) return true;
  if (j.file < 0) {
    int h = dos_create(j.path.c_str(), 0);
    if (h < 0) {
      // No journal can be kept here (the directory may not be written):
      // the database is used without one.
      j.unusable = true;
      return true;
    }
    j.file = static_cast<int16_t>(h);
    j.header_ready = false;
  }
  return j.header_ready || write_header(db, 0);
}

bool journal_begin(db_handle* db) {
  journal_state& j = db->journal;
  if (j.unusable || j.epoch) return true;
  if (!journal_ready(db)) return false;
  if (!j.unusable) start_records(j);
  return true;
}

bool journal_leave_index(db_handle* db) {
  journal_state& j = db->journal;
  if (!journal_begin(db)) return false;
  if (j.unusable) return true;
  if (!write_header(db, flag_index_left)) return false;
  start_records(j);
  return true;
}

bool journal_guard(void* context, pool_file* f, int32_t block) {
  db_handle* db = static_cast<db_handle*>(context);
  journal_state& j = db->journal;
  if (!recording(j) || !j.index_covered) return true;
  // A block that existed at the last write-out is written over before the
  // next one: that write-out cannot be committed in the journal alone.
  // (A block appended since goes into the commit whatever was written.)
  if (block >= 0 && static_cast<std::size_t>(block) < j.index_kept.size()) j.in_place = true;
  if (block < 0 || static_cast<std::size_t>(block) >= j.index_kept.size() || j.index_kept[block] == block_forced)
    return true;
  return keep_index_blocks(db, f, block, false);
}

bool journal_write_ready(void* context, pool_file*, int32_t block) {
  const journal_state& j = static_cast<db_handle*>(context)->journal;
  return !recording(j) || !j.index_covered || block < 0 || static_cast<std::size_t>(block) >= j.index_kept.size() ||
         j.index_kept[static_cast<std::size_t>(block)] == block_forced;
}

void journal_keep_block(void* context, pool_file* f, int32_t block, const uint8_t* data) {
  db_handle* db = static_cast<db_handle*>(context);
  journal_state& j = db->journal;
  if (!recording(j) || !j.index_covered) return;
  if (block < 0 || static_cast<std::size_t>(block) >= j.index_kept.size() || j.index_kept[block] != block_unrecorded)
    return;
  // The pool's copy is the file's, and the file's is the block as it was
  // at the last write-out: a block written since was recorded first.
  add_record(j.batch, j.generation, file_index, block * f->block_size, data, f->block_size);
  j.index_kept[block] = block_recorded;
  j.index_pending.push_back(block);
  // (A batch that cannot be written now stays for the next attempt.)
  if (j.batch.size() >= batch_limit) flush_batch(j);
}

bool journal_holds_data(const db_handle* db, int32_t at) {
  const journal_state& j = db->journal;
  return recording(j) && at < j.data_size;
}

bool journal_keep_data(db_handle* db, int32_t at, int32_t n) {
  journal_state& j = db->journal;
  if (!recording(j) || n <= 0) return true;
  // The records wait in the batch with the writes they undo, which are
  // held back too: both reach the files at the next force (journal_sync),
  // the records first.
  const std::size_t batch_before = j.batch.size();
  const int32_t first = at / data_piece, last = (std::min(at + n, j.data_size) - 1) / data_piece;
  uint8_t old[data_piece];
  for (int32_t p = first; p <= last; ++p) {
    if (j.data_kept[static_cast<std::size_t>(p)]) continue;
    const int32_t from = p * data_piece, size = std::min(data_piece, j.data_size - from);
    if (dio_read(db, from, old, size) != size) {
      j.batch.resize(batch_before);
      return fail_journal();
    }
    add_record(j.batch, j.generation, file_data, from, old, size);
  }
  for (int32_t p = first; p <= last; ++p) j.data_kept[static_cast<std::size_t>(p)] = true;
  return true;
}

bool journal_sync(db_handle* db) {
  journal_state& j = db->journal;
  // Recorded index blocks whose records did not reach the device are
  // recorded again by the next attempt (they were not written meanwhile,
  // so the records are the same).
  auto not_forced = [&j] {
    for (int32_t b : j.index_pending) j.index_kept[static_cast<std::size_t>(b)] = block_unrecorded;
    j.index_pending.clear();
  };
  if (j.file >= 0 && !flush_batch(j)) {
    not_forced();
    return false;
  }
  if (!j.forced && j.file >= 0) {
    host_error_arm();
    if (dos_commit(j.file) != 0) {
      host_error_note();
      not_forced();
      return fail_journal();
    }
    j.forced = true;
  }
  for (int32_t b : j.index_pending) j.index_kept[static_cast<std::size_t>(b)] = block_forced;
  j.index_pending.clear();
  if (recording(j) && !db->io.held.empty()) j.in_place = true;
  return dio_write_held(db);
}

bool journal_prepare_commit(db_handle* db) {
  journal_state& j = db->journal;
  if (!recording(j)) return dio_write_held(db);
  if (j.index_covered) {
    pool_file* pf = index_pool_file(db);
    if (pf && !keep_index_blocks(db, pf, -1, true)) return false;
  }
  return journal_sync(db);
}

bool journal_commit(db_handle* db) {
  journal_state& j = db->journal;
  if (!j.epoch && j.commits == 0) return true;
  if (j.unusable || j.file < 0) {
    j.epoch = false;
    return true;
  }
  if (!write_header(db, 0)) return false;
  j.epoch = false;
  j.index_kept.clear();
  j.index_pending.clear();
  j.data_kept.clear();
  return true;
}

namespace {

// Appends records of new bytes [at, at + n) of a file, read through `read`,
// in pieces no longer than a record holds.
template <typename Read>
bool add_new_bytes(std::vector<uint8_t>& out, uint32_t generation, uint8_t kind, int32_t at, int32_t n, Read read) {
  std::vector<uint8_t> bytes;
  for (int32_t done = 0; done < n;) {
    const int32_t part = std::min(most_record, n - done);
    bytes.resize(static_cast<std::size_t>(part));
    if (!read(at + done, bytes.data(), part)) return false;
    add_record(out, generation, kind, at + done, bytes.data(), part);
    done += part;
  }
  return true;
}

}  // namespace

int journal_commit_in_journal(db_handle* db) {
  journal_state& j = db->journal;
  pool_file* pf = index_pool_file(db);
  if (!recording(j) || !j.index_covered || !pf || j.in_place || j.write_at > most_journal) return 0;
  // Files made or cut outside the journal (a new database) are on the
  // device, names and all, only once they have been forced.
  if (j.files_unforced) return 0;
  data_io& io = db->io;
  const int32_t bs = pf->block_size;
  const int32_t old_blocks = j.index_size / bs;
  host_error_arm();
  const int32_t end = dos_seek(pf->file, 0, 2);
  if (end < 0) {
    host_error_note();
    return commit_failed();
  }
  // The blocks to commit: every changed one, and every one appended since
  // the last write-out (written at once when it was made, perhaps changed
  // and written again since: the pool or the file has its bytes).
  if (tree_stage_header(db->dir_cursor) < 0) {
    db_error = tree_failure_code();
    return -1;
  }
  std::vector<int32_t> changed;
  pool_dirty_blocks(pf, changed);
  int32_t new_blocks = end / bs;
  std::size_t old_changed = 0;
  for (int32_t b : changed) {
    new_blocks = std::max(new_blocks, b + 1);
    if (b < old_blocks) ++old_changed;
  }
  const std::size_t appended_data = io.end > j.data_size ? static_cast<std::size_t>(io.end - j.data_size) : 0;
  const std::size_t size = (old_changed + static_cast<std::size_t>(std::max(0, new_blocks - old_blocks))) *
                               static_cast<std::size_t>(bs) +
                           io.held_bytes + appended_data;
  if (size > most_redo) return 0;

  std::vector<uint8_t> redo;
  redo.reserve(size + (size / 256 + 8) * (record_head + 4));
  auto read_block = [&](int32_t b, uint8_t* out) {
    if (const uint8_t* held = pool_held_bytes(pf, b)) {
      std::memcpy(out, held, static_cast<std::size_t>(bs));
      return true;
    }
    return read_at(pf->file, b * bs, out, bs);
  };
  std::vector<uint8_t> block(static_cast<std::size_t>(bs));
  bool ok = true;
  for (int32_t b : changed) {
    if (!ok || b >= old_blocks) continue;
    ok = read_block(b, block.data());
    if (ok) add_record(redo, j.generation, redo_index, b * bs, block.data(), bs);
  }
  for (int32_t b = old_blocks; ok && b < new_blocks; ++b) {
    ok = read_block(b, block.data());
    if (ok) add_record(redo, j.generation, redo_index, b * bs, block.data(), bs);
  }
  auto read_data = [&](int32_t at, uint8_t* out, int32_t n) { return dio_read(db, at, out, n) == n; };
  for (const auto& [at, bytes] : io.held)
    if (ok)
      ok = add_new_bytes(redo, j.generation, redo_data, at, static_cast<int32_t>(bytes.size()),
                         [&](int32_t from, uint8_t* out, int32_t n) {
                           std::memcpy(out, bytes.data() + (from - at), static_cast<std::size_t>(n));
                           return true;
                         });
  if (ok && appended_data > 0)
    ok = add_new_bytes(redo, j.generation, redo_data, j.data_size, static_cast<int32_t>(appended_data), read_data);
  // The commit: the files' sizes and prints as this write-out leaves them,
  // and the CRC of every record of the epoch before it.
  const int32_t index_size = std::max(end, new_blocks * bs);
  uint32_t data_print = 0, index_print = 0;
  if (ok)
    ok = file_print(io.end, data_piece, [&](const piece& p, uint8_t* out) { return read_data(p.offset, out, p.length); },
                    data_print) &&
         file_print(index_size, bs, [&](const piece& p, uint8_t* out) { return read_block(p.offset / bs, out); },
                    index_print);
  if (!ok) return commit_failed();
  // (The undo records still in the batch are not needed by a committed
  // epoch: they stay there should this commit fail.)
  uint8_t mark[commit_length];
  put32le(mark, static_cast<uint32_t>(index_size));
  put32le(mark + 4, data_print);
  put32le(mark + 8, index_print);
  put32le(mark + 12, journal_crc(redo.data(), redo.size(), j.epoch_crc));
  add_record(redo, j.generation, commit_mark, io.end, mark, commit_length);
  if (!journal_write(j, j.write_at, redo.data(), static_cast<int32_t>(redo.size()))) return commit_failed();
  host_error_arm();
  if (dos_commit(j.file) != 0) {
    host_error_note();
    return commit_failed();
  }
  // Committed.  The next epoch's records follow this one's.
  j.write_at += static_cast<int32_t>(redo.size());
  j.epoch_crc = 0;
  j.batch.clear();
  j.forced = true;
  j.commits++;
  j.epoch = false;
  j.in_place = false;
  j.data_size = io.end;
  j.index_size = index_size;
  j.index_kept.clear();
  j.index_pending.clear();
  j.data_kept.clear();
  return 1;
}

void journal_files_forced(db_handle* db) {
  db->journal.commits = 0;
  db->journal.files_unforced = false;
}

void journal_close(db_handle* db, bool written) {
  journal_state& j = db->journal;
  if (j.file >= 0) dos_close(j.file);
  j.file = -1;
  if (written && !j.epoch && !j.unusable) dos_delete(j.path.c_str());
}
