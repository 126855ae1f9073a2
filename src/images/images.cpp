// images.cpp: the image catalogue beside the catalogue (see images.h).
//
// Layout: 11 fields (disktray, diskno, kind, path, member, size, sha256,
// crc32, readtime, filename, mark) and two indexes, ImKey (disktray,
// diskno, kind: a diskette's "F" file records come before its "I" image
// record) and ImHash (sha256, kind: every image and file by its content).
// An entry is written with its file records first and its image record
// last, and removed image record first, so an operation cut short (a full
// disk) leaves at worst file records without an image record, which no
// reader takes for an entry and the next record or tidy-up removes.
#include "images/images.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <strings.h>

#include "catalogue/catalogue.h"
#include "engine/db_lock.h"
#include "engine/engine.h"
#include "platform/dosfs.h"

namespace {

constexpr int column_count = 11;
enum column { c_tray, c_diskno, c_kind, c_path, c_member, c_size, c_sha256, c_crc32, c_time, c_filename, c_mark };
const char* const columns[column_count + 1] = {"disktray", "diskno",   "kind",     "path",
                                               "member",   "size",     "sha256",   "crc32",
                                               "readtime", "filename", "mark",     nullptr};
const char* const key_columns[] = {"disktray", "diskno", "kind", nullptr};
const char* const hash_columns[] = {"sha256", "kind", nullptr};
const db_index_definition index_definitions[] = {{"ImKey", key_columns}, {"ImHash", hash_columns}};

std::string last_note;
std::string last_problem;

using row = std::vector<std::string>;

// One open image catalogue; closed (written out) when it goes.
struct sidecar {
  db_handle* db = nullptr;
  index_handle* key = nullptr;
  std::string name;
  sidecar() = default;
  sidecar(const sidecar&) = delete;
  sidecar& operator=(const sidecar&) = delete;
  ~sidecar() { close(); }
  bool close() {
    if (!db) return true;
    int16_t rc = db_close(db);
    db = nullptr;
    key = nullptr;
    return rc == 1;
  }
};

std::string engine_reason() {
  std::string text = db_error_text(db_error);
  const char* host = db_host_error();
  if (host && *host) text += std::string(": ") + host;
  return text;
}

bool fail(const std::string& doing) {
  last_problem = "image catalogue: " + doing + ": " + engine_reason();
  return false;
}

// The engine's codes of damaged files, when the host gave no reason of its
// own (a full disk, a read-only file is no damage: the files stay).
bool damage_code(int16_t code) {
  const char* host = db_host_error();
  if (host && *host) return false;
  return code == db_err_data_io || code == db_err_internal || code == db_err_bad_index_file;
}

bool find_handles(sidecar& s) {
  s.key = index_find(s.db, "ImKey");
  return s.key != nullptr && index_find(s.db, "ImHash") != nullptr;
}

void remove_files(const std::string& name) {
  if (db_destroy(name.c_str()) == 1) return;
  // A pair the engine will not take as a database: its files one by one.
  for (const char* ext : {".DB", ".IDX", ".JNL", ".OPN", ".IX$"}) dos_delete((name + ext).c_str());
}

// Makes it new and empty, and opens it.  It is built whole under a
// temporary name (the last letter '$': KORVELI$) and renamed into place
// once written out, so a crash leaves no half-made image catalogue under
// its own name: at worst the temporary one, removed by the next make, or
// the data file renamed without its index file, whose indexes the next
// open makes again from its (no) records.
bool make(sidecar& s) {
  db_lock_scope hold(s.name.c_str(), db_lock_mode::write);
  if (!hold.held) return fail("creating it");
  const std::string temporary = s.name.substr(0, s.name.size() - 1) + "$";
  remove_files(temporary);
  db_handle* db = db_create(temporary.c_str(), 0, columns);
  if (!db) return fail("creating it");
  for (const db_index_definition& d : index_definitions)
    if (index_create(db, d.name, d.fields) != 1) {
      fail("creating its index " + std::string(d.name));
      db_close(db);
      remove_files(temporary);
      return false;
    }
  if (db_close(db) != 1) {
    fail("creating it");
    remove_files(temporary);
    return false;
  }
  remove_files(s.name);
  if (db_rename(temporary.c_str(), s.name.c_str()) != 1) {
    fail("creating it");
    remove_files(temporary);
    return false;
  }
  s.db = db_open(s.name.c_str());
  if (!s.db || !find_handles(s)) {
    fail("opening it");
    s.close();
    return false;
  }
  return true;
}

// Makes the image catalogue again empty after finding it damaged.
bool remake(sidecar& s, const std::string& why) {
  // Held from before the close to the new files' write-out, so no other
  // program opens the files in between.
  db_lock_scope hold(s.name.c_str(), db_lock_mode::write);
  if (!hold.held) return fail("making it again");
  s.close();
  last_note = "The image catalogue " + dos_host_name((s.name + ".DB").c_str()) + " was not sound (" +
              why + "); it was made again, empty";
  remove_files(s.name);
  return make(s);
}

bool same_columns(db_handle* db) {
  if (db_field_count(db) != column_count) return false;
  const char* const* names = db_field_names(db);
  for (int i = 0; i < column_count; ++i)
    if (!names || !names[i] || strcasecmp(names[i], columns[i]) != 0) return false;
  return true;
}

// Opens it: 1, 0 when it does not exist and create is false, -1 after
// setting the problem.
int open_images(const std::string& catalogue, bool create, sidecar& s) {
  s.name = images_name(catalogue);
  if (s.name.empty()) {
    last_problem = "image catalogue: the catalogue's name leaves no name for it";
    return -1;
  }
  if (!catalogue_data_file_exists(s.name)) {
    if (!create) return 0;
    return make(s) ? 1 : -1;
  }
  s.db = db_open(s.name.c_str());
  if (!s.db) {
    int16_t code = db_error;
    if (code == db_err_not_found) {
      if (!create) return 0;
      return make(s) ? 1 : -1;
    }
    if (!damage_code(code)) {
      fail("opening it");
      return -1;
    }
    return remake(s, db_error_text(code)) ? 1 : -1;
  }
  if (!same_columns(s.db)) return remake(s, "its fields are not an image catalogue's") ? 1 : -1;
  const bool left_open = db_was_left_open(s.db) == 2;
  if (left_open || !find_handles(s)) {
    // Its indexes may not match its records (or could not be read): made
    // again from the records, which are judged by what they hold as any
    // entry is (the mark).
    if (index_rebuild_file(s.db, 0, index_definitions, 2) != 1 || !find_handles(s))
      return remake(s, "its indexes could not be made again") ? 1 : -1;
    last_note = "The image catalogue " + dos_host_name((s.name + ".IDX").c_str()) +
                (left_open ? " was left in the middle of changes" : " could not be read") +
                "; its indexes were made again from its records";
  }
  return 1;
}

// The record under the cursor of index: 1, the cursor status, -1.
int16_t read_row(db_handle* db, index_handle* index, std::size_t count, row& out) {
  int16_t length = 0;
  int16_t rc = rec_length(db, index, &length);
  if (rc != 1) return rc;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  std::vector<char*> values(count + 1, nullptr);
  rc = rec_read(db, index, values.data(), buffer.data(), static_cast<int32_t>(buffer.size()));
  if (rc != 1) return rc;
  out.assign(count, std::string());
  for (std::size_t i = 0; i < count; ++i)
    if (values[i]) out[i] = values[i];
  return 1;
}

int16_t add_row(sidecar& s, const row& r) {
  const char* values[column_count + 1];
  for (int i = 0; i < column_count; ++i) values[i] = r[static_cast<std::size_t>(i)].c_str();
  values[column_count] = nullptr;
  return rec_add(s.db, s.key, values);
}

bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Deletes every record of (tray, diskno).
bool delete_key(sidecar& s, const std::string& tray, const std::string* diskno) {
  const char* key[] = {tray.c_str(), diskno->c_str(), "", nullptr};
  int16_t rc = cur_find(s.db, s.key, key);
  if (rc == -1) return fail("looking a diskette up");
  row r;
  for (;;) {
    int16_t read = read_row(s.db, s.key, column_count, r);
    if (read == -1) return fail("reading it");
    if (read != 1 || !same(r[c_tray], tray) || !same(r[c_diskno], *diskno)) return true;
    if (rec_delete(s.db, s.key) != 1) return fail("removing a diskette's entry");
  }
}

row image_row(const image_entry& e) {
  row r(column_count);
  r[c_tray] = e.tray;
  r[c_diskno] = e.diskno;
  r[c_kind] = "I";
  r[c_path] = e.image.path;
  r[c_member] = e.image.member;
  r[c_size] = std::to_string(e.image.size);
  r[c_sha256] = e.image.sha256;
  r[c_crc32] = e.image.crc32;
  r[c_time] = e.read_time;
  r[c_mark] = e.mark;
  return r;
}

row file_row(const image_entry& e, const image_file& f) {
  row r(column_count);
  r[c_tray] = e.tray;
  r[c_diskno] = e.diskno;
  r[c_kind] = "F";
  r[c_size] = std::to_string(f.size);
  r[c_sha256] = f.sha256;
  r[c_filename] = f.name;
  return r;
}

bool add_entry(sidecar& s, const image_entry& e) {
  for (const image_file& f : e.files)
    if (add_row(s, file_row(e, f)) != 1) return fail("adding a file's entry");
  if (add_row(s, image_row(e)) != 1) return fail("adding the image's entry");
  return true;
}

uint64_t number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

void fill_entry(const row& r, image_entry& e) {
  e.tray = r[c_tray];
  e.diskno = r[c_diskno];
  e.image.path = r[c_path];
  e.image.member = r[c_member];
  e.image.size = number(r[c_size]);
  e.image.sha256 = r[c_sha256];
  e.image.crc32 = r[c_crc32];
  e.read_time = r[c_time];
  e.mark = r[c_mark];
}

// Walks the ImKey order from the key given (null: the first record),
// calling take for each entry whose image record it reaches; files are
// gathered from the file records before it.  With a tray (and a disk
// number) the walk stops past that tray (that diskette).
template <typename Take>
bool walk(sidecar& s, const std::string* tray, const std::string* diskno, bool with_files, Take take) {
  int16_t rc;
  if (tray) {
    const char* key[] = {tray->c_str(), diskno ? diskno->c_str() : "", "", nullptr};
    rc = cur_find(s.db, s.key, key);
  } else {
    rc = cur_first(s.db, s.key);
  }
  if (rc == -1) return fail("reading it");
  std::vector<image_file> files;
  std::string files_of;  // tray + '\n' + diskno of the gathered files
  row r;
  for (;;) {
    int16_t read = read_row(s.db, s.key, column_count, r);
    if (read == -1) return fail("reading it");
    if (read != 1) return true;
    if (tray && (!same(r[c_tray], *tray) || (diskno && !same(r[c_diskno], *diskno)))) return true;
    std::string place = r[c_tray] + '\n' + r[c_diskno];
    if (place != files_of) {
      files.clear();
      files_of = place;
    }
    if (r[c_kind] == "F" && with_files) {
      files.push_back({r[c_filename], number(r[c_size]), r[c_sha256]});
    } else if (r[c_kind] == "I") {
      image_entry e;
      fill_entry(r, e);
      e.files = std::move(files);
      files.clear();
      take(e);
    }
    rc = cur_next(s.db, s.key);
    if (rc == -1) return fail("reading it");
    if (rc != 1) return true;
  }
}

std::string upper(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The disk records of a tray in the open catalogue (through Idex2: tray,
// header), each as (diskno, mark).
bool tray_marks(db_handle* catalogue, const std::string& tray, std::vector<std::pair<std::string, std::string>>& out) {
  index_handle* idex2 = index_find(catalogue, "Idex2");
  if (!idex2) return false;
  const char* key[] = {tray.c_str(), "H", nullptr};
  int16_t rc = cur_find(catalogue, idex2, key);
  if (rc == -1) return false;
  row r;
  for (;;) {
    int16_t read = read_row(catalogue, idex2, field_count, r);
    if (read == -1) return false;
    if (read != 1 || !same(r[1], tray) || r[25] != "H") return true;
    out.emplace_back(r[0], images_mark_of(r));
    if (cur_next(catalogue, idex2) == -1) return false;
  }
}

// Writes the change out and closes; a failure of either is the operation's.
// The image catalogue held open between operations (images_hold), and the
// name it is held for.
sidecar held;
std::string held_name;
int held_changes = 0;  // operations since the held one was last written out
int held_batch = 32;   // operations between its write-outs

// The held image catalogue when it is the one of this catalogue, else the
// caller's own.
sidecar& pick(const std::string& catalogue, sidecar& local) {
  if (!held_name.empty() && held_name == images_name(catalogue)) {
    held.name = held_name;
    return held;
  }
  return local;
}

int finish(sidecar& s, bool ok) {
  if (!ok) {
    int16_t code = db_error;
    if (damage_code(code)) {
      std::string problem = last_problem;
      if (remake(s, db_error_text(code))) s.close();
      last_problem = problem;
    }
    s.close();
    return -1;
  }
  // The held one is written out every held_batch operations and when it
  // is let go (images_release).
  if (&s == &held && ++held_changes < held_batch) return 0;
  held_changes = 0;
  if (db_flush(s.db) != 1) {
    fail("writing it out");
    s.close();
    return -1;
  }
  if (&s == &held) return 0;  // kept open for the next
  if (!s.close()) {
    fail("closing it");
    return -1;
  }
  return 0;
}

}  // namespace

std::string images_name(const std::string& catalogue_path) {
  std::size_t cut = catalogue_path.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? "" : catalogue_path.substr(0, cut + 1);
  std::string base = cut == std::string::npos ? catalogue_path : catalogue_path.substr(cut + 1);
  std::size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  std::string name = base.substr(0, 6) + "IM";
  if (strcasecmp(name.c_str(), base.c_str()) == 0 || base.empty()) return "";
  return dir + name;
}

std::string images_mark(const catalogue_fields& d) {
  return std::string(d.volumeid) + "|" + d.datemo + "/" + d.dateda + "/" + d.dateyr + "|" + d.used +
         "|" + d.avail + "|" + d.no_files + "|" + d.no_dir + "|" + d.labeldate + "|" + d.rec_type;
}

std::string images_mark_of(const std::vector<std::string>& values) {
  catalogue_fields d{};
  for (int i = 0; i < field_count && i < static_cast<int>(values.size()); ++i)
    field_set(field_buffer_of(d, i), values[static_cast<std::size_t>(i)].c_str());
  return images_mark(d);
}

std::string images_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string images_take_note() {
  std::string note = std::move(last_note);
  last_note.clear();
  return note;
}

const std::string& images_problem() { return last_problem; }

int images_record(const std::string& catalogue, const image_entry& entry) {
  sidecar local;
  sidecar& s = pick(catalogue, local);
  if (!s.db && open_images(catalogue, true, s) != 1) return -1;
  bool ok = delete_key(s, entry.tray, &entry.diskno) && add_entry(s, entry);
  return finish(s, ok);
}

int images_forget(const std::string& catalogue, const std::string& tray, const std::string& diskno) {
  sidecar local;
  sidecar& s = pick(catalogue, local);
  int open = s.db ? 1 : open_images(catalogue, false, s);
  if (open != 1) return open;
  return finish(s, delete_key(s, tray, &diskno));
}

int images_renumber(const std::string& catalogue, const std::string& tray,
                    const std::vector<image_renumbering>& moves) {
  sidecar local;
  sidecar& s = pick(catalogue, local);
  int open = s.db ? 1 : open_images(catalogue, false, s);
  if (open != 1) return open;
  std::vector<image_entry> moved;
  bool ok = walk(s, &tray, nullptr, true, [&](image_entry& e) {
    for (const image_renumbering& m : moves)
      if (same(e.diskno, m.from) && e.mark == m.mark) {
        e.diskno = m.to;
        moved.push_back(std::move(e));
        return;
      }
  });
  // Every entry of a number moved is taken out before any is put back, so
  // two diskettes that swap numbers never meet under one.
  for (const image_renumbering& m : moves)
    if (ok) ok = delete_key(s, tray, &m.from);
  for (const image_entry& e : moved)
    if (ok) ok = add_entry(s, e);
  return finish(s, ok);
}

void images_hold(const std::string& catalogue, int batch) {
  if (!held_name.empty()) images_release();
  held_name = images_name(catalogue);
  held_batch = batch > 0 ? batch : 1;
}

void images_ready(const std::string& catalogue) {
  if (held_name.empty() || held_name != images_name(catalogue)) return;
  // (What goes wrong here is found again, and said, by the first use.)
  if (!held.db && open_images(catalogue, false, held) != 1) {
    held.close();
    return;
  }
  if (held.db) db_ready_for_changes(held.db);
}

int images_release() {
  int rc = 0;
  if (held.db && db_flush(held.db) != 1) {
    fail("writing it out");
    rc = -1;
  }
  if (!held.close() && rc == 0) {
    fail("closing it");
    rc = -1;
  }
  held_name.clear();
  held_changes = 0;
  return rc;
}

int images_destroy(const std::string& catalogue) {
  std::string name = images_name(catalogue);
  if (name == held_name) held.close();
  if (name.empty() || !catalogue_data_file_exists(name)) return 0;
  if (db_destroy(name.c_str()) != 1) {
    fail("removing it");
    return -1;
  }
  return 0;
}

int images_find(const std::string& catalogue, const std::string& tray, const std::string& diskno,
                image_entry& out, bool with_files) {
  sidecar local;
  sidecar& s = pick(catalogue, local);
  int open = s.db ? 1 : open_images(catalogue, false, s);
  if (open != 1) return open;
  bool found = false;
  bool ok = walk(s, &tray, &diskno, with_files, [&](image_entry& e) {
    out = std::move(e);
    found = true;
  });
  if (finish(s, ok) != 0) return -1;
  return found ? 1 : 0;
}

int images_all(const std::string& catalogue, std::vector<image_entry>& out, bool with_files) {
  sidecar local;
  sidecar& s = pick(catalogue, local);
  int open = s.db ? 1 : open_images(catalogue, false, s);
  if (open != 1) return open;
  bool ok = walk(s, nullptr, nullptr, with_files, [&](image_entry& e) { out.push_back(std::move(e)); });
  return finish(s, ok);
}

diskette_state images_diskette_state(db_handle* catalogue, index_handle* idex1, const image_entry& entry) {
  const char* key[] = {entry.diskno.c_str(), entry.tray.c_str(), "H", nullptr};
  int16_t rc = cur_find(catalogue, idex1, key);
  if (rc == -1) return diskette_state::failed;
  if (rc != 2) return diskette_state::gone;
  row r;
  int16_t read = read_row(catalogue, idex1, field_count, r);
  if (read == -1) return diskette_state::failed;
  if (read != 1) return diskette_state::gone;
  return images_mark_of(r) == entry.mark ? diskette_state::present : diskette_state::other;
}

int images_tidy(const std::string& catalogue, db_handle* open_catalogue, index_handle* idex1) {
  sidecar local;
  sidecar& s = pick(catalogue, local);
  int open = s.db ? 1 : open_images(catalogue, false, s);
  if (open != 1) return open;
  std::vector<image_entry> stale;
  std::set<std::pair<std::string, std::string>> claimed;  // diskettes with a trusted entry
  bool failed = false;
  bool ok = walk(s, nullptr, nullptr, true, [&](image_entry& e) {
    diskette_state state = images_diskette_state(open_catalogue, idex1, e);
    if (state == diskette_state::failed) failed = true;
    if (state == diskette_state::present) claimed.insert({upper(e.tray), upper(e.diskno)});
    if (state == diskette_state::gone || state == diskette_state::other) stale.push_back(std::move(e));
  });
  // A stale entry goes back to the diskette of its tray that carries its
  // mark, when exactly one does and no trusted entry has it (a re-order
  // cut short between the two write-outs); any other is dropped.
  std::vector<image_entry> moved;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> trays;  // tray -> (diskno, mark)
  for (image_entry& e : stale) {
    if (failed) break;
    auto known = trays.find(upper(e.tray));
    if (known == trays.end()) {
      std::vector<std::pair<std::string, std::string>> disks;
      if (!tray_marks(open_catalogue, e.tray, disks)) failed = true;
      known = trays.emplace(upper(e.tray), std::move(disks)).first;
    }
    std::vector<std::string> candidates;
    for (const auto& [diskno, mark] : known->second)
      if (mark == e.mark && !claimed.count({upper(e.tray), upper(diskno)})) candidates.push_back(diskno);
    if (candidates.size() != 1) continue;
    claimed.insert({upper(e.tray), upper(candidates[0])});
    moved.push_back(e);
    moved.back().diskno = candidates[0];
  }
  if (failed) {
    last_problem = "image catalogue: reading the catalogue: " + engine_reason();
    ok = false;
  }
  for (const image_entry& e : stale)
    if (ok) ok = delete_key(s, e.tray, &e.diskno);
  for (const image_entry& e : moved)
    if (ok) ok = delete_key(s, e.tray, &e.diskno) && add_entry(s, e);
  // File records left without their image record (an entry cut short).
  if (ok) {
    std::vector<std::pair<std::string, std::string>> places;  // (tray, diskno) without an image record
    std::vector<std::pair<std::string, std::string>> orphans;
    bool has_image = true;
    row r;
    int16_t rc = cur_first(s.db, s.key);
    while (rc == 1 && read_row(s.db, s.key, column_count, r) == 1) {
      if (places.empty() || !same(places.back().first, r[c_tray]) || !same(places.back().second, r[c_diskno])) {
        if (!has_image) orphans.push_back(places.back());
        places.emplace_back(r[c_tray], r[c_diskno]);
        has_image = false;
      }
      if (r[c_kind] == "I") has_image = true;
      rc = cur_next(s.db, s.key);
    }
    if (rc == -1) ok = fail("reading it");
    if (!has_image) orphans.push_back(places.back());
    for (const auto& [tray, disk] : orphans)
      if (ok) ok = delete_key(s, tray, &disk);
  }
  if (ok && (db_flush(s.db) != 1 || index_rebuild_file(s.db, 0, index_definitions, 2) != 1 || !find_handles(s)))
    ok = fail("building its index file again");
  if (finish(s, ok) != 0) return -1;
  return static_cast<int>(stale.size() - moved.size());
}

int images_make_empty(const std::string& catalogue, const std::string& why) {
  if (images_name(catalogue) == held_name) held.close();
  sidecar s;
  s.name = images_name(catalogue);
  if (s.name.empty()) return 0;
  if (!remake(s, why)) return -1;
  return finish(s, true);
}
