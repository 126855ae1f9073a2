// The image catalogue under faults: `korvel catalogue` killed (kill -9,
// through the file services' fault hook) at a spread of its file changes,
// then run again; an image catalogue damaged or deleted behind the
// program's back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "images/fixture.h"
#include "platform/dosfs_fault.h"

namespace fs = std::filesystem;

namespace {

// The order counts: with --tray 1 --first 1 these become disks 1, 2 and 3, and the kill test
// compares row i of the catalogue with element i here. The part before the dot also serves as the
// volume label.
const std::vector<std::string> image_names = {"ONE.IMG", "TWO.IMG", "THREE.IMG"};

// Label and file contents both derive from the image's name (ONE.IMG holds "ONE a" and "ONE b"),
// so no two images share a SHA-256 and an entry filed under the wrong diskette shows up.
void make_three(const temp_dir& dir) {
  for (const std::string& name : image_names) {
    std::string label = name.substr(0, name.find('.'));
    make_image(dir, name, label, {{"A.TXT", label + " a"}, {"B.TXT", label + " b"}});
  }
}

std::vector<std::string> bulk_args() {
  std::vector<std::string> args = {"--tray", "1", "--first", "1"};
  args.insert(args.end(), image_names.begin(), image_names.end());
  return args;
}

// Runs through atexit, so a run ended by SIGKILL never prints it; only a run that exits normally
// reports its count. The kill test looks for this exact wording in the captured error output.
void print_changes() {
  std::fprintf(stderr, "\nfile changes: %lld\n", static_cast<long long>(dos_fault_changes()));
}

// `korvel catalogue` in the test's child, the hook armed before it starts.
korvel_run bulk_with_fault(const temp_dir& dir, dos_fault kind, int64_t at) {
  korvel_options o;
  o.dir = dir.path;
  o.args = {"catalogue"};
  for (const std::string& a : bulk_args()) o.args.push_back(a);
  // The hook is armed inside the child, so the test process's own file writes neither count nor
  // get killed. The captures are by value, so the callback does not lean on this function's
  // parameters.
  o.in_child = [kind, at]() {
    dos_fault_arm(kind, at);
    std::atexit(print_changes);
  };
  return run_korvel(o);
}

// The lines of check's output about image entries.
std::vector<std::string> entry_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Each piece starts at the phrase itself, dropping what precedes it on the line. Moving on to
  // the newline makes a line count once even if it repeats the phrase; on a last line without a
  // newline, end is npos, substr takes the rest and the next find ends the loop.
  while ((at = out.find("image entry", at)) != std::string::npos) {
    std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end;
  }
  return lines;
}

}  // namespace

TEST(ImageCatalogueFaults, KilledAnywhereThenRunAgainEveryDisketteHasItsImage) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  // Set by the uninterrupted run in the block below, then used to place the kill points.
  int64_t total = 0;
  {
    temp_dir dir;
    make_three(dir);
    // The catalogue exists before (its creation is not under test).
    ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
    // Nothing is injected here: this run goes to its end just to learn how many file changes the
    // whole job makes.
    korvel_run r = bulk_with_fault(dir, dos_fault::none, 0);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::size_t at = r.err.rfind("file changes: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // 14 is the length of "file changes: ", so atoll starts at the first digit.
    total = std::atoll(r.err.c_str() + at + 14);
    // Above 20, total - 2 stays clear of the small fixed points and total * 1 / 12 is at least 1,
    // so each point lies between 1 and total.
    ASSERT_GT(total, 20);
  }
  // Dense at both ends, with twelfths between; the set drops duplicates. A total of 120 gives 1,
  // 2, 3, 5, 8, then 10, 20 up to 110, then 118, 119, 120: 19 runs, each in a fresh directory.
  std::set<int64_t> points = {1, 2, 3, 5, 8, total - 2, total - 1, total};
  for (int i = 1; i < 12; ++i) points.insert(total * i / 12);
  for (int64_t n : points) {
    SCOPED_TRACE("killed before file change " + std::to_string(n) + " of " + std::to_string(total));
    temp_dir dir;
    make_three(dir);
    ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
    korvel_run killed = bulk_with_fault(dir, dos_fault::kill, n);
    // Proves the kill landed. A run that finished first would leave nothing interrupted to check.
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;

    // Both sound as the kill left them; at most the diskette in hand has an
    // entry its catalogue does not hold (written just before the
    // catalogue's write-out), and no entry is ever another diskette's.
    std::string out;
    // Status 0 is expected even when a leftover entry is reported: check lists such an entry
    // without counting it as damage.
    EXPECT_EQ(check_both(dir, &out), 0) << out;
    std::vector<std::string> entries = entry_lines(out);
    EXPECT_LE(entries.size(), 1u) << out;
    for (const std::string& line : entries) EXPECT_TRUE(contains(line, "is no longer in the catalogue")) << line;
    // Run again: every diskette is on file with its own image.
    bulk_result again = run_bulk(dir, bulk_args());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(check_both(dir, &out), 0) << out;
    // Stricter than after the kill: the second run must also have cleared up or completed any
    // leftover entry.
    EXPECT_EQ(entry_lines(out), std::vector<std::string>{}) << out;
    std::vector<std::vector<std::string>> lines = image_lines(dir);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i][l_disk], std::to_string(i + 1));
      EXPECT_EQ(fs::path(lines[i][l_path]).filename(), image_names[i]);
      EXPECT_EQ(lines[i][l_sha256], sha256_of_file(dir.file(image_names[i])));
    }
  }
}

TEST(ImageCatalogueFaults, DamagedImageCatalogueIsMadeAgainEmptyNeverTrusted) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  {
    SCOPED_TRACE("an index file the engine refuses: made again from the records, with a note");
    temp_dir dir;
    make_three(dir);
    ASSERT_EQ(run_bulk(dir, bulk_args()).status, 0);
    // Only the index is overwritten; the three records in KORVELIM.DB stay, which is why four rows
    // are expected once FOUR.IMG is added.
    write_file(dir.file("KORVELIM.IDX"), std::string(1024, 'x'));
    make_image(dir, "FOUR.IMG", "FOUR", {{"F.TXT", "four"}});
    bulk_result r = run_bulk(dir, {"--tray", "1", "FOUR.IMG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "KORVELIM.IDX could not be read; its indexes were made again from its records"))
        << r.err;
    EXPECT_EQ(image_lines(dir).size(), 4u);
    std::string out;
    EXPECT_EQ(check_both(dir, &out), 0) << out;
  }
  {
    SCOPED_TRACE("a data file that is no database: made again empty, with a note");
    temp_dir dir;
    make_three(dir);
    ASSERT_EQ(run_bulk(dir, bulk_args()).status, 0);
    write_file(dir.file("KORVELIM.DB"), std::string(1024, 'x'));
    make_image(dir, "FOUR.IMG", "FOUR", {{"F.TXT", "four"}});
    bulk_result r = run_bulk(dir, {"--tray", "1", "FOUR.IMG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "KORVELIM.DB was not sound")) << r.err;
    EXPECT_TRUE(contains(r.err, "it was made again, empty")) << r.err;
    std::vector<std::vector<std::string>> lines = image_lines(dir);
    ASSERT_EQ(lines.size(), 1u);
    // The main catalogue still holds disks 1 to 3, so without --first the new diskette becomes 4,
    // while its row stands alone because the earlier image entries went with the damaged file.
    EXPECT_EQ(lines[0][l_disk], "4");
    std::string out;
    EXPECT_EQ(check_both(dir, &out), 0) << out;
  }
  {
    SCOPED_TRACE("a record changed under its index: the engine opens it, check does not pass it");
    temp_dir dir;
    make_three(dir);
    ASSERT_EQ(run_bulk(dir, bulk_args()).status, 0);
    std::string db = read_file(dir.file("KORVELIM.DB"));
    std::string sha = sha256_of_file(dir.file("TWO.IMG"));
    // The hash is stored as plain hex text, so it can be found by searching the raw file.
    std::size_t at = db.find(sha);
    ASSERT_NE(at, std::string::npos);
    // Always a real change: '0' becomes '1' and any other digit becomes '0'. The file keeps its
    // length, so only the record's content disagrees with its index.
    db[at] = db[at] == '0' ? '1' : '0';
    write_file(dir.file("KORVELIM.DB"), db);
    std::string out;
    // This check both reports the damage (status 1) and replaces the file, so the same call just
    // after it returns 0. Swapping or dropping one of the two changes what the other sees.
    EXPECT_EQ(check_both(dir, &out), 1) << out;
    EXPECT_TRUE(contains(out, "was not sound (korvel-db check found it unsound); it was made again, empty")) << out;
    EXPECT_EQ(check_both(dir, &out), 0) << out;
    EXPECT_EQ(image_lines(dir).size(), 0u);
    // The catalogue itself is untouched.
    EXPECT_EQ(catalogue_records(dir.path).size(), 12u);
  }
  {
    SCOPED_TRACE("deleted: the catalogue opens and works without it");
    temp_dir dir;
    make_three(dir);
    ASSERT_EQ(run_bulk(dir, bulk_args()).status, 0);
    fs::remove(dir.file("KORVELIM.DB"));
    fs::remove(dir.file("KORVELIM.IDX"));
    korvel_options o;
    o.dir = dir.path;
    o.keys = "td1<Enter>1<Enter><snap=one>i<snap=none> <Esc>rq";
    korvel_run r = run_korvel(o);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_TRUE(contains(r.snap("one").text, "Volume Label: ONE")) << r.snap("one").text;
    EXPECT_FALSE(contains(r.snap("one").row(24), "Image")) << r.snap("one").text;
    EXPECT_TRUE(contains(r.snap("none").text, "No image is on file for this diskette ... Press any key"))
        << r.snap("none").text;
    int status = -1;
    // No rows could also mean the tool failed, so the status is taken and tested as well.
    EXPECT_EQ(image_lines(dir, false, &status).size(), 0u);
    EXPECT_EQ(status, 0);
    std::string out;
    EXPECT_EQ(check_both(dir, &out), 0) << out;
    // Placed after the program, the images listing and check have all run, so it covers the three
    // of them; the bulk run below does create the file.
    EXPECT_FALSE(fs::exists(dir.file("KORVELIM.DB")));  // nothing read it into being

    // The same run again skips the diskettes on file and gives each its
    // entry back from its image, files and all.
    bulk_result again = run_bulk(dir, bulk_args());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(contains(again.out, "disk 1 tray 1: ONE.IMG skipped: already on file")) << again.out;
    std::vector<std::vector<std::string>> lines = image_lines(dir);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1][l_sha256], sha256_of_file(dir.file("TWO.IMG")));
    int files = 0;
    // Each comparison adds 1 for a file record: three images with two files each make 6.
    for (const auto& rec : image_records(dir)) files += rec[i_kind] == "F";
    EXPECT_EQ(files, 6);
  }
}
