// file_records.cpp: reading the catalogue's file records for the
// collection's questions (file_records.h).
#include "catalogue/file_records.h"

#include <algorithm>
#include <cstring>

#include "catalogue/fields.h"
#include "engine/engine.h"

// Reads records through an engine index into reusable storage and answers questions about them by
// field number. The numbers are looked up once from the stored names, and the record tests and the
// title look-up use them to pick values from a record_reader. Titles are gathered either one
// search at a time or in a single pass, and both ways fill the same map.
int catalogue_field_number(const char* name) {
  for (int i = 0; i < field_count; ++i)
    if (std::strcmp(field_names[i], name) == 0) return i;
  // A -1 must not reach record_reader's operator[], where the cast to size_t would turn it into a
  // huge index.
  return -1;
}

const file_record_fields& file_fields() {
  static const file_record_fields f = {
      catalogue_field_number("diskno"),    catalogue_field_number("disktray"),
      catalogue_field_number("disktitle"), catalogue_field_number("filename"),
      catalogue_field_number("type"),      catalogue_field_number("date"),
      catalogue_field_number("size"),      catalogue_field_number("comment2"),
      catalogue_field_number("header"),    catalogue_field_number("rec_type")};
  return f;
}

int16_t record_reader::read(db_handle* db, index_handle* index) {
  int16_t length = 0;
  int16_t rc = rec_length(db, index, &length);
  if (rc != 1) return rc;
  const std::size_t fields = static_cast<std::size_t>(db_field_count(db));
  // The buffer only grows, so a run of reads soon stops allocating.
  if (buffer.size() < static_cast<std::size_t>(length) + 1) buffer.resize(static_cast<std::size_t>(length) + 1);
  table.assign(fields + 1, nullptr);
  rc = rec_read(db, index, table.data(), buffer.data(), static_cast<int32_t>(buffer.size()));
  // Use the values only after a return of 1: on this path they still view the earlier record,
  // whose bytes may be overwritten or moved.
  if (rc != 1) return rc;
  // A database of another schema still gives 27 (empty) values.
  values.assign(std::max<std::size_t>(fields, field_count), std::string_view());
  for (std::size_t i = 0; i < fields; ++i)
    if (table[i]) values[i] = table[i];
  return 1;
}

uint64_t stored_size(std::string_view value) {
  uint64_t n = 0;
  for (char c : value) {
    // Other characters are skipped, so "00012345" gives 12345 and "<DIR>" gives 0.
    if (c < '0' || c > '9') continue;
    // Stops while another digit still surely fits, so an overlong value yields its leading digits
    // instead of wrapping round.
    if (n > (UINT64_MAX - 9) / 10) break;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

bool is_file_record(const record_reader& r) { return r[file_fields().rec_type] == "R"; }

bool is_plain_file(const record_reader& r) {
  if (!is_file_record(r)) return false;
  std::string_view type = r[file_fields().type];
  return !type.empty() && type[0] == 'F';
}

bool disk_titles::title(const std::string& diskno, const std::string& disktray, std::string& out) {
  auto key = std::make_pair(diskno, disktray);
  auto it = known.find(key);
  if (it != known.end()) {
    out = it->second;
    return true;
  }
  out.clear();
  if (complete) return true;
  const char* values[] = {diskno.c_str(), disktray.c_str(), "H", nullptr};
  int16_t rc = cur_find(db, idex1, values);
  if (rc == -1) return false;
  // Only an exact match is read; any other result short of an error leaves the title empty.
  if (rc == 2) {
    if (reader.read(db, idex1) == -1) return false;
    out = std::string(reader[file_fields().disktitle]);
  }
  // An empty title is kept too, so a diskette without a disk record is not searched for again.
  known.emplace(std::move(key), out);
  return true;
}

bool disk_titles::load_all() {
  if (complete) return true;
  // Without Idex8 this succeeds but complete stays false, so title goes on searching Idex1.
  if (!idex8) return true;
  const file_record_fields& f = file_fields();
  const char* from[] = {"H", nullptr};
  int16_t rc = cur_find(db, idex8, from);
  // After 2 or 3 the cursor stands on a record, so both enter the loop.
  if (rc == 2 || rc == 3) rc = 1;
  std::map<std::pair<std::string, std::string>, std::string> all;
  while (rc == 1) {
    rc = reader.read(db, idex8);
    if (rc != 1) break;
    if (reader[f.header] == "H")
      all.emplace(std::make_pair(std::string(reader[f.diskno]), std::string(reader[f.disktray])),
                  std::string(reader[f.disktitle]));
    rc = cur_next(db, idex8);
  }
  if (rc == -1) return false;
  // The map is built aside and moved in only here, so a failed pass leaves the titles already
  // known untouched.
  known = std::move(all);
  complete = true;
  return true;
}
