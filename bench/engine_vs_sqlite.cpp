// Korvel's engine against SQLite on the catalogue's own work, both sides
// in one run, interleaved, several repetitions; medians and ratios.
//
//   bench_engine_vs_sqlite [--sizes 10000,100000,1000000] [--reps 3]
//                          [--dir DIR] [--buffers N] [--only WORK,...]
//
// --only add,find,scan,delete,new-index,rebuild runs only the work named
// (without add, on the files a former run of the same size left in DIR;
// where there are none, or a run broken off left them unfinished, both
// catalogues are made first, untimed).
//
// The records are realistic catalogue records made by a fixed generator:
// diskettes of one disk record and 5 to 120 file records, common file
// names (README.TXT, INSTALL.EXE ...) repeated across diskettes, the rest
// numbered.  Korvel stores them through the engine (rec_add, the 27 fields
// and eleven indexes of catalogue/catalogue.h); SQLite gets a table of the
// same 27 columns, TEXT COLLATE NOCASE, and the same eleven indexes.  Every
// measurement runs in a child process of its own (peak memory is that
// child's maximum resident set), on files in the page cache (DIR, default
// /tmp/korvel-evs):
//
//   add            bulk add of N records.  SQLite in one transaction with
//                  synchronous=OFF and =FULL, and one transaction per row
//                  (autocommit) for the smaller sizes; Korvel written out
//                  at the end, and (against autocommit FULL) written out
//                  after every record
//   find-name      10,000 exact finds by file name (Idex4), each record read
//   find-disk      10,000 exact finds by disk and tray (Idex1)
//   scan           every record in the order of Idex4
//   delete         10% of the records at random (the first file record of
//                  a random diskette, through Idex1), then written out
//   new-index      "Create New Index file" (index_rebuild_file with the
//                  eleven indexes) against REINDEX
//   rebuild        "Rebuild Data file" (db_copy, after the delete) against
//                  VACUUM
//
// The order of the two sides alternates between repetitions.  The table
// gives the median seconds, the ratio Korvel / SQLite (below 1: Korvel is
// faster), and each side's median peak memory; then the file sizes.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "engine/engine.h"
#include "platform/buffer_count.h"

namespace {

// ---- records ----------------------------------------------------------

const char* const common_names[] = {
    "README.TXT", "INSTALL.EXE", "SETUP.EXE",   "COMMAND.COM", "AUTOEXEC.BAT", "CONFIG.SYS",
    "READ.ME",    "INSTALL.BAT", "LICENSE.TXT", "FILE_ID.DIZ", "MOUSE.COM",    "ANSI.SYS",
    "GO.BAT",     "HELP.TXT",    "ORDER.FRM",   "VENDOR.DOC",  "MANUAL.DOC",   "DATA.DAT"};
const char* const extensions[] = {"EXE", "COM", "TXT", "DOC", "BAS", "C", "H", "DAT", "ZIP", "PAS"};
const char* const categories[] = {"GAMES",   "UTILITIES", "BUSINESS", "GRAPHICS", "MUSIC",  "EDUCATION",
                                  "LANGUAGE", "DATABASE", "WORD PROC", "COMMS",   "BACKUP", "DEMOS"};
const char* const subjects[] = {"ARCADE",  "ADVENTURE", "DISK",    "PRINTER", "SPREADSHEET", "PAINT",
                                "MIDI",    "MATH",      "BASIC",   "PASCAL",  "MAILING",     "MODEM",
                                "ARCHIVE", "FONTS",     "STRATEGY", "SHELL",  "ACCOUNTING",  "CAD",
                                "SCIENCE", "GEOGRAPHY"};
const char* const title_words[] = {"Shareware", "Collection", "Volume", "Tools", "Games", "Disk",
                                   "Utilities", "Library",    "Best",   "Of",    "PC",    "Classic"};

// One catalogue record: the 27 values in field order.
struct record {
  // The generator writes these slots by position; the SQLite insert binds slot f to parameter f +
  // 1, so both sides store the same value in the same column.
  std::string v[field_count];
  // Holds pointers into v, with one extra slot for the closing null. The pointers go stale as soon
  // as v changes, so rec_add gets a freshly built table for each record.
  const char* table[field_count + 1];
  // Rebuilds the table on each call and returns it. The result belongs to the record and is good
  // until the next change to v or the end of the record.
  const char* const* values() {
    for (int i = 0; i < field_count; i++) table[i] = v[i].c_str();
    table[field_count] = nullptr;
    return table;
  }
};

// The fixed sequence of records: per diskette its disk record, then its
// file records.
struct generator {
  // The fixed seed makes each new generator in a run repeat the same sequence. The add,
  // make_targets and both deletes rely on this to agree about which diskettes exist without
  // passing data between processes.
  std::mt19937_64 rng{1991};
  // disk is the number of diskettes begun so far, counted from 1 after the first record.
  // files_left starts at 0, so the first call to next makes a disk record.
  int disk = 0, files_left = 0;
  int files_of_disk = 0;
  // Gives 0 to n - 1; n must be above 0. Each call uses up one number of the sequence, so adding,
  // removing or moving a pick changes the records that follow.
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }
  static std::string date(int m, int d, int y) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%02d", m, d, y);
    return b;
  }
  // Makes one record per call: a disk record when the current diskette has no files left,
  // otherwise its next file record. A run of n records may therefore stop in the middle of a
  // diskette.
  void next(record& r) {
    // The caller passes the same record again and again, and each kind of record fills only some
    // fields. Without the clearing, a file record would keep the title and category of its
    // diskette.
    for (auto& s : r.v) s.clear();
    if (files_left == 0) {
      disk++;
      // pick(116) gives 0 to 115, hence 5 to 120 file records, about 62 on average.
      files_of_disk = files_left = 5 + pick(116);
      // Disk numbers run from 1 to 999 and then start over in the next tray: diskette 999 is disk
      // 999 in tray 1, diskette 1000 is disk 1 in tray 2. make_targets and both deletes repeat
      // this formula and must change along with it.
      r.v[0] = std::to_string(1 + (disk - 1) % 999);
      r.v[1] = std::to_string(1 + (disk - 1) / 999);
      r.v[2] = std::string(title_words[pick(12)]) + " " + title_words[pick(12)] + " " +
               std::to_string(pick(100));
      r.v[3] = categories[pick(12)];
      r.v[4] = subjects[pick(20)];
      r.v[5] = std::to_string(1 + pick(12));
      r.v[6] = std::to_string(1 + pick(28));
      r.v[7] = std::to_string(85 + pick(10));
      // Three diskettes in four get a volume label, and the labels repeat after 700 diskettes; the
      // rest share one text.
      r.v[8] = pick(4) ? "VOL" + std::to_string(disk % 700) : "NO LABEL";
      r.v[9] = std::to_string(files_of_disk);
      r.v[10] = std::to_string(pick(4));
      r.v[11] = std::to_string(10000 + pick(1400000));
      r.v[12] = std::to_string(pick(400000));
      r.v[22] = date(1 + pick(12), 1 + pick(28), 90 + pick(5));
      if (pick(3) == 0) r.v[23] = "Backup copy of the original diskette";
      // Only disk records get this H. The finds by disk and tray ask for it as their third key
      // value, which separates the disk record from the file records with the same disk and tray.
      r.v[25] = "H";
      r.v[26] = "D";
      // Kept outside the record because the next call clears it; the file records that follow copy
      // their disk and tray from here.
      last_disk[0] = r.v[0];
      last_disk[1] = r.v[1];
      return;
    }
    files_left--;
    r.v[0] = last_disk[0];
    r.v[1] = last_disk[1];
    // Four names in ten come from the 18 common ones, so the file name index holds long runs of
    // equal keys. The others are spread over 60,000 numbers and ten extensions.
    if (pick(10) < 4) {
      r.v[13] = common_names[pick(18)];
    } else {
      char b[24];
      std::snprintf(b, sizeof b, "F%05d.%s", pick(60000), extensions[pick(10)]);
      r.v[13] = b;
    }
    r.v[14] = pick(20) ? "File" : "Directory";
    r.v[15] = date(1 + pick(12), 1 + pick(28), 85 + pick(10));
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d %s", 1 + pick(12), pick(60), pick(2) ? "am" : "pm");
    r.v[16] = t;
    r.v[17] = std::to_string(pick(300000));
    if (pick(8) == 0) r.v[18] = "*";
    if (pick(30) == 0) r.v[19] = "*";
    if (pick(2)) r.v[21] = "*";
    // The R marks a file record. make_targets selects by it, and the finds by name give it as the
    // second key value.
    r.v[26] = "R";
  }
  std::string last_disk[2];
};

// The finds' targets: 10,000 file names and 10,000 (disk, tray) pairs of
// records that exist, in a fixed random order.
struct targets {
  // Diskettes begun within the n records, the last one perhaps with only part of its files. Used
  // for the heading of the results.
  long disks = 0;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> pairs;
};

// Runs through the same n records that the add stores and samples from them, so the targets exist
// in both stores. A second random source is used for the choice, which leaves the generator's own
// sequence untouched.
targets make_targets(long n) {
  targets t;
  generator g;
  record r;
  std::mt19937_64 rng(7);
  for (long i = 0; i < n; i++) {
    g.next(r);
    // Keeps about 12,000 file records whatever the size: at n = 1,000,000 a record has a chance of
    // 1.2%, at n = 10,000 the test is true for each file record. The surplus over 10,000 allows
    // for chance and for the disk records left out.
    if (r.v[26] == "R" && rng() % static_cast<uint64_t>(n) < 12000) t.names.push_back(r.v[13]);
  }
  t.disks = g.disk;
  // Without the shuffle the names would be looked up in the order they were added, which would
  // favour records lying close together.
  std::shuffle(t.names.begin(), t.names.end(), rng);
  // At n = 10,000 fewer names than this remain, since some of the records are disk records. The
  // finds then go round the list again by taking the index modulo its size.
  if (t.names.size() > 10000) t.names.resize(10000);
  // Diskettes are drawn with repetition. Each number from 1 to g.disk has its disk record among
  // the n, because that record comes before its files.
  for (int i = 0; i < 10000; i++) {
    int d = 1 + static_cast<int>(rng() % static_cast<uint64_t>(g.disk));
    t.pairs.push_back({std::to_string(1 + (d - 1) % 999), std::to_string(1 + (d - 1) / 999)});
  }
  return t;
}

// ---- files --------------------------------------------------------------

bool copy_file(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  std::vector<char> b(1 << 20);
  ssize_t n;
  bool ok = true;
  // A short write counts as a failure, though the loop still reads on to the end. The loop stops
  // at 0 for the end of the file or below 0 for a read error, and the return value tells the two
  // apart.
  while ((n = read(in, b.data(), b.size())) > 0)
    if (write(out, b.data(), static_cast<size_t>(n)) != n) ok = false;
  close(in);
  close(out);
  return ok && n == 0;
}

// Gives -1 when the file cannot be examined.
long long file_size(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

// Called in the child processes by both sides. The exit code makes in_child throw the timing away,
// and _exit leaves unwritten the copy of the parent's buffered standard output that the child got
// from fork.
void fail(const char* what) {
  std::fprintf(stderr, "failed: %s (engine code %d)\n", what, db_error);
  _exit(3);
}

// ---- the Korvel side ------------------------------------------------------

int16_t buffers = buffer_count_default;

// Each child starts the engine for itself, so no measurement begins with buffers filled by an
// earlier one.
void korvel_start() {
  if (db_init(buffers, 512) != 1) fail("db_init");
}

// Creating the catalogue is part of the timed work, as creating the table and indexes is in
// sqlite_add. With write_out_each the engine is flushed after each record, to stand against one
// SQLite transaction per row.
void korvel_add(long n, bool write_out_each) {
  korvel_start();
  // This call reports success with 0, while the engine calls around it report it with 1.
  if (catalogue_store_create("EVS", nullptr) != 0) fail("create");
  db_handle* db = db_open("EVS");
  if (!db) fail("open");
  generator g;
  record r;
  for (long i = 0; i < n; i++) {
    g.next(r);
    if (rec_add(db, nullptr, r.values()) != 1) fail("rec_add");
    if (write_out_each && db_flush(db) != 1) fail("db_flush");
  }
  // Closing belongs to the timed work: without it the add would be measured before its data had
  // been written out.
  if (db_close(db) != 1) fail("close");
  db_shutdown();
}

// Receives the record contents in the finds and the scan; read_row uses it too, as a place to put
// the bytes it reads.
char read_buffer[4096];
char* read_fields[field_count + 1];

// Looks up the 10,000 targets through one index and reads each record found. sqlite_finds takes
// the same targets in the same order.
void korvel_finds(const targets& t, bool by_name) {
  korvel_start();
  db_handle* db = db_open("EVS");
  if (!db) fail("open");
  index_handle* ix = index_find(db, by_name ? "Idex4" : "Idex1");
  long found = 0;
  for (int i = 0; i < 10000; i++) {
    const char* values[3];
    if (by_name) {
      values[0] = t.names[static_cast<size_t>(i) % t.names.size()].c_str();
      values[1] = "R";
    } else {
      values[0] = t.pairs[static_cast<size_t>(i)].first.c_str();
      values[1] = t.pairs[static_cast<size_t>(i)].second.c_str();
      values[2] = "H";
    }
    // A result of 2 is the exact match; other results are passed over without reading a record.
    if (cur_find(db, ix, values) == 2) {
      if (rec_read(db, ix, read_fields, read_buffer, sizeof read_buffer) != 1) fail("rec_read");
      found++;
    }
  }
  // Guards the timing: finds that miss skip the read and would look fast. Fewer than 9,000 hits
  // out of 10,000 makes the measurement fail.
  if (found < 9000) fail("finds found too little");
  db_close(db);
  db_shutdown();
}

void korvel_scan() {
  korvel_start();
  db_handle* db = db_open("EVS");
  if (!db) fail("open");
  index_handle* ix = index_find(db, "Idex4");
  // Walks the index from its first entry and stops at the first result other than 1.
  for (int r = cur_first(db, ix); r == 1; r = cur_next(db, ix))
    if (rec_read(db, ix, read_fields, read_buffer, sizeof read_buffer) != 1) fail("rec_read");
  db_close(db);
  db_shutdown();
}

void korvel_delete(long n) {
  korvel_start();
  db_handle* db = db_open("EVS");
  if (!db) fail("open");
  index_handle* ix = index_find(db, "Idex1");
  // The same seed as in sqlite_delete, so both sides draw the same diskettes in the same order.
  std::mt19937_64 rng(99);
  generator g;
  record r;
  // Replays the records only to learn how many diskettes there are. This runs inside the timed
  // work, here and in sqlite_delete alike.
  for (long i = 0; i < n; i++) g.next(r);  // the number of diskettes
  long deleted = 0;
  // Counts deletions, not draws: for n = 10,000 it goes on until 1,000 records are gone.
  while (deleted < n / 10) {
    int d = 1 + static_cast<int>(rng() % static_cast<uint64_t>(g.disk));
    std::string disk = std::to_string(1 + (d - 1) % 999), tray = std::to_string(1 + (d - 1) / 999);
    const char* values[] = {disk.c_str(), tray.c_str(), ""};
    // A diskette may be drawn more often than it has files. Once none is left the find is not
    // exact, the draw is not counted and another diskette is tried.
    if (cur_find(db, ix, values) != 2) continue;
    if (rec_delete(db, ix) != 1) fail("rec_delete");
    deleted++;
  }
  if (db_close(db) != 1) fail("close");
  db_shutdown();
}

void korvel_new_index() {
  korvel_start();
  db_handle* db = db_open("EVS");
  if (!db) fail("open");
  // The definitions are taken from the catalogue's own table, the one sqlite_add builds its
  // indexes from, so both sides rebuild the same set.
  db_index_definition defs[catalogue_index_count];
  for (int i = 0; i < catalogue_index_count; i++)
    defs[i] = {catalogue_indexes[i].name, catalogue_indexes[i].keys};
  if (index_rebuild_file(db, 512, defs, catalogue_index_count) != 1) fail("index_rebuild_file");
  if (db_close(db) != 1) fail("close");
  db_shutdown();
}

void korvel_rebuild() {
  korvel_start();
  // Writes the result under a second name and leaves EVS in place; the setup in main removes the
  // EVSCOPY files of the previous repetition first.
  if (db_copy("EVS", "EVSCOPY", nullptr, 0) != 1) fail("db_copy");
  db_shutdown();
}

// ---- the SQLite side ------------------------------------------------------

void sql(sqlite3* s, const std::string& text) {
  char* error = nullptr;
  if (sqlite3_exec(s, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", text.c_str(), error ? error : "?");
    _exit(3);
  }
}

// The synchronous setting belongs to the connection and is not stored in the database, so it is
// given at each open. The file name is relative: the child's directory, and the renames in main,
// decide which database is opened.
sqlite3* sqlite_open(const char* sync) {
  sqlite3* s = nullptr;
  if (sqlite3_open("evs.sqlite", &s) != SQLITE_OK) fail("sqlite3_open");
  sql(s, std::string("PRAGMA synchronous=") + sync);
  return s;
}

void sqlite_add(long n, const char* sync, bool autocommit) {
  unlink("evs.sqlite");
  // A rollback journal left beside a new database of the same name could be taken for its own and
  // played back into it.
  unlink("evs.sqlite-journal");
  sqlite3* s = sqlite_open(sync);
  std::string create = "CREATE TABLE catalogue (";
  for (int i = 0; i < field_count; i++)
    create += std::string(i ? ", " : "") + field_names[i] + " TEXT COLLATE NOCASE";
  sql(s, create + ")");
  // The indexes exist before the first row, so each insert has to maintain them; creating them
  // afterwards would measure a different kind of work.
  for (const catalogue_index_def& d : catalogue_indexes) {
    std::string ix = std::string("CREATE INDEX ") + d.name + " ON catalogue (";
    // The key list ends with a null pointer.
    for (int k = 0; d.keys[k]; k++) ix += std::string(k ? ", " : "") + d.keys[k];
    sql(s, ix + ")");
  }
  std::string insert = "INSERT INTO catalogue VALUES (";
  for (int i = 0; i < field_count; i++) insert += i ? ", ?" : "?";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s, (insert + ")").c_str(), -1, &st, nullptr);
  // Without this BEGIN each insert is a transaction of its own, which is the autocommit case.
  if (!autocommit) sql(s, "BEGIN");
  generator g;
  record r;
  for (long i = 0; i < n; i++) {
    g.next(r);
    // SQLITE_STATIC makes SQLite use the strings in place. They must stay unchanged until the step
    // is done, which holds because r is refilled only at the top of the next round.
    for (int f = 0; f < field_count; f++)
      sqlite3_bind_text(st, f + 1, r.v[f].data(), static_cast<int>(r.v[f].size()), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) fail("sqlite insert");
    sqlite3_reset(st);
  }
  if (!autocommit) sql(s, "COMMIT");
  // The statement must go before the connection, since sqlite3_close refuses to close while a
  // prepared statement is open.
  sqlite3_finalize(st);
  sqlite3_close(s);
}

// Asks for the text of each column so that SQLite really fetches the whole row, as rec_read does
// on the other side. Storing the first byte in a global keeps the result in use.
void read_row(sqlite3_stmt* st) {
  for (int f = 0; f < field_count; f++) {
    const unsigned char* t = sqlite3_column_text(st, f);
    if (t) read_buffer[f] = static_cast<char>(t[0]);
  }
}

void sqlite_finds(const targets& t, bool by_name) {
  sqlite3* s = sqlite_open("FULL");
  sqlite3_stmt* st = nullptr;
  // Each query compares the columns in the key order of the index it stands against, and LIMIT 1
  // stops at the first match as cur_find does.
  const char* q = by_name ? "SELECT * FROM catalogue WHERE filename = ? AND rec_type = 'R' "
                            "ORDER BY filename, rec_type LIMIT 1"
                          : "SELECT * FROM catalogue WHERE diskno = ? AND disktray = ? AND header = 'H' "
                            "ORDER BY diskno, disktray, header LIMIT 1";
  sqlite3_prepare_v2(s, q, -1, &st, nullptr);
  // One transaction around the finds, so that SQLite does not take and release its file lock
  // 10,000 times.
  sql(s, "BEGIN");
  long found = 0;
  for (int i = 0; i < 10000; i++) {
    if (by_name) {
      const std::string& n = t.names[static_cast<size_t>(i) % t.names.size()];
      sqlite3_bind_text(st, 1, n.data(), static_cast<int>(n.size()), SQLITE_STATIC);
    } else {
      const auto& d = t.pairs[static_cast<size_t>(i)];
      sqlite3_bind_text(st, 1, d.first.data(), static_cast<int>(d.first.size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 2, d.second.data(), static_cast<int>(d.second.size()), SQLITE_STATIC);
    }
    if (sqlite3_step(st) == SQLITE_ROW) {
      read_row(st);
      found++;
    }
    // A statement must be reset before new values can be bound to it.
    sqlite3_reset(st);
  }
  if (found < 9000) fail("sqlite finds found too little");
  sql(s, "COMMIT");
  sqlite3_finalize(st);
  sqlite3_close(s);
}

void sqlite_scan() {
  sqlite3* s = sqlite_open("FULL");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s, "SELECT * FROM catalogue ORDER BY filename, rec_type", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) read_row(st);
  sqlite3_finalize(st);
  sqlite3_close(s);
}

void sqlite_delete(long n) {
  sqlite3* s = sqlite_open("FULL");
  sqlite3_stmt* st = nullptr;
  // The inner query finds one rowid through the index on disk and tray, and the outer one deletes
  // that row, so one step removes at most one record.
  sqlite3_prepare_v2(s,
                     "DELETE FROM catalogue WHERE rowid = (SELECT rowid FROM catalogue WHERE "
                     "diskno = ? AND disktray = ? AND header = '' ORDER BY diskno, disktray, header "
                     "LIMIT 1)",
                     -1, &st, nullptr);
  std::mt19937_64 rng(99);
  generator g;
  record r;
  for (long i = 0; i < n; i++) g.next(r);
  long deleted = 0;
  // A single transaction, to match the Korvel side, which does not flush until it closes.
  sql(s, "BEGIN");
  while (deleted < n / 10) {
    int d = 1 + static_cast<int>(rng() % static_cast<uint64_t>(g.disk));
    std::string disk = std::to_string(1 + (d - 1) % 999), tray = std::to_string(1 + (d - 1) / 999);
    sqlite3_bind_text(st, 1, disk.data(), static_cast<int>(disk.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, tray.data(), static_cast<int>(tray.size()), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) fail("sqlite delete");
    sqlite3_reset(st);
    // The step also ends normally when no row matched; the change count tells whether a record
    // really went.
    if (sqlite3_changes(s) == 1) deleted++;
  }
  sql(s, "COMMIT");
  sqlite3_finalize(st);
  sqlite3_close(s);
}

// Runs one statement outside a transaction, which VACUUM requires.
void sqlite_plain(const char* statement) {
  sqlite3* s = sqlite_open("FULL");
  sql(s, statement);
  sqlite3_close(s);
}

// ---- measuring -------------------------------------------------------------

// The stamp beside a finished pair of catalogues: the number of records
// both sides hold.  Removed before an add starts, written once both sides
// have finished theirs, so a run broken off never leaves files that look
// made.
const char* const made_stamp = "MADE";

void stamp_remove(const std::string& dir) { unlink((dir + "/" + made_stamp).c_str()); }

void stamp_write(const std::string& dir, long n) {
  FILE* f = std::fopen((dir + "/" + made_stamp).c_str(), "w");
  if (!f) return;
  std::fprintf(f, "%ld\n", n);
  std::fclose(f);
}

bool stamp_says(const std::string& dir, long n) {
  FILE* f = std::fopen((dir + "/" + made_stamp).c_str(), "r");
  if (!f) return false;
  long held = -1;
  bool ok = std::fscanf(f, "%ld", &held) == 1 && held == n;
  std::fclose(f);
  return ok && file_size(dir + "/EVS.DB") > 0 && file_size(dir + "/EVS.IDX") > 0 &&
         file_size(dir + "/evs.sqlite") > 0;
}

struct measure {
  // Stays at -1 when the measurement failed; pair in main leaves such a result out.
  double seconds = -1;
  long peak_kb = 0;
};

// Runs setup (untimed) and work (timed) in a child process in `dir`.
measure in_child(const std::string& dir, const std::function<void()>& setup,
                 const std::function<void()>& work) {
  // The child has its own memory, so the measured time comes back through this pipe.
  int p[2];
  if (pipe(p) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (chdir(dir.c_str()) != 0) _exit(2);
    // Setup is not timed, but it runs in the same child, so the memory it uses counts towards the
    // peak.
    if (setup) setup();
    auto start = std::chrono::steady_clock::now();
    work();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (write(p[1], &s, sizeof s) != sizeof s) _exit(2);
    _exit(0);
  }
  // The parent must give up its own write end. Otherwise the read below would wait forever when a
  // child dies without sending a time, since the pipe would never report its end.
  close(p[1]);
  measure m;
  double s = -1;
  if (read(p[0], &s, sizeof s) == sizeof s) m.seconds = s;
  close(p[0]);
  int status = 0;
  struct rusage ru{};
  // wait4 reports the usage of this one child. The usage figure for children in general would keep
  // the largest peak seen so far and hide the smaller ones after it.
  wait4(pid, &status, 0, &ru);
  // A child that ended badly makes the result invalid even if a time has arrived.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m.seconds = -1;
  m.peak_kb = ru.ru_maxrss;
  return m;
}

// Sorts its own copy, so the caller's list keeps its order. An even count gives the mean of the
// two middle values: 1, 2, 4, 10 gives 3. An empty list gives -1.
double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One line of the results table. The times and peaks gather over the repetitions, and the two
// sides may hold different counts when a measurement failed.
struct row {
  std::string what, korvel_label, sqlite_label;
  std::vector<double> k, s;
  std::vector<double> k_mem, s_mem;
};

// Counts a megabyte as 1,000,000 bytes, so 2,500,000 gives 2.5 MB; the peak memory columns divide
// kilobytes by 1024 instead.
std::string human(long long bytes) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes = {10000, 100000, 1000000};
  int reps = 3;
  std::string base = "/tmp/korvel-evs";
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--sizes") {
      sizes.clear();
      for (char* t = std::strtok(argv[i + 1], ","); t; t = std::strtok(nullptr, ","))
        sizes.push_back(std::atol(t));
    } else if (a == "--reps") {
      reps = std::atoi(argv[i + 1]);
    } else if (a == "--dir") {
      base = argv[i + 1];
    } else if (a == "--buffers") {
      buffers = static_cast<int16_t>(std::atoi(argv[i + 1]));
    } else if (a == "--only") {
      only = std::string(",") + argv[i + 1] + ",";
    }
  }
  mkdir(base.c_str(), 0755);
  std::printf("engine pool: %d buffers; %d repetitions; files in %s\n", buffers, reps, base.c_str());
  for (long n : sizes) {
    std::string dir = base + "/n" + std::to_string(n);
    mkdir(dir.c_str(), 0755);
    std::string kdb = dir + "/EVS.DB", kidx = dir + "/EVS.IDX", sdb = dir + "/evs.sqlite";
    std::vector<row> rows;
    auto add_row = [&](const std::string& what, const std::string& kl, const std::string& sl) -> row& {
      for (row& r : rows)
        if (r.what == what && r.korvel_label == kl && r.sqlite_label == sl) return r;
      rows.push_back({what, kl, sl, {}, {}, {}, {}});
      return rows.back();
    };
    targets t = make_targets(n);
    long long sizes_after_add[2] = {0, 0}, sizes_after_rebuild[2] = {0, 0};
    auto wanted = [&](const char* work) { return only.empty() || only.find(std::string(",") + work + ",") != std::string::npos; };
    for (int rep = 0; rep < reps; rep++) {
      bool korvel_first = rep % 2 == 0;
      // One pair: Korvel and SQLite in the order of this repetition.
      auto pair = [&](row& r, const std::function<measure()>& k, const std::function<measure()>& s) {
        measure mk, ms;
        if (korvel_first) {
          mk = k();
          ms = s();
        } else {
          ms = s();
          mk = k();
        }
        if (mk.seconds >= 0) {
          r.k.push_back(mk.seconds);
          r.k_mem.push_back(static_cast<double>(mk.peak_kb));
        }
        if (ms.seconds >= 0) {
          r.s.push_back(ms.seconds);
          r.s_mem.push_back(static_cast<double>(ms.peak_kb));
        }
      };
      auto k_add = [&](bool each) {
        return in_child(dir, [] { unlink("EVS.DB"); unlink("EVS.IDX"); unlink("EVS.OPN"); },
                        [&] { korvel_add(n, each); });
      };
      auto s_add = [&](const char* sync, bool autocommit) {
        return in_child(dir, nullptr, [&] { sqlite_add(n, sync, autocommit); });
      };
      if (wanted("add")) stamp_remove(dir);
      if (wanted("add") && n <= 10000) {
        pair(add_row("add", "write-out per record", "autocommit, sync FULL"),
             [&] { return k_add(true); }, [&] { return s_add("FULL", true); });
      }
      if (wanted("add") && n <= 100000) {
        pair(add_row("add", "write-out at the end", "autocommit, sync OFF"),
             [&] { return k_add(false); }, [&] { return s_add("OFF", true); });
      }
      if (wanted("add")) {
        pair(add_row("add", "write-out at the end", "1 transaction, sync FULL"),
             [&] { return k_add(false); }, [&] { return s_add("FULL", false); });
        pair(add_row("add", "write-out at the end", "1 transaction, sync OFF"),
             [&] { return k_add(false); }, [&] { return s_add("OFF", false); });
        if (file_size(kdb) > 0 && file_size(sdb) > 0) stamp_write(dir, n);
      } else if (!stamp_says(dir, n)) {
        // The other work needs both catalogues of n records: made here,
        // untimed, as the last add above makes them.
        std::fprintf(stderr, "n=%ld: making the catalogues (untimed)\n", n);
        measure mk = k_add(false), ms = s_add("OFF", false);
        if (mk.seconds < 0 || ms.seconds < 0) {
          std::fprintf(stderr, "n=%ld: the catalogues could not be made\n", n);
          return 3;
        }
        stamp_write(dir, n);
      }
      sizes_after_add[0] = file_size(kdb) + file_size(kidx);
      sizes_after_add[1] = file_size(sdb);
      if (wanted("find")) {
      pair(add_row("find-name", "Idex4", "index on filename"),
           [&] { return in_child(dir, nullptr, [&] { korvel_finds(t, true); }); },
           [&] { return in_child(dir, nullptr, [&] { sqlite_finds(t, true); }); });
      pair(add_row("find-disk", "Idex1", "index on diskno, disktray"),
           [&] { return in_child(dir, nullptr, [&] { korvel_finds(t, false); }); },
           [&] { return in_child(dir, nullptr, [&] { sqlite_finds(t, false); }); });
      }
      if (wanted("scan"))
      pair(add_row("scan", "Idex4", "ORDER BY filename"),
           [&] { return in_child(dir, nullptr, [&] { korvel_scan(); }); },
           [&] { return in_child(dir, nullptr, [&] { sqlite_scan(); }); });
      // The changes work on copies, so that every repetition starts alike.
      auto k_copy = [] {
        if (!copy_file("EVS.DB", "W.DB") || !copy_file("EVS.IDX", "W.IDX")) _exit(4);
      };
      auto k_on_copy = [](const std::function<void()>& f) {
        return [f] {
          // The engine names the copy EVS too: swap the names in the child.
          rename("EVS.DB", "ORIG.DB");
          rename("EVS.IDX", "ORIG.IDX");
          rename("W.DB", "EVS.DB");
          rename("W.IDX", "EVS.IDX");
          f();
          rename("EVS.DB", "W.DB");
          rename("EVS.IDX", "W.IDX");
          rename("ORIG.DB", "EVS.DB");
          rename("ORIG.IDX", "EVS.IDX");
        };
      };
      auto s_copy = [] {
        if (!copy_file("evs.sqlite", "w.sqlite")) _exit(4);
      };
      auto s_on_copy = [](const std::function<void()>& f) {
        return [f] {
          rename("evs.sqlite", "orig.sqlite");
          rename("w.sqlite", "evs.sqlite");
          f();
          rename("evs.sqlite", "w.sqlite");
          rename("orig.sqlite", "evs.sqlite");
        };
      };
      if (wanted("delete"))
      pair(add_row("delete 10%", "rec_delete through Idex1", "DELETE by rowid found in the index"),
           [&] { return in_child(dir, k_copy, k_on_copy([&] { korvel_delete(n); })); },
           [&] { return in_child(dir, s_copy, s_on_copy([&] { sqlite_delete(n); })); });
      if (wanted("new-index"))
      pair(add_row("new-index", "Create New Index file", "REINDEX"),
           [&] { return in_child(dir, k_copy, k_on_copy([] { korvel_new_index(); })); },
           [&] { return in_child(dir, s_copy, s_on_copy([] { sqlite_plain("REINDEX"); })); });
      // Rebuild after the delete (W.* and w.sqlite hold the deleted state
      // of the last delete run, then the new-index run: delete again).
      if (wanted("rebuild"))
      pair(add_row("rebuild", "Rebuild Data file (after the delete)", "VACUUM (after the delete)"),
           [&] {
             return in_child(dir, [&] { k_copy(); k_on_copy([&] { korvel_delete(n); })(); unlink("EVSCOPY.DB"); unlink("EVSCOPY.IDX"); },
                             k_on_copy([] { korvel_rebuild(); }));
           },
           [&] {
             return in_child(dir, [&] { s_copy(); s_on_copy([&] { sqlite_delete(n); })(); },
                             s_on_copy([] { sqlite_plain("VACUUM"); }));
           });
      sizes_after_rebuild[0] = file_size(dir + "/EVSCOPY.DB") + file_size(dir + "/EVSCOPY.IDX");
      sizes_after_rebuild[1] = file_size(dir + "/w.sqlite");
      std::fprintf(stderr, "n=%ld: repetition %d done\n", n, rep + 1);
    }
    std::printf("\n%ld records (%ld diskettes)\n", n, t.disks);
    std::printf("| work | Korvel | SQLite | Korvel s | SQLite s | ratio | Korvel peak | SQLite peak |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const row& r : rows) {
      double k = median(r.k), s = median(r.s);
      std::printf("| %s | %s | %s | %.3f | %.3f | %.2f | %.1f MB | %.1f MB |\n", r.what.c_str(),
                  r.korvel_label.c_str(), r.sqlite_label.c_str(), k, s, s > 0 ? k / s : 0.0,
                  median(r.k_mem) / 1024, median(r.s_mem) / 1024);
    }
    std::printf("files after the add: Korvel %s (DB + IDX), SQLite %s; after delete and rebuild: "
                "Korvel %s, SQLite %s\n",
                human(sizes_after_add[0]).c_str(), human(sizes_after_add[1]).c_str(),
                human(sizes_after_rebuild[0]).c_str(), human(sizes_after_rebuild[1]).c_str());
    std::fflush(stdout);
  }
  return 0;
}
