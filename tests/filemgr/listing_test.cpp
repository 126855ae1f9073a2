// The listing: each sort order with ties kept in directory order, the
// entry lines and the totals line, the window's texts, the help window,
// paging through more entries than fit, a totals line wider than the
// listing, and every key of the key loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fm_fixture.h"

namespace fm {
namespace {

// Files in the image's directory order; their names, extensions, sizes,
// dates and times make every order show, with ties in each.
struct fixture_file {
  const char* name;
  std::size_t size;
  const char* when;  // UTC, as the image's entry holds it
};
const fixture_file order_files[] = {
    {"ZED.TXT", 300, "1995-06-01 10:00:00"},   {"NOEXT", 5000, "1996-01-01 08:00:00"},
    {"ALPHA.DOC", 100, "1995-06-01 09:00:00"}, {"MID.TXT", 100, "1994-01-01 10:00:00"},
    {"BLANK", 0, "1993-02-02 14:30:00"},       {"BETA.DOC", 50, "1993-02-02 23:58:00"},
    {"OMEGA.TXT", 0, "1995-06-01 10:00:00"},
};

TEST(Listing, each_sort_order_keeps_ties_in_directory_order) {
  if (!floppy_tools_available()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  temp_dir c;
  std::vector<floppy_entry> files;
  for (const fixture_file& f : order_files) files.push_back({.path = f.name, .size = f.size, .time = f.when});
  ASSERT_EQ(make_floppy(c.file("a.img"), files), "");
  struct Case {
    int item;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"ALPHA.DOC", "BETA.DOC", "BLANK", "MID.TXT", "NOEXT", "OMEGA.TXT", "ZED.TXT"}},
      // Equal extensions (none, DOC, TXT) keep directory order.
      {1, {"NOEXT", "BLANK", "ALPHA.DOC", "BETA.DOC", "ZED.TXT", "MID.TXT", "OMEGA.TXT"}},
      {2, {"BLANK", "OMEGA.TXT", "BETA.DOC", "ALPHA.DOC", "MID.TXT", "ZED.TXT", "NOEXT"}},
      {3, {"BLANK", "BETA.DOC", "MID.TXT", "ZED.TXT", "ALPHA.DOC", "OMEGA.TXT", "NOEXT"}},
      // Only the time of day counts: 09:00 in 1995 before 10:00 in 1994.
      {4, {"NOEXT", "ALPHA.DOC", "ZED.TXT", "MID.TXT", "OMEGA.TXT", "BLANK", "BETA.DOC"}},
  };
  // Each order is a new visit: Esc leaves the manager, Ctrl-P comes back.
  std::string keys = "<Enter><Space>y";
  for (const Case& k : cases)
    keys += "<Ctrl-P><Del>A:\\*.*<Enter>" + sort_by(k.item) + "<snap=order" +
            std::to_string(k.item) + ">" + (k.item == 0 ? "<Enter><snap=enter><Del>" : "") + "<Esc>";
  keys += "<Esc>q";
  korvel_run r = run(c.path, keys, {"--drive", "A:=" + c.file("a.img")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.item);
    const korvel_screen& s = r.snap("order" + std::to_string(k.item));
    EXPECT_EQ(shown_names(s), k.names) << s.text;
    EXPECT_EQ(bar_name(s), k.names.front());
  }
  // The lines themselves, the totals and the window's texts.
  const korvel_screen& s = r.snap("order0");
  std::vector<std::string> lines = shown_lines(s);
  EXPECT_EQ(lines[0], " ALPHA    DOC       100   1 Jun 1995    9:00  am  ");
  EXPECT_EQ(lines[4], " NOEXT             5000   1 Jan 1996    8:00  am  ");
  EXPECT_EQ(lines[5], " OMEGA    TXT         0   1 Jun 1995   10:00  am  ");
  EXPECT_EQ(lines[3], " MID      TXT       100   1 Jan 1994   10:00  am  ");
  EXPECT_EQ(lines[1], " BETA     DOC        50   2 Feb 1993   11:58  pm  ");
  EXPECT_EQ(lines[2], " BLANK                0   2 Feb 1993    2:30  pm  ");
  EXPECT_EQ(trimmed(lines[8]), "7 Files, 5550 Total Bytes, 0 Sub-directories.");
  EXPECT_EQ(s.cells(list_left + 1, 4, 12), "┌┤ A:\\*.* ├─");
  EXPECT_EQ(s.cells(list_left + 3, 17, 18), "┤ <ALT-H> = Help ├");
  // The bar's colours against a file's.
  EXPECT_EQ(s.attr(line_column, first_row), bar_attr);
  EXPECT_EQ(s.attr(line_column, first_row + 1), 0xF0);  // black on white
  // Enter on a file.
  const korvel_screen& e = r.snap("enter");
  EXPECT_TRUE(contains(e.row(status_row), "Selected item NOT a SUB-DIRECTORY .. Press any key"));
  EXPECT_EQ(e.bells, s.bells + 1);
}

// 40 files on a host directory: F01 .. F40.
struct Paging : ::testing::Test {
  temp_dir c;
  void SetUp() override {
    for (int i = 1; i <= 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.TXT", i);
      write_file(c.file(name), std::string(i, 'p'));
    }
  }
  static std::string name(int i) {
    char n[16];
    std::snprintf(n, sizeof n, "F%02d.TXT", i);
    return n;
  }
};

TEST_F(Paging, down_and_up_highlight_every_entry_once) {
  std::string keys = into_manager("C:\\F*.*") + "<Enter><snap=d0>";
  for (int i = 1; i < 40; ++i) keys += "<Down><snap=d" + std::to_string(i) + ">";
  keys += "<Down><snap=past_end>";
  for (int i = 38; i >= 0; --i) keys += "<Up><snap=u" + std::to_string(i) + ">";
  keys += "<Up><snap=before_start>";
  keys += leave_all;
  korvel_run r = run(c.path, keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bar_name(r.snap("d" + std::to_string(i))), name(i + 1));
    if (i < 39) {
      EXPECT_EQ(bar_name(r.snap("u" + std::to_string(i))), name(i + 1));
    }
  }
  // Down from window row 12 shows the next page with the bar on its top.
  EXPECT_EQ(bar_row(r.snap("d11")), first_row + 11);
  EXPECT_EQ(bar_row(r.snap("d12")), first_row);
  EXPECT_EQ(shown_names(r.snap("d12")).front(), name(13));
  // The last page: the view stops where the totals line shows.
  const korvel_screen& last = r.snap("d39");
  EXPECT_EQ(shown_names(last).back(), name(40));
  EXPECT_TRUE(contains(last.text, "40 Files, 820 Total Bytes, 0 Sub-directories."));
  EXPECT_EQ(r.snap("past_end").bells, last.bells + 1);
  EXPECT_EQ(bar_name(r.snap("past_end")), name(40));
  EXPECT_EQ(r.snap("before_start").bells, r.snap("u0").bells + 1);
  EXPECT_EQ(shown_names(r.snap("u0")).front(), name(1));
}

TEST_F(Paging, page_keys_home_and_end) {
  std::string keys = into_manager("C:\\F*.*") + "<Enter><snap=start>";
  keys += "<PgUp><snap=pgup0><PgDn><snap=pgdn1><PgDn><snap=pgdn2><PgDn><snap=pgdn3>";
  keys += "<PgUp><snap=pgup><Home><snap=home><End><snap=end><End><snap=end2><Down><Down><snap=down2>";
  keys += "<Home><Down><Down><End><snap=end_from3><F4><snap=other>";
  keys += leave_all;
  korvel_run r = run(c.path, keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& top = r.snap("pgup0");
  EXPECT_EQ(bar_name(top), name(1));
  EXPECT_EQ(top.bells, r.snap("start").bells + 1);  // PgUp on the first page
  EXPECT_EQ(bar_name(r.snap("pgdn1")), name(13));
  EXPECT_EQ(bar_row(r.snap("pgdn1")), first_row);
  EXPECT_EQ(bar_name(r.snap("pgdn2")), name(25));
  // 15 entries after F25: the view moves to its last position (F33 on top).
  EXPECT_EQ(bar_name(r.snap("pgdn3")), name(33));
  EXPECT_EQ(shown_names(r.snap("pgdn3")).front(), name(33));
  EXPECT_EQ(bar_name(r.snap("pgup")), name(21));
  EXPECT_EQ(bar_name(r.snap("home")), name(1));
  EXPECT_EQ(shown_names(r.snap("home")).front(), name(1));
  EXPECT_EQ(bar_name(r.snap("end")), name(33));
  // End with 10 entries or fewer after the bar: a beep and nothing else.
  EXPECT_EQ(bar_name(r.snap("end2")), name(33));
  EXPECT_EQ(r.snap("end2").bells, r.snap("end").bells + 1);
  EXPECT_EQ(bar_name(r.snap("down2")), name(35));
  EXPECT_EQ(bar_name(r.snap("end_from3")), name(33));
  EXPECT_EQ(r.snap("other").bells, r.snap("end_from3").bells + 1);
}

TEST(Listing, help_window_and_empty_directory) {
  temp_dir c;
  write_file(c.file("ONE.TXT"), "1");
  std::filesystem::create_directory(c.file("EMPTY"));
  korvel_run r = run(c.path, into_manager("C:\\ONE.TXT") + "<Enter><Alt-H><snap=help> <snap=after><Esc>" +
                                 "<Ctrl-P><Del>C:\\EMPTY<Enter><Enter><snap=empty>" + leave_all);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& h = r.snap("help");
  EXPECT_TRUE(contains(h.row(3), "┤ HELP ├"));
  EXPECT_TRUE(contains(h.row(5), "---- Place cursor bar on selected Item and ..."));
  EXPECT_TRUE(contains(h.row(6), "<F1>    Will DELETE selected item"));
  EXPECT_TRUE(contains(h.row(15), "<↑>/<↓>       Cursor Bar UP/DN"));
  EXPECT_TRUE(contains(h.row(18), "<END>         Last Page"));
  // A file pattern naming one file lists that file; the help goes on any key.
  EXPECT_EQ(shown_names(r.snap("after")), std::vector<std::string>{"ONE.TXT"});
  EXPECT_FALSE(contains(r.snap("after").text, "HELP"));
  // A directory named without "\": its entries, "." and ".." only, whose
  // base names are "" and ".".
  const korvel_screen& e = r.snap("empty");
  EXPECT_EQ(shown_names(e), (std::vector<std::string>{"", "."})) << e.text;
  EXPECT_EQ(shown_lines(e)[0].substr(0, 23), "               <PARENT>");
  EXPECT_EQ(shown_lines(e)[1].substr(0, 23), " .             <PARENT>");
  EXPECT_EQ(trimmed(shown_lines(e)[3]), "0 Files, 0 Total Bytes, 2 Sub-directories.");
  EXPECT_TRUE(contains(e.row(4), "┤ C:\\EMPTY\\*.* ├"));
}

// A totals line longer than the listing's 50 columns goes on at the start
// of the next row, as a terminal would write it.
TEST(Listing, a_long_totals_line_wraps_at_the_end_of_the_row) {
  temp_dir c;
  std::filesystem::create_directory(c.file("BIG"));
  write_file(c.file("BIG/BIG.DAT"), "");
  std::filesystem::resize_file(c.file("BIG/BIG.DAT"), 4000000000u);  // sparse: no space used
  korvel_run r = run(c.path, into_manager("C:\\BIG\\*.*") + "<Enter><snap=list>" + leave_all);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = shown_lines(r.snap("list"));
  EXPECT_EQ(shown_names(r.snap("list")), (std::vector<std::string>{"", ".", "BIG.DAT"}));
  EXPECT_EQ(trimmed(lines[3]), "");
  EXPECT_EQ(lines[4], " 1 Files, 4000000000 Total Bytes, 2 Sub-directorie");
  EXPECT_EQ(trimmed(lines[5]), "s.");
  EXPECT_EQ(trimmed(lines[6]), "");
}

}  // namespace
}  // namespace fm
