// The image catalogue tests' helpers (see fixture.h).
#include "images/fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
// Shared by every file, so the timestamps in an image do not depend on when the test runs.
const char* const fixed_time = "1993-06-01 10:00:00";
}

// make_floppy returns an error text, empty on success. ASSERT_EQ leaves only this function (which
// must therefore return void): the test is marked failed but its caller carries on.
void make_image(const temp_dir& dir, const std::string& name, const std::string& label,
                const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<floppy_entry> entries;
  for (const auto& [file, content] : files) entries.push_back({.path = file, .time = fixed_time, .content = content});
  ASSERT_EQ(make_floppy(dir.file(name), entries, {.label = label}), "");
}

// Empty fields are kept so that column numbers hold: "a", TAB, TAB, "b" gives three fields, the
// middle one empty. A line without a TAB comes back whole, and an empty line gives one empty
// field.
std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

namespace {
std::vector<std::vector<std::string>> lines_of(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(tab_fields(line));
  return out;
}
}  // namespace

std::vector<std::vector<std::string>> image_lines(const temp_dir& dir, bool missing, int* status) {
  catalogue_tool_result r = catalogue_tool(dir.path, std::string("images @") + (missing ? " --missing" : ""));
  if (status) *status = r.status;
  // EXPECT, since ASSERT cannot be used in a function that returns a value. It applies whether or
  // not the caller asked for the status.
  EXPECT_EQ(r.err, "");
  return lines_of(r.out);
}

std::vector<std::vector<std::string>> image_records(const temp_dir& dir) {
  catalogue_tool_result r = catalogue_tool(dir.path, "dump @ --index ImKey", "", "KORVELIM");
  return lines_of(r.out);
}

// The status is returned untested because some callers expect 1. Output comes first and errors
// after it, so the text does not show how the two were interleaved.
int check_both(const temp_dir& dir, std::string* out) {
  catalogue_tool_result r = catalogue_tool(dir.path, "check @");
  if (out) *out = r.out + r.err;
  return r.status;
}

// sha256sum prints the hash, then a space and the file name; the cut at the first space keeps the
// hash.
std::string sha256_of_file(const std::string& path) {
  std::string out = command_output("sha256sum " + shell_quote(path));
  return out.substr(0, out.find(' '));
}

// Goes through a scratch file, bytes.tmp, which stays in dir and is overwritten by the next call.
std::string sha256_of(const temp_dir& dir, const std::string& bytes) {
  write_file(dir.file("bytes.tmp"), bytes);
  return sha256_of_file(dir.file("bytes.tmp"));
}

std::string crc32_of_file(const std::string& path) {
  // gzip ends its stream with the CRC-32 of the input, least significant
  // byte first.
  std::string hex = command_output("(gzip -c " + shell_quote(path) + " | tail -c 8 | head -c 4 | od -An -v -tx1)");
  std::vector<std::string> bytes;
  std::istringstream in(hex);
  std::string b;
  while (in >> b) bytes.push_back(b);
  std::string out;
  // Joined from the last byte to the first: "26 39 f4 cb" from od becomes "cbf43926".
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) out += *it;
  return out;
}
