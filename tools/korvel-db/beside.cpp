// beside.cpp: the left-over files beside a database (see beside.h).
#include "beside.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "catalogue/leftovers.h"

namespace {

// Takes its argument by value, so the caller keeps the original spelling. The cast to unsigned
// char matters because toupper is undefined for negative values, which a byte above 127 can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// What a file of this (upper-case) name is, "" when it is none of them.
std::string what_is(const std::string& name) {
  const std::string rebuild = upper(rebuild_name), build = upper(index_build_name),
                    reorder = upper(reorder_name);
  if (name == rebuild + ".DB" || name == rebuild + ".IDX")
    return "a copy of the catalogue made by Rebuild Data file, which did not finish";
  if (name == build + ".DB") return "the data file copy of an unfinished Create New Index file";
  if (name == build + ".IDX") return "the new index file of a Create New Index file not yet put in place";
  if (name == reorder + ".DB" || name == reorder + ".IDX")
    return "the temporary database of a tray re-order that did not finish";
  if (name == upper(saved_data_name)) return "a tray re-order's saved copy of the catalogue's data file";
  if (name == upper(saved_index_name)) return "a tray re-order's saved copy of the catalogue's index file";
  // Splits at the last dot, so A.B.JNL gives base A.B and extension .JNL.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string ext = name.substr(dot), base = name.substr(0, dot);
  if (ext == ".OPN") return "the marker of a program that ended with the database " + base + " open";
  if (ext == ".JNL") return "the journal of a program that ended with the database " + base + " open";
  if (ext == ".IX$") return "the new index file of a reindex of " + base + " that did not finish";
  return "";
}

}  // namespace

std::vector<std::string> files_beside(const std::string& host_path) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(host_path).parent_path();
  // A bare name such as KORVEL has an empty parent path, which the iterator could not open.
  if (dir.empty()) dir = ".";
  std::vector<std::string> lines;
  std::error_code ec;
  // With the error_code overloads, an unreadable directory ends the loop with the lines gathered
  // so far instead of throwing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only the match uses upper case: korvel.opn is listed as spelled, but its description says
    // KORVEL.
    const std::string what = what_is(upper(name));
    if (what.empty()) continue;
    // Kept apart from ec, which the loop tests: a failed size query prints "?" and the scan goes
    // on.
    std::error_code size_ec;
    const auto size = fs::file_size(it->path(), size_ec);
    lines.push_back(name + " (" + (size_ec ? std::string("?") : std::to_string(size)) + " bytes): " + what);
  }
  // Directory iteration order is unspecified; each line starts with its file name.
  std::sort(lines.begin(), lines.end());
  return lines;
}
