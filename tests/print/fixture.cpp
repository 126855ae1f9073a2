// Fixtures of the printing tests (see fixture.h).
#include "print/fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>


#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Quoted because the result is pasted into shell command lines, where a build directory with a
// space would otherwise split into two words.
std::string tool() { return shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db"); }

// Runs a shell command with the text on its standard input; the exit
// status and what it printed.
int run_with_input(const std::string& command, const std::string& input, std::string* output) {
  // The process id keeps test processes running side by side off each other's input; calls within
  // one process share the name, so they must not overlap.
  std::string in_file = "/tmp/korvel-print-input-" + std::to_string(getpid());
  write_file(in_file, input);
  // The echo puts the exit status behind the output: "ok\n" with status 0 comes back as
  // "ok\n=0\n".
  std::string out = command_output(command + " < " + shell_quote(in_file) + " 2>&1; echo \"=$?\"");
  std::remove(in_file.c_str());
  // Searched from the end, since the output may itself contain '='. With no marker at all, the
  // whole text becomes the output and the status is -1.
  std::size_t at = out.rfind('=');
  if (output) *output = out.substr(0, at);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 1);
}

}  // namespace

// Rows are printer types 0 to 3, columns follow code_name, so both orders must change together. As
// C strings these cannot hold a zero byte; the NUL that ends each sequence is added by
// stream::text.
const char* const type_codes[4][9] = {
    {"\x1B\x57\x01", "\x1B\x57", "\x1B\x0F", "\x1B\x12", "\x1B\x47", "\x1B\x48", "\x1B\x2D\x01",
     "\x1B\x2D", "\x1B\x40"},
    {"\x1B\x57\x01", "\x1B\x57", "\x0F", "\x12", "\x1B\x47", "\x1B\x48", "\x1B\x2D\x01", "\x1B\x2D",
     "\x1B\x40"},
    {"\x1B\x0E", "\x1B\x0F", "\x1B\x14", "\x1B\x13", "\x1B\x1F", "\x1B\x20", "\x0F", "\x0E",
     "\x1B\x13"},
    {"\x1B\x21", "\x1B\x22", "\x1B\x5B", "\x1B\x5D", "\x1B\x4B\x02", "\x1B\x4D", "\x1B\x49\x01",
     "\x1B\x4A", "\x1B\x1A\x49"},
};

// Indexes match field_number in golden.h. The file fields 13 to 21 and the second comment, 24,
// stay empty.
record disk_record(const disk_values& d) {
  record r(27);
  r[0] = d.diskno;
  r[1] = d.tray;
  r[2] = d.title;
  r[3] = d.category;
  r[4] = d.subject;
  r[5] = d.datemo;
  r[6] = d.dateda;
  r[7] = d.dateyr;
  r[8] = d.volumeid;
  r[9] = d.files;
  r[10] = d.dirs;
  r[11] = d.used;
  r[12] = d.avail;
  r[22] = d.labeldate;
  r[23] = d.comment1;
  r[25] = "H";
  r[26] = d.rec_type;
  return r;
}

record file_record(const std::string& diskno, const std::string& tray, const std::string& name,
                   const std::string& size, const std::string& comment, const std::string& type,
                   const std::string& date) {
  record r(27);
  r[0] = diskno;
  r[1] = tray;
  r[13] = name;
  r[14] = type;
  r[15] = date;
  r[16] = "13:05";
  r[17] = size;
  r[21] = "*";
  r[24] = comment;
  r[26] = "R";
  return r;
}

void make_catalogue(const temp_dir& dir, const std::vector<record>& records) {
  std::string base = shell_quote(dir.file("KORVEL"));
  std::string out;
  // A failed ASSERT leaves only this function; the calling test carries on.
  ASSERT_EQ(run_with_input(tool() + " create-catalogue " + base, "", &out), 0) << out;
  std::string lines;
  for (const record& r : records) {
    // Tabs separate the fields and a newline ends the record, so a value holding either would
    // shift what follows.
    for (std::size_t i = 0; i < r.size(); ++i) lines += (i ? "\t" : "") + r[i];
    lines += "\n";
  }
  ASSERT_EQ(run_with_input(tool() + " add " + base, lines, &out), 0) << out;
}

std::string check_catalogue(const temp_dir& dir) {
  std::string out;
  int status = run_with_input(tool() + " check " + shell_quote(dir.file("KORVEL")), "", &out);
  if (status == 0) return "";
  // A silent failure still needs text, because an empty result means success.
  return out.empty() ? "check failed" : out;
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
  return text;
}

print_run run_printing(const temp_dir& dir, const std::vector<std::string>& pieces, int printer,
                       const std::string& target, std::function<void(std::size_t)> before) {
  write_file(dir.file("korvl.ini"), "C: " + std::to_string(printer));
  korvel_options o;
  o.dir = dir.path;
  o.keys = pieces.empty() ? "" : pieces.front();
  o.args = {"--printer", target.empty() ? dir.file("out.prn") : target};
  o.in_child = later_pieces(pieces, before);
  print_run r;
  r.date_before = today();
  r.run = run_korvel(o);
  r.date_after = today();
  // Always reads out.prn, so with another target this is not what that target received.
  r.out = read_file(dir.file("out.prn"));
  return r;
}

bool printed_as(const print_run& r, const std::function<std::string(const std::string&)>& golden) {
  if (r.out == golden(r.date_before)) return true;
  if (r.date_after != r.date_before && r.out == golden(r.date_after)) return true;
  std::string expected = golden(r.date_before);
  std::size_t at = 0;
  while (at < r.out.size() && at < expected.size() && r.out[at] == expected[at]) ++at;
  // Shows up to 120 bytes from 40 before the difference: at byte 100 the excerpts start at 60. The
  // comparison is with the golden of the earlier date.
  ADD_FAILURE() << "printed " << r.out.size() << " bytes, expected " << expected.size()
                << "; first difference at byte " << at << "\n  printed:  "
                << visible_bytes(r.out.substr(at > 40 ? at - 40 : 0, 120)) << "\n  expected: "
                << visible_bytes(expected.substr(at > 40 ? at - 40 : 0, 120));
  return false;
}

stream& stream::text(const std::string& s) {
  bytes += s;
  bytes += '\0';
  return *this;
}

// Counting from 1, the 59th line end triggers the feed; from 0, the 60th.
stream& stream::end() {
  bytes += "\r\n";
  if (++line_no >= 60) ff();
  return *this;
}

// A negative n, as from centring an overlong text, would turn into a huge size_t without the
// check.
stream& stream::rep(int n, char c) {
  if (n > 0) bytes.append(static_cast<std::size_t>(n), c);
  return *this;
}

stream& stream::ff() {
  bytes += '\f';
  line_no = 1;
  ++page;
  return *this;
}

// Results are cut to 1023 characters.
std::string format(const char* f, ...) {
  char text[1024];
  va_list args;
  va_start(args, f);
  std::vsnprintf(text, sizeof text, f, args);
  va_end(args);
  return text;
}
