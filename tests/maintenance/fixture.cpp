// Fixtures of the database-utility tests (see fixture.h).
#include "maintenance/fixture.h"

#include <dirent.h>
#include <strings.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "platform/headless.h"

// Builds catalogue records in memory, passes them to korvel-db, and turns what the tool prints
// back into records, sorted lines or index names that tests can compare. The directory helpers
// read names and bytes straight from the file system instead. For whole-program runs, a callback
// installed in the child is called when the program is idle: it pushes the next keys, and with
// run_program its first call also arms the fault hook. The count of file changes returns through
// the child's standard error, where changes_counted looks for it.
record disk_record(const std::string& diskno, const std::string& tray, const std::string& title,
                   char kind) {
  record r(27);
  r[f_diskno] = diskno;
  r[f_disktray] = tray;
  r[f_disktitle] = title;
  r[f_disk_cat] = "Cat " + title;
  r[f_disk_sub] = "Sub " + title;
  r[f_volumeid] = "NO LABEL";
  r[f_labeldate] = "03/07/91";
  r[f_comment1] = "Label of " + title;
  r[f_header] = "H";
  r[f_rec_type] = std::string(1, kind);
  return r;
}

// Unlike disk_record, this leaves f_header unset, so the header part of the record's Idex1 key is
// not "H" as it is for a disk.
record file_record(const std::string& diskno, const std::string& tray, const std::string& name) {
  record r(27);
  r[f_diskno] = diskno;
  r[f_disktray] = tray;
  r[f_filename] = name;
  r[f_type] = "File";
  r[f_date] = "03/07/91";
  r[f_size] = "1234";
  r[f_comment2] = "about " + name;
  r[f_rec_type] = "R";
  return r;
}

void add_records(const temp_dir& dir, const std::vector<record>& records, const std::string& database) {
  if (records.empty()) return;
  std::string out;
  ASSERT_TRUE(catalogue_add(dir.path, records, &out, database)) << out;
}

// A failed ASSERT returns from this function only: the records are then not added, but the calling
// test runs on.
void make_catalogue(const temp_dir& dir, const std::vector<record>& records, const std::string& database) {
  tool_result made = korvel_db(dir, "create-catalogue @", database);
  ASSERT_EQ(made.status, 0) << made.err;
  add_records(dir, records, database);
}

void delete_record(const temp_dir& dir, const std::string& diskno, const std::string& tray,
                   const std::string& header) {
  // Each key part is quoted separately, so that it reaches korvel-db as one argument.
  tool_result r = korvel_db(dir, "delete @ --index Idex1 " + shell_quote(diskno) + " " + shell_quote(tray) +
                                     " " + shell_quote(header));
  ASSERT_EQ(r.status, 0) << r.err;
}

std::vector<record> dump(const temp_dir& dir, const std::string& index, const std::string& database) {
  tool_result r = korvel_db(dir, "dump @ --index " + index, database);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // the output is parsed even after a failure.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "korvel-db dump warns";
  return catalogue_parse(r.out);
}

std::vector<std::string> content(const temp_dir& dir, const std::string& database) {
  std::vector<std::string> lines;
  for (const record& r : dump(dir, "Idex1", database)) lines.push_back(catalogue_line(r));
  // same_content relies on this order, since set_difference needs both ranges sorted.
  std::sort(lines.begin(), lines.end());
  return lines;
}

::testing::AssertionResult same_content(const std::vector<std::string>& got,
                                        const std::vector<std::string>& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::vector<std::string> missing, extra;
  // Duplicates count: a line held twice in expected and once in got is one missing record.
  std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  auto r = ::testing::AssertionFailure();
  r << got.size() << " records, expected " << expected.size() << "; " << missing.size() << " missing, "
    << extra.size() << " extra";
  if (!missing.empty()) r << "; first missing: " << missing.front();
  if (!extra.empty()) r << "; first extra: " << extra.front();
  return r;
}

bool check(const temp_dir& dir, std::string* summary, const std::string& database) {
  tool_result r = korvel_db(dir, "check @", database);
  if (summary) {
    // Trailing newlines go first, so "a\nb\n" gives "b" and not an empty line; output of a single
    // line is taken whole.
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    std::size_t nl = out.rfind('\n');
    *summary = nl == std::string::npos ? out : out.substr(nl + 1);
  }
  // The failure is recorded here, so a test fails even if it ignores the returned value.
  if (r.status != 0) ADD_FAILURE() << r.out << r.err;
  return r.status == 0;
}

std::vector<std::string> index_names(const temp_dir& dir, const std::string& database) {
  tool_result r = korvel_db(dir, "indexes @", database);
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < r.out.size()) {
    std::size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(start, end - start);
    std::size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      std::size_t tab2 = line.find('\t', tab + 1);
      // The name is the second tab-separated field: in "3\tIdex1\tx" the tabs are at 1 and 7,
      // which gives 5 characters from position 2. Without a second tab it runs to the end of the
      // line.
      names.push_back(line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1));
    }
    start = end + 1;
  }
  return names;
}

std::vector<std::string> files_in(const temp_dir& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // toupper is undefined for negative values, which a plain char above 127 may have, hence the
    // cast to unsigned char.
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_dos_file(const temp_dir& dir, const std::string& name) {
  DIR* d = opendir(dir.path.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d))
    if (strcasecmp(e->d_name, name.c_str()) == 0) found = e->d_name;
  closedir(d);
  // The file is opened by the spelling found in the directory, because the host's file system may
  // distinguish case. If several names differ only in case, the last one listed is used.
  return found.empty() ? "" : read_file(dir.file(found));
}

std::string catalogue_bytes(const temp_dir& dir) {
  return read_file(dir.file("KORVEL.DB")) + "|" + read_file(dir.file("KORVEL.IDX"));
}

namespace {

// Answers what the screen asks, for runs whose questions a fault makes
// unknown in advance: false when it does not know the screen.
bool answer_screen(const std::string& answer) {
  // The first match wins, so a recovery window is answered even when a menu's text is also on the
  // screen.
  std::string text = headless_screen_text();
  if (contains(text, "- RECOVERY -")) {
    headless_push_keys("<snap=recovery>" + answer);
    return true;
  }
  if (contains(text, "Press any key")) {
    // Only a message on row 23 becomes the snapshot; one elsewhere on the screen is just
    // acknowledged with the blank.
    headless_push_keys(contains(headless_row_text(23), "Press any key") ? "<snap=told> " : " ");
    return true;
  }
  // The file copy's failed read or write: "Error" on row 22, and a key.
  if (headless_row_text(22).rfind("░Error", 0) == 0) {
    headless_push_keys(" ");
    return true;
  }
  if (contains(text, "Database Utilities Zib")) {
    headless_push_keys("r");
    return true;
  }
  if (contains(text, "QUIT To DOS")) {
    headless_push_keys("q");
    return true;
  }
  return false;
}

// Runs as an exit handler, so a child that is killed prints nothing and changes_counted then
// returns -1.
void print_changes() {
  std::fprintf(stderr, "\nfile changes: %lld\n", static_cast<long long>(dos_fault_changes()));
}

}  // namespace

korvel_run run_program(const temp_dir& dir, const std::string& before, const std::string& keys,
                       fault_plan fault, bool answer_rest) {
  korvel_options o;
  o.dir = dir.path;
  o.keys = before;
  o.in_child = [keys, fault, answer_rest]() {
    // The counter is shared through a pointer, so copies of the callback keep counting together,
    // and a lambda that is not mutable can still advance it.
    auto rounds = std::make_shared<int>(0);
    headless_set_idle([keys, fault, answer_rest, rounds]() {
      if ((*rounds)++ == 0) {
        // Armed before the keys are pushed, so that changes made while handling `before` are not
        // counted and number 1 belongs to the operation under test.
        dos_fault_arm(fault.kind, fault.at);
        dos_fault_call_each(fault.each_change);
        std::atexit(print_changes);
        headless_push_keys(keys);
        return true;
      }
      // The limit stops a run that keeps returning to a known screen. The first call has already
      // made the counter 1, so at most 58 screens are answered here.
      return answer_rest && *rounds < 60 && answer_screen("n");
    });
  };
  return run_korvel(o);
}

int64_t changes_counted(const korvel_run& r) {
  // The last occurrence is used, as the count is printed at exit, after other messages. The 14
  // below is the length of the searched text, and atoll stops at the newline: "file changes: 12\n"
  // gives 12.
  std::size_t at = r.err.rfind("file changes: ");
  if (at == std::string::npos) return -1;
  return std::atoll(r.err.c_str() + at + 14);
}

korvel_run run_answering(const temp_dir& dir, const std::string& answer) {
  korvel_options o;
  o.dir = dir.path;
  o.in_child = [answer]() {
    auto rounds = std::make_shared<int>(0);
    // The counter is raised before the test and no call is spent on arming, so up to 59 screens
    // are answered.
    headless_set_idle([answer, rounds]() { return ++*rounds < 60 && answer_screen(answer); });
  };
  return run_korvel(o);
}
