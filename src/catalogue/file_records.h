// file_records.h: the file records of a catalogue as the collection's
// questions read them (where is this file, which files are on several
// diskettes): one record read into a reusable buffer, its values viewed
// by field, and the disk record that describes a file record's diskette.
//
// A file record is one whose rec_type is "R" (catalogue/fields.h); its
// diskette is the pair (diskno, disktray).  Sizes are stored as eight
// digits ("00012345"); directories store "<DIR>", volume labels "<VOLID>".
// Nothing here writes: the database is only read, through the handles the
// caller opened.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct db_handle;
struct index_handle;

// The field number (0 to 26) of a stored field name of the schema.
int catalogue_field_number(const char* name);

// One record read from an index: the values of its 27 fields, viewing the
// reader's buffer until the next read.
struct record_reader {
  std::vector<char> buffer;
  std::vector<char*> table;
  std::vector<std::string_view> values;

  // Reads the current record of the index: 1, the cursor status (-2, -3)
  // off the records, -1 with db_error set.
  int16_t read(db_handle* db, index_handle* index);
  std::string_view operator[](int field) const { return values[static_cast<std::size_t>(field)]; }
};

// The fields the collection's questions use, by number.
struct file_record_fields {
  int diskno, disktray, disktitle, filename, type, date, size, comment2, header, rec_type;
};
const file_record_fields& file_fields();

// A stored size as a number: the digits of the value, 0 when it holds none.
uint64_t stored_size(std::string_view value);
// Whether the record read is a file record ("R"), and one of a file (not a
// directory or a volume label).
bool is_file_record(const record_reader& r);
bool is_plain_file(const record_reader& r);

// The titles of diskettes, looked up by (diskno, disktray) through Idex1
// and kept, so that a diskette is looked up once.  When many diskettes
// are wanted, load_all reads every disk record once through Idex8 (where
// they follow the file records), which costs one read a diskette instead
// of an index search and a read; after it a diskette without a disk record
// has the title "" without a search.
struct disk_titles {
  db_handle* db = nullptr;
  index_handle* idex1 = nullptr;
  index_handle* idex8 = nullptr;  // for load_all; may be null
  std::map<std::pair<std::string, std::string>, std::string> known;
  bool complete = false;  // load_all has run: known holds every disk record
  record_reader reader;

  // Reads every disk record's title (of the first disk record of a
  // diskette, as title does).  False with db_error set on a failure.
  bool load_all();
  // The title of the disk record of that diskette ("" when it has none or
  // there is no disk record).  False with db_error set on a failure.
  bool title(const std::string& diskno, const std::string& disktray, std::string& out);
};
