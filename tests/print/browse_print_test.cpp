// What the browser prints, called as the browser calls it, in this process
// on the headless grid with a catalogue open: the " Type " menu (label,
// alignment pattern, entire record, cancel) and the entire record of a disk
// record (its statistics and files) or of a file record.
#include <gtest/gtest.h>
#include <unistd.h>

#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "engine/engine.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "print/browse_print.h"
#include "print/golden.h"
#include "print/printer_output.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/templates.h"

namespace {

// Runs the browser's print menu and entire-record printing in this process and compares the bytes
// that reach a printer file with expected output built by the golden helpers. Each test starts
// from a new four-record catalogue in its own directory, opened through the program's drive paths.
// A test first loads a record into the shared field buffers, then queues its keys, and only then
// calls the print function, which takes the queued keys as it runs. Teardown closes the catalogue
// and resets engine, printer and drives, because all of them outlive a single test.
struct browse_print_test : ::testing::Test {
  temp_dir dir;
  std::string home;
  disk_values disk{"4", "2", "Tax returns", "Finance", "Taxes", "03/07/91", "D", "Shoebox"};
  record d, f1, f2, other;

  static void SetUpTestSuite() {
    // Done once for the suite: headless mode has to be on before the screen is initialised.
    headless_enable();
    ASSERT_GE(screen_init(), 0);
    templates_build();
  }
  void SetUp() override {
    char cwd[4096];
    home = getcwd(cwd, sizeof cwd) ? cwd : "/";
    // The initialiser above stops at the eighth value, so these are set by name. The file count of
    // 2 agrees with f1 and f2.
    disk.volumeid = "TAX91";
    disk.datemo = "04";
    disk.dateda = "15";
    disk.dateyr = "91";
    disk.files = "2";
    d = disk_record(disk);
    f1 = file_record("4", "2", "1990.WK1", "20480", "Filed late, see the letter in the envelope of May");
    f2 = file_record("4", "2", "1991.WK1", "30720");
    other = file_record("5", "2", "OTHER.TXT", "1");
    // The file of disk 5 shares tray 2 and sits between the two files of disk 4, so a listing that
    // matched on the tray alone, or just read on in order of adding, would print it.
    make_catalogue(dir, {d, f1, other, f2});
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    drives_reset();
    // The DOS path has to lead to the temporary directory, so the directory change and the drive
    // reset come first.
    ASSERT_EQ(catalogue_store_open("C:\\KORVEL"), 0);
    platform_set_printer_target(dir.file("out.prn"));
  }
  void TearDown() override {
    catalogue_store_close();
    db_shutdown();  // the engine as a fresh process finds it
    // Drops bytes still waiting, so that they cannot reach the next test's target.
    printer_discard();
    platform_set_printer_target("");
    ASSERT_EQ(chdir(home.c_str()), 0);
    drives_reset();
  }
  // The browser's display of the disk record: Idex1 on it, its fields in
  // the buffers.
  void show_disk() {
    fields_clear();
    field_set(fields.diskno, "4");
    field_set(fields.disktray, "2");
    field_set(fields.header, "H");
    const char* key[] = {fields.diskno, fields.disktray, fields.header, nullptr};
    ASSERT_EQ(cur_find(catalogue_db, Idex1, key), 2);
    // The find only positions the index; this read fills the buffers with the rest of the record,
    // such as the title that the label needs.
    ASSERT_EQ(read_current_record(Idex1), 1);
  }
  // Returns everything sent since SetUp, not just the output of the last call.
  std::string printed() { return read_file(dir.file("out.prn")); }
};

TEST_F(browse_print_test, label_prints_the_displayed_disk_and_closes_the_menu) {
  show_disk();
  headless_push_keys("<snap=menu>L<snap=ready><Enter>");
  EXPECT_EQ(print_type_menu(), -1);
  std::string menu = headless_snapshot("menu");
  EXPECT_NE(menu.find(" Type "), std::string::npos) << menu;
  EXPECT_NE(menu.find("    Label Alignment     "), std::string::npos) << menu;
  EXPECT_NE(headless_snapshot("ready").find("Please Ready Your Printer .."), std::string::npos);
  // Looks at the live screen after the return, where the snapshots above were taken while the menu
  // was running.
  EXPECT_EQ(headless_screen_text().find("Label Alignment"), std::string::npos);
  stream s;
  disk_label(s, disk);
  EXPECT_EQ(visible_bytes(printed()), visible_bytes(s.bytes));
}

TEST_F(browse_print_test, esc_at_the_ready_prompt_after_label_prints_nothing) {
  show_disk();
  headless_push_keys("L<Esc>");
  // The same -1 as after a printed label: the result does not tell the caller that the user gave
  // up.
  EXPECT_EQ(print_type_menu(), -1);
  EXPECT_EQ(printed(), "");
}

TEST_F(browse_print_test, alignment_keeps_the_menu_up_and_cancel_and_entire_record_answer) {
  show_disk();
  // Enter answers the alignment's prompt; the snapshot comes before C, so it shows the menu still
  // up after printing.
  headless_push_keys("A<Enter><snap=still>C");
  EXPECT_EQ(print_type_menu(), 2);
  EXPECT_NE(headless_snapshot("still").find("Entire Record"), std::string::npos);
  stream s;
  alignment(s);
  EXPECT_EQ(visible_bytes(printed()), visible_bytes(s.bytes));
  headless_push_keys("E");
  EXPECT_EQ(print_type_menu(), 1);
  // Esc and keys without an item leave the menu up.
  headless_push_keys("<Esc>xC");
  EXPECT_EQ(print_type_menu(), 2);
}

TEST_F(browse_print_test, menu_that_cannot_be_built_says_so_and_gives_minus_two) {
  show_disk();
  win_create_fail_at(1);
  headless_push_keys("<snap=oom> ");
  EXPECT_EQ(print_type_menu(), -2);
  // Switches the forced failure off again, since the setting would otherwise carry over into later
  // tests.
  win_create_fail_at(0);
  EXPECT_NE(headless_snapshot("oom").find("Out of memory ... Press any key"), std::string::npos);
  EXPECT_EQ(printed(), "");
}

TEST_F(browse_print_test, entire_disk_record_prints_statistics_and_files_and_keeps_the_display) {
  show_disk();
  // These point at the live field buffers and are not copies of the key values.
  char* const keys[] = {fields.diskno, fields.disktray, fields.header, nullptr};
  headless_push_keys("<Enter>");
  print_entire_record(catalogue_db, Idex1, keys, "H");
  // The files of disk 4, tray 2 in the order added; disk 5's file is not.
  report g(1, "", "", "");
  // A reference, so lines written here and those written by g go into one stream and one line
  // count.
  stream& s = g.s;
  s.line("Disk title-> Tax returns").rep(80, '=').end();
  s.line(format("Disk# %3s    Tray # %3s                             Cataloged on %8s", "4", "2",
                "03/07/91"));
  s.line(format("  Category: %-15s                             Subject: %-15s", "Finance", "Taxes"));
  s.line(format(" Volume ID: %-15s                          Created on: %2s/%2s/%2s", "TAX91", "04",
                "15", "91"));
  s.line(format("Bytes used: %-8s                                 Bytes Free: %-8s", "12345",
                "1200000"));
  s.line(format("# of Files: %-8s                  Number of Sub-directories: %-8s", "2", "0"));
  s.rep(80, '-').end().line(format("--> %-55s", "Shoebox")).rep(80, '-').end();
  g.file_headings();
  g.detail(f1);
  g.detail(f2);
  s.end().text("- END of 'DETAIL' -").ff();
  EXPECT_EQ(visible_bytes(printed()), visible_bytes(s.bytes));
  // The buffers hold the displayed disk record again.
  EXPECT_STREQ(fields.disktitle, "Tax returns");
  // A file record left in the buffers would show R here.
  EXPECT_STREQ(fields.rec_type, "D");
}

TEST_F(browse_print_test, entire_record_cancelled_at_the_ready_prompt_sends_one_form_feed) {
  show_disk();
  char* const keys[] = {fields.diskno, fields.disktray, fields.header, nullptr};
  headless_push_keys("<Esc>");
  print_entire_record(catalogue_db, Idex1, keys, "H");
  // Even a cancelled job moves the paper on by one page.
  EXPECT_EQ(printed(), "\f");
}

TEST_F(browse_print_test, entire_file_record_prints_its_line_and_leaves_the_counters) {
  fields_clear();
  field_set(fields.filename, "1990.WK1");
  field_set(fields.rec_type, "R");
  const char* key[] = {fields.filename, fields.rec_type, nullptr};
  ASSERT_EQ(cur_find(catalogue_db, Idex4, key), 2);
  ASSERT_EQ(read_current_record(Idex4), 1);
  // Values other than a fresh start's, so a reset of either counter would show: the line count
  // must go on from 17 and the page must stay 3.
  print_line_count = 17;
  print_page_number = 3;
  char* const keys[] = {fields.filename, fields.rec_type, nullptr};
  headless_push_keys("<Enter>");
  print_entire_record(catalogue_db, Idex4, keys, "R");
  report g(1, "", "", "");
  // Starts the expected count at the same 17, so that its final value can be compared with
  // print_line_count below.
  g.s.line_no = 17;
  g.s.line(format("Disk# %3s     Tray# %3s   File type: %-13s", "4", "2", "File"));
  g.s.rep(80, '-').end();
  g.file_headings();
  g.detail(f1);
  g.s.end().end();
  EXPECT_EQ(visible_bytes(printed()), visible_bytes(g.s.bytes));
  EXPECT_EQ(print_line_count, g.s.line_no);
  EXPECT_EQ(print_page_number, 3);
}

}  // namespace
