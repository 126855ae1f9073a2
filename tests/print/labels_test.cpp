// Labels end to end: the whole program runs headless from the Print Label
// Menu, and the printer file must hold exactly the byte stream written out
// here from the label formats, on each of the four printer types: the
// alignment pattern, catalogued-diskette labels by tray and by date,
// backup-set labels and free-form labels.
#include <gtest/gtest.h>

#include "print/golden.h"

namespace {

// Main menu "Label Utilities", an item of the Print Label Menu with its
// keys, then (once those are used) "Return" and "QUIT To DOS".
std::vector<std::string> label_menu(const std::string& item_and_keys) {
  return {"L" + item_and_keys, "RQ"};
}

// ---- Goldens, from the label formats --------------------------------------

// A label walk: one label per disk, then a line end and a form feed.
std::string label_walk(int type, const std::vector<disk_values>& disks) {
  stream s(type);
  for (const disk_values& d : disks) disk_label(s, d);
  s.end().ff();
  return s.bytes;
}

struct backup_values {
  std::string title, count, path, comment;
};

void backup_label(stream& s, int i, const backup_values& b, const std::string& date) {
  s.code(dw_on).code(ul_on).code(bold_on).text("* -BACKUP DISK- *").end();
  s.code(dw_off).code(ul_off).code(bold_off);
  s.code(cond_on);
  s.line(format("Disk %-3i of %-3s                     Backed up on %8s", i, b.count.c_str(),
                date.c_str()));
  s.code(cond_off);
  int l = static_cast<int>(b.title.size());
  if (l < 16) {
    s.code(dw_on).code(bold_on).rep(1).rep(7 - l / 2).text(b.title).rep(8 - l / 2);
    if (l % 2 == 0) s.rep(1);
    s.end().code(dw_off).code(bold_off);
  } else {
    s.code(reset).code(bold_on).code(ul_on).rep(1).rep(16 - l / 2).text(b.title);
    s.rep(16 - l + l / 2).rep(1).end().code(ul_off).code(bold_off);
  }
  s.line_no = s.page = 0;
  s.code(cond_on).code(ul_on).code(bold_on);
  s.line(format("   PATH: %-50.50s", b.path.c_str())).code(ul_off);
  s.rep(30 - static_cast<int>(b.comment.size()) / 2).text(b.comment);
  s.code(ul_off).code(bold_off).code(cond_off).end().end();
}

std::string backup_labels(int type, int n, const backup_values& b, const std::string& date) {
  stream s(type, 0, 0);
  s.code(reset);
  for (int i = 1; i <= n; ++i) backup_label(s, i, b, date);
  return s.bytes;
}

// Six free-form lines, `copies` times, the counters set to 0 once.
std::string free_form(int type, const std::vector<std::string>& lines, int copies) {
  stream s(type, 0, 0);
  for (int c = 0; c < copies; ++c) {
    for (const std::string& t : lines) {
      if (t.empty()) {
        s.end();
      } else if (t.size() <= 15) {
        s.code(dw_on).text(t).code(dw_off).end();
      } else if (t.size() <= 36) {
        s.text(t).end();
      } else {
        s.code(cond_on).text(t).code(cond_off).end();
      }
    }
  }
  return s.bytes;
}

// ---- The catalogue of the label walks -------------------------------------

// Disks of trays 1 and 10 and of two dates, with titles of the lengths the
// centring rule turns on, file records between them.
std::vector<disk_values> label_disks() {
  std::vector<disk_values> d(6);
  d[0] = {"1", "1", "ABCD", "Games", "Arcade", "03/07/91", "D", "Kept in the blue box"};
  d[1] = {"2", "10", "Fifteen chars!!", "Utilities", "Disk", "01/02/92", "S", ""};
  d[2] = {"3", "1", "Sixteen chars!!!", "Text", "Letters", "03/07/91", "S", "x"};
  d[3] = {"4", "1", "", "", "", "12/31/90", "S", ""};
  d[4] = {"5", "1", "A title of exactly thirty ch.", "Category 15 ch.", "Subject 15 chs.",
          "03/07/91", "S", std::string(55, 'c')};
  d[5] = {"6", "2", "Fifteen", "Misc", "Misc", "03/07/91", "S", "odd"};
  d[4].title += "x";  // 30 characters
  d[4].used = "123456789012345";
  d[4].avail = "1";
  return d;
}

void make_label_catalogue(const temp_dir& dir) {
  std::vector<disk_values> d = label_disks();
  make_catalogue(dir, {disk_record(d[0]), file_record("1", "1", "README.TXT"),
                       file_record("1", "1", "GAME.EXE"), disk_record(d[1]), disk_record(d[2]),
                       disk_record(d[3]), disk_record(d[4]), disk_record(d[5])});
}

// ---- Tests ------------------------------------------------------------------

TEST(Labels, alignment_pattern_on_each_printer_type) {
  for (int type = 0; type < 4; ++type) {
    temp_dir dir;
    print_run r = run_printing(dir, label_menu("P<snap=ready><Enter>"), type);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(contains(r.run.snap("ready").text, "Please Ready Your Printer ..")) << r.run.snap("ready").text;
    stream s(type);
    alignment(s);
    EXPECT_EQ(visible_bytes(r.out), visible_bytes(s.bytes)) << "type " << type;
  }
}

TEST(Labels, esc_at_the_ready_prompt_prints_nothing) {
  temp_dir dir;
  print_run r = run_printing(dir, label_menu("P<Esc>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_EQ(r.out, "");
}

TEST(Labels, four_character_title_is_centred_in_seventeen_double_wide_cells) {
  // Written out byte for byte on the Epson row: reset, double-wide,
  // underline and bold on, 1 + 5 spaces, the title and its NUL, 6 + 1 spaces.
  temp_dir dir;
  make_label_catalogue(dir);
  print_run r = run_printing(dir, label_menu("T1<Enter><Enter>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  using namespace std::string_literals;
  const std::string first_line = "\x1B\x40\0\x1B\x57\x01\0\x1B\x2D\x01\0\x1B\x47\0      ABCD\0       \r\n"s;
  ASSERT_EQ(first_line.size(), 34u);
  EXPECT_EQ(visible_bytes(r.out.substr(0, first_line.size())), visible_bytes(first_line));
}

TEST(Labels, labels_by_tray_on_each_printer_type) {
  // Tray 1 gives the labels of tray 1 exactly (not 10), in the order the
  // disks were added; the walk ends with a line end and a form feed.
  std::vector<disk_values> d = label_disks();
  for (int type = 0; type < 4; ++type) {
    temp_dir dir;
    make_label_catalogue(dir);
    print_run r = run_printing(dir, label_menu("T<snap=prompt>1<Enter><Enter>"), type);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(contains(r.run.snap("prompt").row(23), "Enter starting tray number ... BLANK selects ALL"));
    EXPECT_EQ(visible_bytes(r.out), visible_bytes(label_walk(type, {d[0], d[2], d[3], d[4]}))) << "type " << type;
    EXPECT_EQ(check_catalogue(dir), "");
  }
}

TEST(Labels, labels_by_date_blank_gives_every_disk_in_date_text_order) {
  std::vector<disk_values> d = label_disks();
  temp_dir dir;
  make_label_catalogue(dir);
  // "01/02/92" < "03/07/91" < "12/31/90": the order of the text, month
  // first; equal dates in the order the disks were added.
  print_run all = run_printing(dir, label_menu("D<snap=prompt><Enter><Enter>"), 3);
  ASSERT_EQ(all.run.exit_code, 0) << all.run.err;
  EXPECT_TRUE(contains(all.run.snap("prompt").row(23),
                       "Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL"));
  EXPECT_EQ(visible_bytes(all.out), visible_bytes(label_walk(3, {d[1], d[0], d[2], d[4], d[5], d[3]})));

  std::remove(dir.file("out.prn").c_str());
  print_run one = run_printing(dir, label_menu("D12/31/90<Enter><Enter>"), 3);
  ASSERT_EQ(one.run.exit_code, 0) << one.run.err;
  EXPECT_EQ(visible_bytes(one.out), visible_bytes(label_walk(3, {d[3]})));
}

TEST(Labels, label_walk_with_no_matching_disk_prints_only_its_end_and_says_so) {
  temp_dir dir;
  make_label_catalogue(dir);
  print_run r = run_printing(dir, {"LT7<Enter><Enter>", "<snap=nothing><Space>", "RQ"});
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_EQ(r.out, "\r\n\f");
  // Then the status line says so and waits for a key.
  EXPECT_TRUE(contains(r.run.snap("nothing").row(23),
                       "No diskettes found for this selection ... Press any key"))
      << r.run.snap("nothing").text;
}

TEST(Labels, backup_labels_on_each_printer_type) {
  // A short title (double-wide, no asterisks) and a long one (normal pitch,
  // underlined), three disks each.
  const backup_values sets[] = {{"Accounts", "3", "C:\\BOOKS\\1991", "Monthly backup"},
                                {"Accounts and payroll 1991", "3", "C:\\PAYROLL", "Keep 7 years"}};
  for (int type = 0; type < 4; ++type) {
    for (const backup_values& b : sets) {
      temp_dir dir;
      print_run r = run_printing(dir,
                                 label_menu("B<snap=form>" + b.title + "<Enter>" + b.count + "<Enter>" +
                                            b.path + "<Enter>" + b.comment + "<Enter><Enter>"),
                                 type);
      ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
      EXPECT_TRUE(contains(r.run.snap("form").text, "┤ Backup Label Info ├"));
      EXPECT_TRUE(printed_as(r, [&](const std::string& date) { return backup_labels(type, 3, b, date); }))
          << "type " << type << " " << b.title;
      EXPECT_TRUE(contains(r.out, std::string("Disk 2   of 3  ")));
    }
  }
}

TEST(Labels, backup_labels_with_no_disk_count_send_only_the_reset) {
  for (std::string count : {"", "0", "-2"}) {
    temp_dir dir;
    print_run r = run_printing(
        dir, label_menu("BSeries<Enter>" + count + "<Enter>path<Enter>note<Enter><snap=ready><Enter>"));
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(contains(r.run.snap("ready").text, "Please Ready Your Printer ..")) << count;
    EXPECT_EQ(r.out, std::string("\x1B\x40\0", 3)) << count;
  }
}

TEST(Labels, backup_form_esc_prints_nothing_and_up_on_the_first_field_prints_at_once) {
  temp_dir dir;
  // The first visit fills all four fields; the second enters the title
  // (emptied on entry) and leaves it with Up: the labels print at once with
  // the values kept from before and an empty title.
  backup_values kept{"", "2", "A:\\", "Second"};
  print_run r = run_printing(
      dir, label_menu("BSet<Enter>2<Enter>A:\\<Enter>Second<Esc>" "B<Up><Enter>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(printed_as(r, [&](const std::string& date) { return backup_labels(0, 2, kept, date); }));
}

TEST(Labels, free_form_lines_print_in_the_style_their_length_selects) {
  // 15 characters double-wide, 16 and 36 normal, 37 and 50 condensed, an
  // empty line as a line end.  Up on line 2 moves on to line 3.
  const std::vector<std::string> lines = {
      "Fifteen chars!!", "Sixteen chars!!!", std::string("Thirty-six") + std::string(26, '.'),
      std::string("Thirty-seven") + std::string(25, '.'), "", "F" + std::string(49, '-')};
  for (int type = 0; type < 4; ++type) {
    temp_dir dir;
    std::string keys = "F<snap=editor>" + lines[0] + "<Down>" + lines[1] + "<Up>" + lines[2] +
                       "<Tab>" + lines[3] + "<Enter><Enter>" + lines[5] + "<F1>" +
                       "<snap=copies>2<Enter><Enter>";
    print_run r = run_printing(dir, label_menu(keys), type);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    if (type == 0) {
      const korvel_screen& editor = r.run.snap("editor");
      EXPECT_TRUE(contains(editor.text, "┤Line#├───────────────────┤ Label Text ├")) << editor.text;
      EXPECT_TRUE(contains(editor.row(23), "Enter Label text ....   │ <F1> done │ <ESC> cancel │"));
      EXPECT_TRUE(contains(r.run.snap("copies").row(23), " Print how MANY labels? <1-999> "));
    }
    EXPECT_EQ(visible_bytes(r.out), visible_bytes(free_form(type, lines, 2))) << "type " << type;
  }
}

TEST(Labels, free_form_text_and_copies_stay_for_the_next_visit) {
  temp_dir dir;
  // Line 1 typed, then Esc: nothing printed.  Entering again shows it; F1,
  // the copies typed and Esc at the copies prompt: nothing printed.  The
  // third visit prints the kept text with the kept copies (Enter).
  print_run r = run_printing(
      dir, label_menu("FKept line<Esc>" "F<snap=again><F1>3<Esc>" "F<F1><snap=copies><Enter><Enter>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(contains(r.run.snap("again").text, "1  │[Kept line___")) << r.run.snap("again").text;
  EXPECT_EQ(r.run.snap("copies").cells(34, 23, 3), "3__");
  EXPECT_EQ(visible_bytes(r.out), visible_bytes(free_form(0, {"Kept line", "", "", "", "", ""}, 3)));
}

TEST(Labels, free_form_copies_of_zero_or_less_show_the_prompt_and_print_nothing) {
  for (std::string copies : {"0", "", "-5"}) {
    temp_dir dir;
    print_run r = run_printing(dir, label_menu("FLine<F1><Del>" + copies + "<Enter><snap=ready><Enter>"));
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(contains(r.run.snap("ready").text, "Please Ready Your Printer ..")) << copies;
    EXPECT_EQ(r.out, "") << copies;
  }
}

TEST(Labels, free_form_999_copies_feed_a_page_after_every_59_line_ends) {
  temp_dir dir;
  print_run r = run_printing(dir, label_menu("FOne<F1>999<Enter><Enter>"));
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  std::string golden = free_form(0, {"One", "", "", "", "", ""}, 999);
  EXPECT_EQ(r.out.size(), golden.size());
  EXPECT_TRUE(r.out == golden);
  // The first form feed follows the 60th line end (the end of the tenth
  // label), as the counters start at 0.
  std::size_t first_ff = r.out.find('\f');
  std::size_t line_ends = 0;
  for (std::size_t at = 0; (at = r.out.find("\r\n", at)) < first_ff; at += 2) ++line_ends;
  EXPECT_EQ(line_ends, 60u);
}

}  // namespace

namespace {

// The browser's print key through the whole program: Thumb thru by disk and
// tray, R, then "Label" (the label of the disk on display), and R again,
// "Entire Record" (its statistics and files).
TEST(Labels, browser_print_key_prints_the_label_and_the_entire_record) {
  temp_dir dir;
  make_label_catalogue(dir);
  std::vector<disk_values> d = label_disks();
  print_run r = run_printing(dir, {"td1<Enter>1<Enter><snap=shown>R<snap=menu>L<Enter>",
                                   "R<snap=again>E<Enter>", "<snap=back><Esc>rq"});
  ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
  EXPECT_TRUE(contains(r.run.snap("shown").text, "ABCD")) << r.run.snap("shown").text;
  EXPECT_TRUE(contains(r.run.snap("menu").text, "Entire Record")) << r.run.snap("menu").text;
  EXPECT_TRUE(contains(r.run.snap("back").text, "p<R>int")) << r.run.snap("back").text;
  EXPECT_TRUE(contains(r.run.snap("back").text, "ABCD"));
  stream label;
  disk_label(label, d[0]);
  ASSERT_GT(r.out.size(), label.bytes.size());
  EXPECT_EQ(visible_bytes(r.out.substr(0, label.bytes.size())), visible_bytes(label.bytes));
  std::string report = r.out.substr(label.bytes.size());
  EXPECT_EQ(report.rfind("Disk title-> ABCD\0", 0), 0u) << visible_bytes(report);
  EXPECT_TRUE(contains(report, "GAME.EXE")) << visible_bytes(report);
  EXPECT_TRUE(contains(report, "README.TXT"));
  EXPECT_TRUE(contains(report, std::string("- END of 'DETAIL' -\0\f", 21)));
}

}  // namespace
