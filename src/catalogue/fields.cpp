// fields.cpp: the 27 field buffers of the catalogue record, their stored
// names and the value table handed to the engine.
#include "catalogue/fields.h"

#include <cstring>

// Keeps one record in memory and lets other code reach its fields by number as well as by member
// name. The name list, the member-pointer list and the structure follow one order, so an index
// means the same field in each; a field added or moved must change in all three. The setters cut
// text to fit and end it with a NUL.
catalogue_fields fields;

const char* const field_names[field_count + 1] = {
    "diskno",   "disktray", "disktitle", "disk_cat", "disk_sub", "datemo",   "dateda",
    "dateyr",   "volumeid", "no_files",  "no_dir",   "used",     "avail",    "filename",
    "type",     "date",     "time",      "size",     "read",     "hidden",   "system",
    "archive",  "labeldate", "comment1", "comment2", "header",   "rec_type", nullptr};

using field_member = char (catalogue_fields::*)[field_capacity];

// The members in field order.
static const field_member members[field_count] = {
    &catalogue_fields::diskno,    &catalogue_fields::disktray,  &catalogue_fields::disktitle,
    &catalogue_fields::disk_cat,  &catalogue_fields::disk_sub,  &catalogue_fields::datemo,
    &catalogue_fields::dateda,    &catalogue_fields::dateyr,    &catalogue_fields::volumeid,
    &catalogue_fields::no_files,  &catalogue_fields::no_dir,    &catalogue_fields::used,
    &catalogue_fields::avail,     &catalogue_fields::filename,  &catalogue_fields::type,
    &catalogue_fields::date,      &catalogue_fields::time,      &catalogue_fields::size,
    &catalogue_fields::read,      &catalogue_fields::hidden,    &catalogue_fields::system,
    &catalogue_fields::archive,   &catalogue_fields::labeldate, &catalogue_fields::comment1,
    &catalogue_fields::comment2,  &catalogue_fields::header,    &catalogue_fields::rec_type};

char* field_buffer(int i) { return fields.*members[i]; }
char* field_buffer_of(catalogue_fields& record, int i) { return record.*members[i]; }

// The array is static and holds pointers to the live buffers, not copies, so text edited after the
// call is seen through it.
const char** field_table() {
  static const char* table[field_count + 1];
  for (int i = 0; i < field_count; ++i) table[i] = field_buffer(i);
  table[field_count] = nullptr;
  return table;
}

void field_set(char* buffer, const char* text) {
  if (text == nullptr) text = "";
  std::size_t n = std::strlen(text);
  // With a capacity of 70, a text of 80 characters keeps its first 69 and the NUL goes at index
  // 69.
  if (n > field_capacity - 1) n = field_capacity - 1;
  std::memmove(buffer, text, n);
  buffer[n] = '\0';
}

// Unlike field_set, this neither accepts a null text nor looks for a NUL, so a slice of a longer
// string will do.
void field_set_length(char* buffer, const char* text, std::size_t n) {
  if (n > field_capacity - 1) n = field_capacity - 1;
  std::memmove(buffer, text, n);
  buffer[n] = '\0';
}

void fields_clear() { std::memset(&fields, 0, sizeof fields); }
