// content_key.cpp: grouping file records by their content (content_key.h).
#include "images/content_key.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "images/images.h"

namespace {

struct known_file {
  uint64_t size;
  std::string sha256;
};
// (tray, diskno, NAME upper-cased) -> what the image catalogue holds.
std::map<std::tuple<std::string, std::string, std::string>, known_file> known;

std::string upper(std::string_view text) {
  std::string out(text);
  // Only a to z change; bytes outside ASCII stay as they are, so accented letters must match
  // exactly.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool key_content(const record_reader& r, std::string& key) {
  const file_record_fields& f = file_fields();
  auto it = known.find({upper(r[f.disktray]), upper(r[f.diskno]), upper(r[f.filename])});
  // A name match alone is not enough: a record whose size differs from the hashed file's gets no
  // key, and key is left untouched.
  if (it == known.end() || it->second.size != stored_size(r[f.size])) return false;
  key = it->second.sha256;
  return true;
}

const duplicate_key content_key = {"content", key_content, false, nullptr};

}  // namespace

const duplicate_key* images_content_key(const std::string& catalogue, db_handle* db, index_handle* idex1) {
  // Emptied before the read, so a failed one leaves no hashes of an earlier call for key_content
  // to find.
  known.clear();
  std::vector<image_entry> entries;
  if (images_all(catalogue, entries, true) != 0) return nullptr;
  for (const image_entry& e : entries) {
    // This lookup moves the cursor of idex1; files of a diskette whose mark no longer matches
    // never enter the map.
    if (images_diskette_state(db, idex1, e) != diskette_state::present) continue;
    for (const image_file& file : e.files)
      known[{upper(e.tray), upper(e.diskno), upper(file.name)}] = {file.size, file.sha256};
  }
  return &content_key;
}
