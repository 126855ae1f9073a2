// leftovers.cpp: the catalogue's left-over copies and the rule that holds
// its changes back while they exist (see leftovers.h).
#include "catalogue/leftovers.h"

#include <cctype>

#include "engine/engine.h"
#include "platform/dosfs.h"

namespace {

bool exists(const std::string& path) { return dos_access(path.c_str(), 0) == 0; }

std::string upper(std::string s) {
  // The cast to unsigned char matters because toupper is undefined for negative values, which
  // characters above 127 can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whether the path's base name is the catalogue's, KORVEL.
bool is_catalogue(const std::string& path) {
  // For "C:\CAT\korvel.db" the directory part is "C:\CAT\", the rest is "korvel.db", and cutting
  // at the first dot leaves "korvel", which matches in any case.
  std::string base = path.substr(catalogue_directory(path).size());
  std::size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  return upper(base) == "KORVEL";
}

}  // namespace

std::string catalogue_directory(const std::string& path) {
  // A colon counts as a separator, so "A:KORVEL" gives "A:"; adding a file name to the result
  // needs no further separator.
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

long database_records(const std::string& path) {
  db_handle* db = db_open(path.c_str());
  if (db == nullptr) return -1;
  index_handle* physical = index_find(db, db_physical_index);
  long count = 0;
  int16_t status = physical ? cur_first(db, physical) : -1;
  while (status == 1) {
    ++count;
    status = cur_next(db, physical);
  }
  db_close(db);
  // Only -3, the end of the records, makes the count valid; a walk that broke off, or a missing
  // index, gives -1 rather than a partial number.
  return status == -3 ? count : -1;
}

std::string records_text(long count) {
  return count < 0 ? std::string("(unreadable)") : "(" + std::to_string(count) + " records)";
}

// Collects a phrase for each leftover found, then adds the state of the catalogue itself, so the
// user can compare record counts before choosing what to keep. Databases are opened and counted
// only when their files exist, and an empty result means the caller may go on.
std::string catalogue_leftover_refusal(const std::string& path) {
  if (!is_catalogue(path)) return "";
  const std::string dir = catalogue_directory(path);
  const std::string rebuild = dir + rebuild_name, reorder = dir + reorder_name;
  std::string found;
  auto add = [&](const std::string& text) { found += (found.empty() ? "" : "; ") + text; };
  if (exists(rebuild + ".DB"))
    add("KORVEL1 " + records_text(database_records(rebuild)) +
        " is left by an interrupted Rebuild Data file");
  const std::string build = dir + index_build_name;
  // The index file counts only when no KORVEL2.DB stands beside it.
  if (exists(build + ".IDX") && !exists(build + ".DB"))
    add("KORVEL2.IDX, the new index file of an interrupted Create New Index file, is not yet in place");
  if (exists(reorder + ".DB"))
    add("TMPDB " + records_text(database_records(reorder)) +
        " is left by an interrupted tray re-order");
  const bool catalogue_there = exists(path + ".DB");
  // Saved copies beside an existing data file are no obstacle; they matter only when KORVEL.DB is
  // gone.
  if (!catalogue_there && (exists(dir + saved_data_name) || exists(dir + saved_index_name)))
    add("the saved copies OLD_DB.DB / OLD_IDX.IDX of a tray re-order are there");
  if (found.empty()) return "";
  std::string catalogue = "the catalogue KORVEL.DB is missing";
  if (catalogue_there) {
    long n = database_records(path);
    catalogue = n < 0 ? "the catalogue KORVEL cannot be read"
                      : "the catalogue KORVEL holds " + std::to_string(n) + " records";
  }
  return found + "; " + catalogue +
         ".  Nothing was changed: start korvel in this directory, whose start-up recovery "
         "shows which file holds what and puts the catalogue right";
}
