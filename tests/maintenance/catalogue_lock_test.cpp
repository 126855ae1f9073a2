// The catalogue held across every step of a repair or a re-order, and what
// each program does with the copies such a change leaves when it is
// killed:
//   - other programs (korvel catalogue, korvel-db add and check) started
//     at each file change of a running repair are refused as "in use" or
//     find the catalogue whole; what they report as stored is stored;
//   - after a kill -9 at any change, every program that opens the
//     catalogue either works on the whole catalogue or refuses and names
//     the copy, and the next start's recovery (answered Y throughout)
//     leaves every record in the catalogue;
//   - the whole catalogue found under the copy's name is never replaced
//     by a new empty one, nor offered for removal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "maintenance/fixture.h"
#include "support/floppy.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* bulk_tray = "9";  // what `korvel catalogue` adds
constexpr const char* add_tray = "8";   // what `korvel-db add` adds

std::vector<record> sample() {
  std::vector<record> r;
  const char* titles[] = {"Echo", "Delta", "Charlie", "Bravo"};
  for (int d = 1; d <= 4; ++d) {
    std::string n = std::to_string(d);
    r.push_back(disk_record(n, "2", titles[d - 1], d == 4 ? 'S' : 'D'));
    if (d != 4)
      for (int f = 1; f <= 3; ++f) r.push_back(file_record(n, "2", "F" + std::to_string(f) + ".TXT"));
    r.push_back(disk_record(n, "1", std::string("Tray one ") + titles[d - 1], 'S'));
  }
  return r;
}

struct operation {
  const char* name;
  const char* keys;  // from the Database Utilities menu
};
void PrintTo(const operation& o, std::ostream* out) { *out << o.name; }

const operation operations[] = {
    {"rebuild data file", "by"},
    {"new index file", "c"},
    {"reorder", "o2<Enter><Enter>"},
};

std::string test_name(const ::testing::TestParamInfo<operation>& info) {
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), ' ', '_');
  return n;
}

// The other programs of a run, set before the run (its child inherits them).
struct other_programs {
  std::string dir;    // the catalogue's directory
  std::string image;  // a diskette image for korvel catalogue
  std::string log;    // one line per program run: "KIND NUMBER STATUS"
} others;

const char* const kinds[] = {"catalogue", "add", "check"};

std::string binary(const char* name) { return std::string(KORVEL_BINARY_DIR) + "/" + name; }

// Runs one of the programs as another user of the catalogue would, and
// logs how it ended.
int run_other(int kind, int64_t number) {
  std::string command;
  const std::string n = std::to_string(number);
  if (kind == 0) {
    command = "cd " + shell_quote(others.dir) + " && " + shell_quote(binary("korvel")) +
              " catalogue --tray " + bulk_tray + " --first " + n + " " + shell_quote(others.image) +
              " </dev/null";
  } else if (kind == 1) {
    const std::string input = others.log + ".in";
    write_file(input, catalogue_line(disk_record(n, add_tray, "Added " + n)) + "\n");
    command = shell_quote(binary("korvel-db")) + " add " + shell_quote(others.dir + "/KORVEL") + " <" +
              shell_quote(input);
  } else {
    command = shell_quote(binary("korvel-db")) + " check " + shell_quote(others.dir + "/KORVEL") +
              " </dev/null";
  }
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::FILE* f = std::fopen(others.log.c_str(), "a");
  if (f) {
    std::fprintf(f, "%s %lld %d\n", kinds[kind], static_cast<long long>(number), status);
    std::fclose(f);
  }
  return status;
}

void another_at_each_change(int64_t change) { run_other(static_cast<int>(change % 3), change); }

struct logged {
  std::string kind;
  long long number;
  int status;
};

std::vector<logged> read_log(const std::string& path) {
  std::vector<logged> out;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return out;
  char kind[16];
  long long number;
  int status;
  while (std::fscanf(f, "%15s %lld %d", kind, &number, &status) == 3) out.push_back({kind, number, status});
  std::fclose(f);
  return out;
}

// The catalogue's records of trays other than the two the other programs
// add to, as content lines.
std::vector<std::string> own_content(const temp_dir& dir) {
  std::vector<std::string> lines;
  for (const record& r : dump(dir))
    if (r[f_disktray] != bulk_tray && r[f_disktray] != add_tray) lines.push_back(catalogue_line(r));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The disk numbers of a tray's disk records.
std::set<std::string> disks_of(const temp_dir& dir, const char* tray) {
  std::set<std::string> out;
  for (const record& r : dump(dir))
    if (r[f_disktray] == tray && r[f_header] == "H") out.insert(r[f_diskno]);
  return out;
}

// Before each change of a counting run: the names in the catalogue's
// directory, one line per change.
void note_files(int64_t) {
  std::string names;
  for (const auto& e : fs::directory_iterator(others.dir)) names += e.path().filename().string() + " ";
  std::FILE* f = std::fopen(others.log.c_str(), "a");
  if (f) {
    std::fprintf(f, "%s\n", names.c_str());
    std::fclose(f);
  }
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = read_file(path), line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    std::vector<std::string> names;
    std::size_t at = 0;
    for (std::size_t sp; (sp = line.find(' ', at)) != std::string::npos; at = sp + 1)
      names.push_back(line.substr(at, sp - at));
    std::sort(names.begin(), names.end());
    std::string sorted;
    for (const std::string& n : names) sorted += n + " ";
    lines.push_back(sorted);
    line.clear();
  }
  return lines;
}

// The changes at which to kill: the first, the middle, the last, and every
// change at which the files in the directory are not those of the change before
// (a file made, removed or renamed: a step of the operation) with the one
// after it, so that each step is killed on both sides.
std::vector<int64_t> kill_points(int64_t total, const std::vector<std::string>& files_before) {
  std::set<int64_t> p = {1, total / 2, total};
  for (std::size_t i = 1; i < files_before.size(); ++i)
    if (files_before[i] != files_before[i - 1]) {
      p.insert(static_cast<int64_t>(i));      // the change that made the difference
      p.insert(static_cast<int64_t>(i) + 1);  // and the one after it
    }
  std::vector<int64_t> out;
  for (int64_t n : p)
    if (n >= 1 && n <= total) out.push_back(n);
  return out;
}

struct CatalogueLock : ::testing::TestWithParam<operation> {
  temp_dir images;
  void SetUp() override {
    others.image = images.file("DISK.IMG");
    ASSERT_EQ(make_floppy(others.image, {{.path = "ONE.TXT", .time = "1991-03-03 11:33:20"}},
                          {.kilobytes = 360, .label = "NEWCOMER"}),
              "");
    others.log = images.file("log");
  }
};

}  // namespace

// Another program started before each file change of the operation never
// finds the catalogue missing or half replaced: it is refused as in use
// (3), or, before the operation took the catalogue, it works on it, and
// what it stored is in the catalogue at the end.
TEST_P(CatalogueLock, OtherProgramsAtEachStepAreRefusedOrKept) {
  temp_dir dir;
  make_catalogue(dir, sample());
  const std::vector<std::string> before = content(dir);
  others.dir = dir.path;
  fault_plan plan;
  plan.each_change = another_at_each_change;
  korvel_run r = run_program(dir, "d", GetParam().keys, plan, true);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;

  std::vector<logged> runs = read_log(others.log);
  ASSERT_GT(runs.size(), 20u);
  std::set<std::string> catalogued, added;
  int refused = 0;
  for (const logged& l : runs) {
    SCOPED_TRACE(l.kind + " before change " + std::to_string(l.number));
    EXPECT_TRUE(l.status == 0 || l.status == 3) << "exit status " << l.status;
    refused += l.status == 3;
    if (l.status != 0) continue;
    if (l.kind == "catalogue") catalogued.insert(std::to_string(l.number));
    if (l.kind == "add") added.insert(std::to_string(l.number));
  }
  EXPECT_GT(refused, 0);
  EXPECT_TRUE(check(dir));
  EXPECT_EQ(disks_of(dir, bulk_tray), catalogued);
  EXPECT_EQ(disks_of(dir, add_tray), added);
  if (std::string(GetParam().name) != "reorder") EXPECT_TRUE(same_content(own_content(dir), before));
}

// A kill -9 at any change, then every program that opens the catalogue in
// turn, then the next start with Y to every offer: the records are in the
// catalogue (as before the operation, or, for a re-order that ended, as
// after it) with what the other programs stored, and nothing is left.
TEST_P(CatalogueLock, KilledAtAnyChangeThenEveryProgramLosesNothing) {
  const operation& op = GetParam();
  temp_dir counting;
  make_catalogue(counting, sample());
  const std::vector<std::string> before = content(counting);
  others.dir = counting.path;
  fs::remove(others.log);
  fault_plan noting;
  noting.each_change = note_files;
  korvel_run counted = run_program(counting, "d", op.keys, noting, true);
  ASSERT_EQ(counted.exit_code, 0) << counted.err;
  const std::vector<std::string> after = content(counting);
  const int64_t total = changes_counted(counted);
  ASSERT_GT(total, 10);
  for (int64_t n : kill_points(total, read_lines(others.log))) {
    SCOPED_TRACE(std::string(op.name) + " killed before change " + std::to_string(n) + " of " +
                 std::to_string(total));
    temp_dir dir;
    make_catalogue(dir, sample());
    others.dir = dir.path;
    fs::remove(others.log);
    korvel_run killed = run_program(dir, "d", op.keys, {dos_fault::kill, n}, true);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    const bool copy_left = fs::exists(dir.file("KORVEL1.DB")) || fs::exists(dir.file("TMPDB.DB"));
    const bool catalogue_there = fs::exists(dir.file("KORVEL.DB"));

    // korvel-db check: sound, or not, but then naming the copy.
    tool_result checked = korvel_db(dir, "check @");
    if (copy_left) EXPECT_TRUE(contains(checked.err, "beside it: ")) << checked.err;
    if (!catalogue_there) EXPECT_NE(checked.status, 0);
    // korvel catalogue and korvel-db add refuse while a copy is left, and
    // never make a new catalogue.
    int bulk = run_other(0, 500);
    int add = run_other(1, 501);
    if (copy_left) {
      EXPECT_NE(bulk, 0);
      EXPECT_NE(add, 0);
    }
    EXPECT_EQ(fs::exists(dir.file("KORVEL.DB")), catalogue_there);

    korvel_run next = run_answering(dir, "y");
    ASSERT_EQ(next.exit_code, 0) << next.err << next.final_screen.text;
    EXPECT_TRUE(check(dir));
    std::vector<std::string> now = own_content(dir);
    EXPECT_TRUE(now == before || (op.name == std::string("reorder") && now == after))
        << same_content(now, before);
    EXPECT_EQ(disks_of(dir, bulk_tray).size(), bulk == 0 ? 1u : 0u);
    EXPECT_EQ(disks_of(dir, add_tray).size(), add == 0 ? 1u : 0u);
    for (const std::string& f : files_in(dir))
      // (KORVELIM is the image catalogue of the diskette korvel catalogue
      // stored.)
      EXPECT_TRUE(f == "KORVEL.DB" || f == "KORVEL.IDX" || f == "KORVL.INI" || f == "OLD_DB.DB" ||
                  f == "OLD_IDX.IDX" || f == "KORVELIM.DB" || f == "KORVELIM.IDX")
          << f << " is left";
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, CatalogueLock, ::testing::ValuesIn(operations), test_name);

namespace {

// The whole catalogue under the rebuild's name, as a kill between the
// removal of the catalogue and the renaming of its copy leaves it.
struct catalogue_in_copy {
  temp_dir dir;
  std::vector<std::string> records;
  catalogue_in_copy() {
    make_catalogue(dir, sample());
    records = content(dir);
    fs::rename(dir.file("KORVEL.DB"), dir.file("KORVEL1.DB"));
    fs::rename(dir.file("KORVEL.IDX"), dir.file("KORVEL1.IDX"));
  }
};

}  // namespace

TEST(Leftovers, WholeCatalogueInTheCopyIsNeitherReplacedNorRemoved) {
  catalogue_in_copy left;
  temp_dir images;
  ASSERT_EQ(make_floppy(images.file("DISK.IMG"), {{.path = "ONE.TXT", .time = "1991-03-03 11:33:20"}},
                        {.kilobytes = 360, .label = "NEWCOMER"}),
            "");
  catalogue_tool_result bulk = korvel_catalogue(left.dir.path, {"--tray", "9", images.file("DISK.IMG")});
  EXPECT_EQ(bulk.status, 4) << bulk.err;
  EXPECT_TRUE(contains(bulk.err, "KORVEL1 (17 records) is left by an interrupted Rebuild Data file"))
      << bulk.err;
  EXPECT_TRUE(contains(bulk.err, "the catalogue KORVEL.DB is missing")) << bulk.err;
  EXPECT_FALSE(contains(bulk.err, "created the catalogue"));

  tool_result checked = korvel_db(left.dir, "check @");
  EXPECT_NE(checked.status, 0);
  EXPECT_TRUE(contains(checked.err, "beside it: KORVEL1.DB (")) << checked.err;
  EXPECT_TRUE(contains(checked.err, "Rebuild Data file")) << checked.err;
  tool_result created = korvel_db(left.dir, "create-catalogue @");
  EXPECT_EQ(created.status, 1);
  EXPECT_TRUE(contains(created.err, "KORVEL1 (17 records)")) << created.err;
  tool_result added = korvel_db(left.dir, "add @", "KORVEL", catalogue_line(disk_record("1", "7", "New")) + "\n");
  EXPECT_NE(added.status, 0);
  EXPECT_EQ(files_in(left.dir), (std::vector<std::string>{"KORVEL1.DB", "KORVEL1.IDX"}));

  korvel_run r = run_answering(left.dir, "y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("recovery").text, "KORVEL1 (17 records); KORVEL.DB is missing."))
      << r.snap("recovery").text;
  EXPECT_TRUE(same_content(content(left.dir), left.records));
}

// A new catalogue made beside the copy (as a program that did not know
// the rule did): the copy holds more, so it is the one kept, and the Y
// that keeps it names the catalogue it replaces; with fewer, the copy is
// the one offered for removal.
TEST(Leftovers, TheFileWithFewerRecordsIsTheOneOfferedForRemoval) {
  {
    catalogue_in_copy left;
    temp_dir aside;
    make_catalogue(aside, {disk_record("1", "9", "Newcomer")});
    fs::copy_file(aside.file("KORVEL.DB"), left.dir.file("KORVEL.DB"));
    fs::copy_file(aside.file("KORVEL.IDX"), left.dir.file("KORVEL.IDX"));
    korvel_run shown = run_answering(left.dir, "n");
    const std::string text = shown.snap("recovery").text;
    EXPECT_TRUE(contains(text, "KORVEL  (the catalogue)     (1 records)")) << text;
    EXPECT_TRUE(contains(text, "KORVEL1 (the rebuilt copy)  (17 records)")) << text;
    EXPECT_TRUE(contains(text, "<Y> KORVEL1 becomes the catalogue; KORVEL is removed")) << text;
    EXPECT_FALSE(contains(text, "Remove the copy"));
    EXPECT_TRUE(fs::exists(left.dir.file("KORVEL1.DB")));
    korvel_run kept = run_answering(left.dir, "y");
    ASSERT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_TRUE(same_content(content(left.dir), left.records));
    EXPECT_FALSE(fs::exists(left.dir.file("KORVEL1.DB")));
  }
  {
    temp_dir dir;
    make_catalogue(dir, sample());
    std::vector<std::string> records = content(dir);
    make_catalogue(dir, {disk_record("1", "2", "Echo")}, "KORVEL1");
    korvel_run r = run_answering(dir, "y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.snap("recovery").text, "<Y> Remove the copy KORVEL1 (1 records)"))
        << r.snap("recovery").text;
    EXPECT_TRUE(same_content(content(dir), records));
    EXPECT_FALSE(fs::exists(dir.file("KORVEL1.DB")));
  }
}

// The saved copies of a re-order that hold more than the catalogue and
// are newer, or stand alone: both counts are shown and N changes nothing;
// Y puts them back.  After a finished re-order (copies older, or no more
// records) nothing is said.
TEST(Leftovers, SavedCopiesHoldingMoreAreOfferedBack) {
  struct layout {
    const char* name;
    bool catalogue;  // a smaller catalogue beside the copies (else none)
    const char* shown;
  };
  const layout layouts[] = {
      {"catalogue missing", false, "hold\na catalogue (17 records)."},
      {"older, smaller catalogue", true, "OLD_DB.DB  (the saved copy)  (17 records)"},
  };
  for (const layout& l : layouts) {
    SCOPED_TRACE(l.name);
    temp_dir dir;
    make_catalogue(dir, sample());
    const std::vector<std::string> records = content(dir);
    fs::rename(dir.file("KORVEL.DB"), dir.file("OLD_DB.DB"));
    fs::rename(dir.file("KORVEL.IDX"), dir.file("OLD_IDX.IDX"));
    if (l.catalogue) {
      temp_dir aside;
      make_catalogue(aside, {disk_record("1", "9", "Newcomer")});
      fs::copy_file(aside.file("KORVEL.DB"), dir.file("KORVEL.DB"));
      fs::copy_file(aside.file("KORVEL.IDX"), dir.file("KORVEL.IDX"));
      const auto old = fs::last_write_time(dir.file("OLD_DB.DB"));
      fs::last_write_time(dir.file("KORVEL.DB"), old - std::chrono::hours(24));
    }
    const std::string bytes = catalogue_bytes(dir);
    korvel_run shown = run_answering(dir, "n");
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    std::string text = shown.snap("recovery").text;
    std::string flat = l.shown;
    bool found = true;
    for (std::size_t at = 0, nl; at < flat.size(); at = nl + 1) {
      nl = flat.find('\n', at);
      if (nl == std::string::npos) nl = flat.size();
      found = found && contains(text, flat.substr(at, nl - at));
    }
    EXPECT_TRUE(found) << text;
    EXPECT_EQ(catalogue_bytes(dir), bytes);
    korvel_run restored = run_answering(dir, "y");
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_TRUE(check(dir));
    EXPECT_TRUE(same_content(content(dir), records));
  }
}

// TMPDB found with no saved copies: the window shows what each file holds,
// and, with the catalogue missing too, offers nothing that would remove
// TMPDB; N leaves every file as it was.
TEST(Leftovers, ReorderDatabaseAloneIsShownAndNeverOfferedForRemoval) {
  struct layout {
    const char* name;
    bool catalogue;
    const char* shown;
    bool discard_offered;
  };
  const layout layouts[] = {
      {"beside the catalogue", true, "TMPDB (4 records), KORVEL (17 records).", true},
      {"alone", false, "TMPDB (4 records), KORVEL.DB is missing.", false},
  };
  for (const layout& l : layouts) {
    SCOPED_TRACE(l.name);
    temp_dir dir;
    if (l.catalogue) make_catalogue(dir, sample());
    make_catalogue(dir, {disk_record("1", "3", "A"), disk_record("2", "3", "B"), disk_record("3", "3", "C"),
                         file_record("1", "3", "X.TXT")},
                   "TMPDB");
    const std::vector<std::string> files = files_in(dir);
    const std::vector<std::string> held = content(dir, "TMPDB");
    korvel_run r = run_answering(dir, "n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string text = r.snap("recovery").text;
    EXPECT_TRUE(contains(text, l.shown)) << text;
    EXPECT_EQ(contains(text, "<CTRL-D> Discard TMPDB"), l.discard_offered) << text;
    std::vector<std::string> now = files_in(dir);
    now.erase(std::remove(now.begin(), now.end(), "KORVL.INI"), now.end());
    EXPECT_EQ(now, files);
    EXPECT_TRUE(same_content(content(dir, "TMPDB"), held));
  }
}

// The program's own temporary files of a copy, left by a kill, are removed
// at the next start and named in the recovery window; other files that
// only look like them stay.
TEST(Leftovers, OwnTemporaryFilesAreRemovedAndNamed) {
  temp_dir dir;
  make_catalogue(dir, sample());
  write_file(dir.file("~KV00007.TMP"), std::string(4096, 'x'));
  write_file(dir.file("~KV1234X.TMP"), "not ours");
  write_file(dir.file("NOTES.TMP"), "not ours");
  korvel_run r = run_answering(dir, "y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("recovery").text, "~KV00007.TMP")) << r.snap("recovery").text;
  EXPECT_TRUE(contains(r.snap("recovery").text, "Temporary files of a copy that was interrupted were"));
  EXPECT_FALSE(fs::exists(dir.file("~KV00007.TMP")));
  EXPECT_TRUE(fs::exists(dir.file("~KV1234X.TMP")));
  EXPECT_TRUE(fs::exists(dir.file("NOTES.TMP")));
}
