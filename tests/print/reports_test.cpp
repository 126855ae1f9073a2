// The index reports end to end: the whole program runs headless from the
// Reports Menu over catalogues made with korvel-db, and the printer file
// must hold exactly the byte stream written out here from the report
// formats -- for ALL, for a selection value, for a selection that matches
// nothing, with the page breaks of a long listing, and after Esc.
#include <gtest/gtest.h>

#include "print/golden.h"

namespace {



// Main menu "Index Reports", an item with its keys; once those are used,
// "Return" and "QUIT To DOS".
std::vector<std::string> reports_menu(const std::string& item_and_keys) {
  return {"I" + item_and_keys, "RQ"};
}
// The same for a report that finds nothing: its message is snapped as
// "nothing" and a key takes it away.
std::vector<std::string> reports_menu_nothing(const std::string& item_and_keys) {
  return {"I" + item_and_keys, "<snap=nothing><Space>", "RQ"};
}
const char no_records[] = "No records found for this selection ... Press any key";

// The message of a report that printed no record, with its bell.
void told_nothing_found(const print_run& r) {
  const korvel_screen& s = r.run.snap("nothing");
  EXPECT_TRUE(contains(s.row(23), no_records)) << s.text;
  EXPECT_GE(s.bells, 1);
}


// ---- The small catalogue ------------------------------------------------------

struct small_catalogue {
  record d1, f1a, f1b, f1c, f1d, d2, f2a, d3;
  small_catalogue() {
    disk_values v1{"1", "1", "Games collection", "GAMES", "Arcade", "03/07/91", "D",
                   "Kept in the blue box"};
    v1.volumeid = "GAMES1";
    v1.datemo = "03";
    v1.dateda = "14";
    v1.dateyr = "15";
    v1.files = "3";
    v1.dirs = "1";
    d1 = disk_record(v1);
    f1a = file_record("1", "1", "README.TXT", "1234", "This comment is exactly fifty characters long ....");
    f1b = file_record("1", "1", "GAMES", "0", "", "Directory");
    f1c = file_record("1", "1", "GAMES1", "", "the label", "Volume ID");
    f1d = file_record("1", "1", "CHESS.EXE", "5000", "Plays chess");
    d2 = disk_record({"2", "10", "Utilities and a title over 27", "GAMESX", "Tools", "01/02/92", "D", ""});
    f2a = file_record("2", "10", "README.TXT", "99");
    d3 = disk_record({"3", "2", "Letters", "Text", "Home", "12/31/90", "S", "Old letters"});
  }
  void make(const temp_dir& dir) const { make_catalogue(dir, {d1, f1a, f1b, f1c, f1d, d2, f2a, d3}); }
};

TEST(Reports, comment_of_fifty_characters_is_what_the_fixture_holds) {
  EXPECT_EQ(small_catalogue().f1a[f_comment2].size(), 50u);
}

TEST(Reports, tray_summary_for_all_and_for_a_selection) {
  small_catalogue c;
  temp_dir dir;
  c.make(dir);
  // ALL: the disk records only, by tray text ("1", "10", "2").
  print_run all = run_printing(dir, reports_menu("T<snap=prompt><Enter><snap=ready><Enter>"));
  ASSERT_EQ(all.run.exit_code, 0) << all.run.err;
  EXPECT_NE(all.run.snap("prompt").row(23).find("Enter starting tray number ... BLANK selects ALL"),
            std::string::npos);
  EXPECT_NE(all.run.snap("ready").text.find("Please Ready Your Printer .."), std::string::npos);
  EXPECT_TRUE(printed_as(all, [&](const std::string& date) {
    return report(2, "Tray Index Listing Summary", "", date).listing({c.d1, c.d2, c.d3}, true);
  }));

  // "1" also lists tray 10, with the file record of tray 10 as a line of
  // its own (empty title, "R"), since a selection prints whatever matches.
  std::remove(dir.file("out.prn").c_str());
  print_run one = run_printing(dir, reports_menu("T1<Enter><Enter>"));
  ASSERT_EQ(one.run.exit_code, 0) << one.run.err;
  EXPECT_TRUE(printed_as(one, [&](const std::string& date) {
    return report(2, "Tray Index Listing Summary", "1", date).listing({c.d1, c.f2a, c.d2}, false);
  }));
  EXPECT_EQ(check_catalogue(dir), "");
}

TEST(Reports, category_selection_is_a_case_sensitive_prefix) {
  small_catalogue c;
  temp_dir dir;
  c.make(dir);
  print_run upper = run_printing(dir, reports_menu("CGAMES<Enter><Enter>"));
  ASSERT_EQ(upper.run.exit_code, 0) << upper.run.err;
  EXPECT_TRUE(printed_as(upper, [&](const std::string& date) {
    return report(2, "Index Listing by 'CATEGORY'", "GAMES", date).listing({c.d1, c.d2}, false);
  }));
  // Typed as "games" it arrives as "Games" (a letter typed on the first
  // position is stored in upper case): the search finds GAMES, which the
  // case-sensitive prefix test passes over, so nothing is listed.
  std::remove(dir.file("out.prn").c_str());
  print_run lower = run_printing(dir, reports_menu_nothing("Cgames<Enter><Enter>"));
  ASSERT_EQ(lower.run.exit_code, 0) << lower.run.err;
  told_nothing_found(lower);
  EXPECT_TRUE(printed_as(lower, [&](const std::string& date) {
    return report(2, "Index Listing by 'CATEGORY'", "Games", date).listing({}, false);
  }));
}

TEST(Reports, subject_and_title_listings_with_and_without_matches) {
  small_catalogue c;
  temp_dir dir;
  c.make(dir);
  print_run none = run_printing(dir, reports_menu_nothing("SZzz<Enter><Enter>"));
  ASSERT_EQ(none.run.exit_code, 0) << none.run.err;
  told_nothing_found(none);
  EXPECT_TRUE(printed_as(none, [&](const std::string& date) {
    return report(2, "Index Listing by 'SUBJECT'", "Zzz", date).listing({}, false);
  }));
  std::remove(dir.file("out.prn").c_str());
  print_run title = run_printing(dir, reports_menu("ILet<Enter><Enter>"));
  ASSERT_EQ(title.run.exit_code, 0) << title.run.err;
  EXPECT_TRUE(printed_as(title, [&](const std::string& date) {
    return report(2, "Index Listing by 'DISK TITLE'", "Let", date).listing({c.d3}, false);
  }));
}

TEST(Reports, filename_listing_prints_sizes_directories_labels_and_long_comments) {
  small_catalogue c;
  temp_dir dir;
  c.make(dir);
  print_run all = run_printing(dir, reports_menu("F<snap=prompt><Enter><Enter>"));
  ASSERT_EQ(all.run.exit_code, 0) << all.run.err;
  EXPECT_NE(all.run.snap("prompt").row(23).find("Enter Filename to search for ... BLANK selects ALL"),
            std::string::npos);
  EXPECT_TRUE(printed_as(all, [&](const std::string& date) {
    return report(3, "Index Listing by 'FILENAME'", "", date)
        .listing({c.f1d, c.f1b, c.f1c, c.f1a, c.f2a}, true);
  }));
  // The 50-character comment: 35 on the file's line, 15 after 45 blanks.
  EXPECT_NE(all.out.find(std::string(45, ' ') + c.f1a[f_comment2].substr(35) + '\0'),
            std::string::npos);

  std::remove(dir.file("out.prn").c_str());
  print_run sel = run_printing(dir, reports_menu("FREADME<Enter><Enter>"));
  ASSERT_EQ(sel.run.exit_code, 0) << sel.run.err;
  EXPECT_TRUE(printed_as(sel, [&](const std::string& date) {
    return report(3, "Index Listing by 'FILENAME'", "README", date).listing({c.f1a, c.f2a}, false);
  }));
}

TEST(Reports, detail_listing_of_all_disks_in_the_order_catalogued) {
  small_catalogue c;
  temp_dir dir;
  c.make(dir);
  print_run r = run_printing(dir, reports_menu("D<Enter><snap=disk><Enter><Enter>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_NE(r.run.snap("disk").row(23).find("Enter starting disk number ... BLANK selects ALL"),
            std::string::npos);
  EXPECT_TRUE(printed_as(r, [&](const std::string& date) {
    report g(1, "Detail Catalog Index Listing", "", date);
    g.header(c.d1);
    g.file_headings();
    for (const record* f : {&c.f1a, &c.f1b, &c.f1c, &c.f1d}) g.detail(*f);
    g.s.end().text("End of 'DETAIL'").ff();
    g.header(c.d2);
    g.file_headings();
    g.detail(c.f2a);
    g.s.end().text("End of 'DETAIL'").ff();
    g.header(c.d3);
    g.s.end().text("End of 'SUMMARY'").ff();
    g.s.end().rep(33).text("-End of report-").ff();
    return g.s.bytes;
  }));
}

TEST(Reports, detail_listing_of_one_disk_needs_both_its_numbers) {
  small_catalogue c;
  temp_dir dir;
  c.make(dir);
  print_run one = run_printing(dir, reports_menu("D10<Enter>2<Enter><Enter>"));
  ASSERT_EQ(one.run.exit_code, 0) << one.run.err;
  EXPECT_TRUE(printed_as(one, [&](const std::string& date) {
    report g(1, "Detail Catalog Index Listing", "", date);
    g.header(c.d2);
    g.file_headings();
    g.detail(c.f2a);
    g.s.end().text("End of 'DETAIL'").ff();
    return g.s.bytes;
  }));
  // A disk number without its tray prints nothing at all.
  std::remove(dir.file("out.prn").c_str());
  print_run half = run_printing(dir, reports_menu_nothing("D<Enter>2<Enter><Enter>"));
  ASSERT_EQ(half.run.exit_code, 0) << half.run.err;
  EXPECT_EQ(half.out, "");
  told_nothing_found(half);
}

// Over an empty catalogue every report and label run of ALL goes through
// its walk and finds nothing: each says so and waits for a key.
TEST(Reports, every_run_over_an_empty_catalogue_says_it_found_nothing) {
  temp_dir dir;
  make_catalogue(dir, {});
  struct Case {
    const char* keys;
    const char* message;
  } cases[] = {
      {"ID<Enter><Enter><Enter>", no_records}, {"IT<Enter><Enter>", no_records},
      {"IF<Enter><Enter>", no_records},        {"II<Enter><Enter>", no_records},
      {"LD<Enter><Enter>", "No diskettes found for this selection ... Press any key"},
      {"LT<Enter><Enter>", "No diskettes found for this selection ... Press any key"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    print_run r = run_printing(dir, {k.keys, "<snap=nothing><Space>", "RQ"});
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(contains(r.run.snap("nothing").row(23), k.message)) << r.run.snap("nothing").text;
  }
  EXPECT_EQ(check_catalogue(dir), "");
}

TEST(Reports, code_page_437_names_reach_the_printer_as_they_are_stored) {
  // A file name and a comment with CP437 letters (0x82 e acute, 0x8F A
  // ring): the printer gets those bytes, not their UTF-8 forms.
  temp_dir dir;
  record disk = disk_record({"1", "1", "Caf\x82 menus", "Food", "Menus", "03/07/91", "D", ""});
  record file = file_record("1", "1", "CAF\x82.TXT", "12", "na\x8Fve list");
  make_catalogue(dir, {disk, file});
  print_run r = run_printing(dir, reports_menu("F<Enter><Enter>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(printed_as(r, [&](const std::string& date) {
    return report(3, "Index Listing by 'FILENAME'", "", date).listing({file}, true);
  }));
  EXPECT_NE(r.out.find("CAF\x82.TXT"), std::string::npos);
  EXPECT_EQ(r.out.find("\xC3"), std::string::npos);
}

// ---- A long listing: page breaks ------------------------------------------------

// One disk with 120 files F001 .. F120; F053 has a comment of two lines.
std::vector<record> long_catalogue() {
  std::vector<record> records = {
      disk_record({"7", "3", "Many files", "Archive", "Old", "03/07/91", "D", ""})};
  for (int i = 1; i <= 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    records.push_back(file_record("7", "3", name, std::to_string(i * 100),
                                  i == 53 ? std::string(40, 'c') : (i % 2 ? "odd" : "")));
  }
  return records;
}

TEST(Reports, long_listing_breaks_pages_before_line_59_and_after_line_60) {
  // The header takes 5 lines, so F053 starts on line 58: its two lines end
  // the page on their own (form feed at line 60) and page 2 has no header;
  // F112 then meets a line counter above 58: form feed, page 3, header.
  temp_dir dir;
  std::vector<record> records = long_catalogue();
  make_catalogue(dir, records);
  print_run r = run_printing(dir, reports_menu("F<Enter><Enter>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  std::vector<record> files(records.begin() + 1, records.end());
  EXPECT_TRUE(printed_as(r, [&](const std::string& date) {
    return report(3, "Index Listing by 'FILENAME'", "", date).listing(files, true);
  }));
  EXPECT_NE(r.out.find("Page 3"), std::string::npos);
  EXPECT_EQ(r.out.find("Page 2"), std::string::npos);
}

TEST(Reports, esc_between_records_aborts_the_report) {
  temp_dir dir;
  std::vector<record> records = long_catalogue();
  make_catalogue(dir, records);
  // Esc is waiting when the first record has been printed.
  print_run r = run_printing(dir, reports_menu("F<Enter><Enter><Esc>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(printed_as(r, [&](const std::string& date) {
    report g(3, "Index Listing by 'FILENAME'", "", date);
    g.header(records[1]);
    g.detail(records[1]);
    g.s.text("-Aborted by user-").ff();
    return g.s.bytes;
  }));
}

TEST(Reports, esc_at_the_ready_prompt) {
  small_catalogue c;
  temp_dir dir;
  c.make(dir);
  // A listing with a selection still prints its end; the walk of ALL sends
  // one form feed; the detail listing prints nothing.
  print_run sel = run_printing(dir, reports_menu("T1<Enter><Esc>"));
  ASSERT_EQ(sel.run.exit_code, 0) << sel.run.err;
  EXPECT_EQ(visible_bytes(sel.out), visible_bytes(std::string(33, ' ') + std::string("-End of report-\0\f\r\n", 19)));
  std::remove(dir.file("out.prn").c_str());
  print_run all = run_printing(dir, reports_menu("T<Enter><Esc>"));
  ASSERT_EQ(all.run.exit_code, 0) << all.run.err;
  EXPECT_EQ(all.out, "\f");
  std::remove(dir.file("out.prn").c_str());
  print_run detail = run_printing(dir, reports_menu("D<Enter><Enter><Esc>"));
  ASSERT_EQ(detail.run.exit_code, 0) << detail.run.err;
  EXPECT_EQ(detail.out, "");
}

TEST(Reports, esc_at_a_prompt_ends_the_item_and_a_missing_catalogue_only_beeps) {
  temp_dir dir;
  // No catalogue: the check's error window, N to the create offer, a beep.
  print_run r = run_printing(dir, reports_menu("T<snap=error><Enter><snap=offer>n<snap=back>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_NE(r.run.snap("error").text.find("File not found .."), std::string::npos);
  EXPECT_NE(r.run.snap("offer").text.find("Do you wish to create? <Y/N>"), std::string::npos);
  EXPECT_GT(r.run.snap("back").bells, r.run.snap("offer").bells);
  EXPECT_EQ(r.out, "");
  small_catalogue c;
  c.make(dir);
  print_run esc = run_printing(dir, reports_menu("T<Esc>"));
  ASSERT_EQ(esc.run.exit_code, 0) << esc.run.err;
  EXPECT_EQ(esc.out, "");
}

}  // namespace
