// duplicates.h: the groups of file records that share a key (the file
// name; the name and the size; ...) on two or more different diskettes,
// largest wasted size first -- what `korvel-db duplicates` and the
// "Duplicate Files Listing" report print.
//
// Only records of files count (rec_type "R", type "File"); directories
// and volume labels never form a group.  A diskette is the pair (diskno,
// disktray).  A group's wasted size is the total size of its copies less
// its largest copy: what deleting every other copy would free.
//
// The work is two passes over Idex4 (file name order), so that memory
// holds the groups' summaries and never the records: the first pass finds
// the groups; the copies of one group are then read again when it is
// printed (duplicate_copies), through the index for keys that begin with
// the name.  A key is a plain function of a record, so that a new way of
// grouping is one more entry of duplicate_keys.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/file_records.h"

struct db_handle;
struct index_handle;

// One way of grouping.  key_of gives a file record's key, or false when
// the record has none under this way (it then belongs to no group).  When
// by_name_first is set, records with one key always have one file name,
// so they come together in Idex4 and a group is complete at the end of its
// name's run; otherwise the whole index is one run.
// in_group tells whether a record whose key_of value is `key` belongs to
// the group (groups of by_name_first keys keep no key of their own: the
// name and size tell them); null compares key with the group's key.
struct duplicate_group;
struct duplicate_key {
  const char* name;  // as --by names it: "name", "name-size"
  bool (*key_of)(const record_reader& record, std::string& key);
  bool by_name_first;
  bool (*in_group)(const record_reader& record, const std::string& key, const duplicate_group& group);
};
// The ways of grouping, ended by an entry with a null name.
extern const duplicate_key duplicate_keys[];
// The way named, or null.
const duplicate_key* duplicate_key_named(std::string_view name);

struct duplicate_group {
  std::string key;       // the key_of value; empty for by_name_first keys
  std::string name;      // the file name of its first copy in Idex4 order
  uint64_t size = 0;     // the size of its largest copy
  bool one_size = true;  // all its copies have that size
  uint64_t wasted = 0;
  uint32_t copies = 0;
  uint32_t diskettes = 0;
};

// One copy of a group, as printed.
struct duplicate_copy {
  std::string diskno, disktray, filename, size, date;  // as stored
};

// The catalogue's groups under the key (a deque: growing it never copies
// what it holds, so the peak is the groups themselves), largest wasted first (then by
// name, then by key).  `step`, when given, is called after each record
// read.  1, or -1 with db_error set.
int16_t duplicate_groups(db_handle* db, index_handle* idex4, const duplicate_key& key,
                         std::deque<duplicate_group>& groups, void (*step)(int64_t records) = nullptr);
// The copies of one group, in Idex4 order.  1, or -1 with db_error set.
int16_t duplicate_copies(db_handle* db, index_handle* idex4, const duplicate_key& key,
                         const duplicate_group& group, std::vector<duplicate_copy>& copies);
