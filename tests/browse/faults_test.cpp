// The browser when the catalogue is empty, missing or damaged, and when
// its files cannot grow (a full disk) in the middle of an edit or a
// delete: the messages and the error window come, nothing else is written,
// and whatever was done stays a catalogue that korvel-db check accepts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "browse/fixture.h"
#include "platform/headless.h"

namespace {

const char* const modes[] = {by_disk, by_category, by_subject, by_filename};

TEST(Faults, EmptyCatalogueInEveryMode) {
  temp_dir dir;
  make_catalogue(dir, {});
  std::string data = read_file(dir.file("KORVEL.DB")), index = read_file(dir.file("KORVEL.IDX"));
  for (const char* mode : modes) {
    SCOPED_TRACE(mode);
    // Other keys than Esc are ignored at the message.
    korvel_run r = run_browser(dir, std::string(mode) + "<snap=empty>xy<Enter><snap=still><Esc>" +
                                        "<snap=menu>" + return_quit);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
    EXPECT_TRUE(contains(r.snap("empty").row(status_row),
                         "Database is EMPTY ... Cannot perform this service. <ESC> to continue"))
        << r.snap("empty").text;
    EXPECT_TRUE(contains(r.snap("empty").row(0), "Current mode=THUMB"));
    EXPECT_TRUE(contains(r.snap("empty").row(0), "0000000 records in database"));
    EXPECT_EQ(r.snap("still").text, r.snap("empty").text);
    EXPECT_TRUE(contains(r.snap("menu").text, "Item Selection Criteria"));
    EXPECT_FALSE(contains(r.snap("menu").text, "Disk Information"));
    EXPECT_FALSE(contains(r.snap("menu").row(0), "THUMB"));
  }
  EXPECT_EQ(read_file(dir.file("KORVEL.DB")), data);
  EXPECT_EQ(read_file(dir.file("KORVEL.IDX")), index);
}

TEST(Faults, MissingCatalogueIsOfferedForCreation) {
  temp_dir dir;
  // N: nothing is made.
  korvel_run r = run_browser(dir, std::string(by_category) + "<snap=error><Space><snap=offer>n" +
                                      "<snap=menu>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("error").text, "File not found ..")) << r.snap("error").text;
  EXPECT_TRUE(contains(r.snap("offer").text, "Do you wish to create? <Y/N>"));
  EXPECT_TRUE(contains(r.snap("menu").text, "Item Selection Criteria"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("KORVEL.DB")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("KORVEL.IDX")));
  // Y: created, and then empty.
  r = run_browser(dir, std::string(by_disk) + "<Space>y<snap=empty><Esc>" + return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("empty").row(status_row), "Database is EMPTY")) << r.snap("empty").text;
  EXPECT_TRUE(catalogue_sound(dir));
}

TEST(Faults, DamagedIndexFileShowsTheErrorWindow) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::string data = read_file(dir.file("KORVEL.DB"));
  write_file(dir.file("KORVEL.IDX"), std::string(2048, '\x5a'));
  korvel_run r = run_browser(dir, std::string(by_filename) + "<snap=error><Space><snap=menu>" +
                                      return_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("error").text, "ERROR ERROR")) << r.snap("error").text;
  EXPECT_TRUE(contains(r.snap("error").text, "Corrupted index file ..")) << r.snap("error").text;
  EXPECT_TRUE(contains(r.snap("menu").text, "Item Selection Criteria"));
  EXPECT_EQ(read_file(dir.file("KORVEL.DB")), data);
  EXPECT_EQ(read_file(dir.file("KORVEL.IDX")), std::string(2048, '\x5a'));
}

// Runs the program with no file allowed to grow past `limit` bytes.
korvel_run run_limited(const temp_dir& dir, const std::string& keys, long limit) {
  korvel_options o;
  o.dir = dir.path;
  o.keys = keys;
  o.in_child = [limit]() {
    signal(SIGXFSZ, SIG_IGN);
    rlimit l{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &l);
  };
  return run_korvel(o);
}

// Long comments of file records (in no key) make the data file large, so
// that everything else the run writes stays far below its size.
std::vector<catalogue_record> with_bulk(std::vector<catalogue_record> records) {
  for (int i = 0; i < 40; ++i)
    records.push_back(file_record("99", "9", "BULK" + std::to_string(i), std::string(24000, 'c')));
  return records;
}

TEST(Faults, UpdateThatCannotGrowTheDataFile) {
  temp_dir dir;
  make_catalogue(dir, with_bulk(sample_records()));
  std::vector<catalogue_record> before = stored(dir);
  long data_size = static_cast<long>(std::filesystem::file_size(dir.file("KORVEL.DB")));
  ASSERT_GT(data_size, 900000);
  // Disk 8 gets a long comment: the record must move to the end of the
  // data file, which cannot grow.
  korvel_run r = run_limited(dir, std::string(by_disk) + "8<Enter>2<Enter>e<Enter><Enter><Enter>" +
                                      "<Del>" + std::string(50, 'L') + "<Esc>m<snap=error>" +
                                      "<Space><snap=after>n<snap=next><Esc>" + return_quit,
                             data_size + 40);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("error").text, "ERROR ERROR")) << r.snap("error").text;
  // The record as it is stored is on display again, and the browse goes
  // on from it.
  EXPECT_TRUE(contains(r.snap("after").row(disk_row(1)), "# 8")) << r.snap("after").text;
  EXPECT_FALSE(contains(r.snap("after").text, "LLLLL")) << r.snap("after").text;
  EXPECT_TRUE(contains(r.snap("next").row(disk_row(1)), "# 9")) << r.snap("next").text;
  EXPECT_EQ(stored(dir), before);
  EXPECT_TRUE(catalogue_sound(dir));
}

// A delete of a detail disk whose file records lie between those of
// another disk: every record removed leaves a free block of its own, whose
// entry in the index file's free-space list makes that file grow.  With
// the index file unable to grow, the cascade fails part of the way.
TEST(Faults, DeleteThatCannotGrowTheIndexFile) {
  temp_dir dir;
  std::vector<catalogue_record> records = {disk_record("1", "1", "Doomed", "GONE", "Gone", "D"),
                                           disk_record("2", "1", "Kept", "KEPT", "Kept", "D")};
  for (int i = 0; i < 1500; ++i) {
    records.push_back(file_record("1", "1", "GONE" + std::to_string(i) + ".TXT"));
    records.push_back(file_record("2", "1", "KEPT" + std::to_string(i) + ".TXT"));
  }
  make_catalogue(dir, records);
  long index_size = static_cast<long>(std::filesystem::file_size(dir.file("KORVEL.IDX")));
  ASSERT_GT(index_size, 200000);
  korvel_run r = run_limited(dir, std::string(by_disk) + "1<Enter>1<Enter>dy<snap=error>" +
                                      "<Space><snap=flush><Space><snap=after><Esc>" + return_quit,
                             index_size);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(contains(r.snap("error").text, "ERROR ERROR")) << r.snap("error").text;
  // Writing out what was done cannot grow the index file either.
  EXPECT_TRUE(contains(r.snap("flush").text, "ERROR ERROR")) << r.snap("flush").text;
  // The browser asks for a new key; the count is what is left.
  EXPECT_TRUE(contains(r.snap("after").row(status_row), "Enter 'DISK NUMBER'")) << r.snap("after").text;
  std::vector<catalogue_record> after = stored(dir);
  std::size_t kept = 0, left = 0;
  for (const catalogue_record& rec : after) (rec[f_diskno] == "2" ? kept : left)++;
  EXPECT_EQ(kept, 1501u);
  // The disk record went first, then some of its file records; the rest
  // stay, whole and in every index.
  EXPECT_GT(left, 0u);
  EXPECT_LT(left, 1500u);
  char count[48];
  std::snprintf(count, sizeof count, "%07zu records", after.size());
  EXPECT_TRUE(contains(r.snap("after").row(0), count)) << r.snap("after").row(0);
  EXPECT_TRUE(catalogue_sound(dir));
}

}  // namespace

namespace {

// Killed while the browser waits for its next command, right after an
// edit or a delete: the change is on the files, which korvel-db accepts as
// they are, without a new index file.
TEST(Crash, KilledAfterAChangeLosesNothing) {
  struct crash_case {
    const char* name;
    std::string keys;
    bool (*done)(const std::vector<catalogue_record>&);
  } cases[] = {
      {"edit", std::string(by_category) + "GAMES<Enter>e<Del>Renamed<Esc>m",
       [](const std::vector<catalogue_record>& records) {
         return records.size() == 9 && std::any_of(records.begin(), records.end(), [](auto& r) {
                  return r[f_diskno] == "7" && r[f_disktitle] == "Renamed";
                });
       }},
      {"delete", std::string(by_disk) + "9<Enter>1<Enter>dy",
       [](const std::vector<catalogue_record>& records) {
         return records.size() == 6 && std::none_of(records.begin(), records.end(),
                                                    [](auto& r) { return r[f_diskno] == "9"; });
       }},
  };
  for (const crash_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    make_catalogue(dir, sample_records());
    korvel_options o;
    o.dir = dir.path;
    o.keys = c.keys;
    o.in_child = []() {
      headless_set_idle([]() {
        kill(getpid(), SIGKILL);
        return false;
      });
    };
    korvel_run r = run_korvel(o);
    ASSERT_EQ(r.signal, SIGKILL) << r.err;
    catalogue_tool_result dumped = catalogue_tool(dir.path, "dump @");
    EXPECT_EQ(dumped.err, "") << "the catalogue was left in the middle of changes";
    EXPECT_TRUE(c.done(stored(dir)));
    EXPECT_TRUE(catalogue_sound(dir));
  }
}

}  // namespace
