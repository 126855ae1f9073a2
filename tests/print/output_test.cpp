// The character output layer in this process, on the headless grid with
// the templates built: the bytes of strings and line ends, the form feed at
// line 60, the Esc check, the printed-records counter, and the not-ready
// window driven by a real failing target (/dev/full), where Enter tries
// again and Esc gives up.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "print/printer_output.h"
#include "screen/video.h"
#include "support/run_korvel.h"
#include "toolkit/templates.h"

namespace {

struct output_test : ::testing::Test {
  temp_dir dir;
  std::string out;

  static void SetUpTestSuite() {
    headless_enable();
    ASSERT_GE(screen_init(), 0);
    templates_build();
  }
  void SetUp() override {
    out = dir.file("out.prn");
    platform_set_printer_target(out);
    print_line_count = 1;
    print_page_number = 1;
  }
  void TearDown() override {
    headless_set_idle({});
    printer_discard();
    platform_set_printer_target("");
  }
  std::string printed() {
    EXPECT_EQ(print_job_end(), 0);
    return read_file(out);
  }
};

TEST_F(output_test, string_sends_its_nul_and_repeat_its_count) {
  EXPECT_EQ(print_string("AB"), 0);
  EXPECT_EQ(print_repeat(3, '='), 3);
  EXPECT_EQ(print_repeat(0, '='), 0);
  EXPECT_EQ(print_repeat(-2, '='), -2);
  EXPECT_EQ(print_cr(), 0);
  EXPECT_EQ(printed(), std::string("AB\0===\r", 7));
}

TEST_F(output_test, line_end_at_line_59_is_followed_by_a_form_feed) {
  print_line_count = 58;
  EXPECT_EQ(print_line_end(), 0);
  EXPECT_EQ(print_line_count, 59);
  EXPECT_EQ(print_page_number, 1);
  EXPECT_EQ(print_line_end(), 0);
  EXPECT_EQ(print_line_count, 1);
  EXPECT_EQ(print_page_number, 2);
  line_buffer = "x";
  EXPECT_EQ(print_line_buffer(), 0);
  EXPECT_TRUE(line_buffer.empty());
  EXPECT_EQ(printed(), std::string("\r\n\r\n\f" "x\0\r\n", 9));
}

TEST_F(output_test, check_abort_swallows_a_letter_and_prints_the_abort_on_esc) {
  EXPECT_EQ(check_abort(), 0);  // no key waiting
  headless_push_keys("q");
  EXPECT_EQ(check_abort(), 0);
  EXPECT_EQ(read_file(out), "");  // nothing printed for the letter
  headless_push_keys("<Esc>");
  print_line_count = 12;
  EXPECT_EQ(check_abort(), -1);
  EXPECT_EQ(print_line_count, 1);
  EXPECT_EQ(print_page_number, 2);
  EXPECT_EQ(printed(), std::string("-Aborted by user-\0\f", 19));
}

TEST_F(output_test, counter_line_turns_its_spinner_and_right_aligns_the_count) {
  auto row = [] {
    std::string s;
    for (int c = 0; c < print_progress_window->width; ++c)
      s += static_cast<char>(print_progress_window->cells[2 * (print_progress_window->width + c)]);
    return s;
  };
  // The bar turns through \ | / - from wherever it stands (a run starts
  // it at \); the count is right-aligned in four columns.
  const std::string turns = "\\|/-";
  int counts[] = {1, 2, 30, 4000, 5};
  show_printed_count(counts[0]);
  std::size_t at = turns.find(row()[21]);
  ASSERT_NE(at, std::string::npos) << row();
  EXPECT_NE(row().find("Record(s) printed [" + turns.substr(at, 1) + "]    1"), std::string::npos);
  const char* numbers[] = {"    1", "    2", "   30", " 4000", "    5"};
  for (int i = 1; i < 5; ++i) {
    show_printed_count(counts[i]);
    std::string expected = "Record(s) printed [" + turns.substr((at + i) % 4, 1) + "]" + numbers[i];
    EXPECT_NE(row().find(expected), std::string::npos) << row();
  }
  // Red on light cyan, centred on the 31 cells: (31 - 26) / 2 = 2.
  EXPECT_EQ(print_progress_window->cells[2 * (print_progress_window->width + 2) + 1],
            colour_red + 16 * colour_lightcyan);
  EXPECT_EQ(row().substr(2, 9), "Record(s)");
}

TEST_F(output_test, esc_in_the_not_ready_window_leaves_both_counters) {
  platform_set_printer_target("/dev/full");
  // The form feed reaches the full device only when the buffer is written:
  // fill it first, so the feed itself meets the fault.
  print_repeat(4095, 'x');
  int bells = headless_bell_count();
  headless_push_keys("<snap=window>a<Esc>");
  print_line_count = 30;
  print_page_number = 4;
  EXPECT_EQ(print_form_feed(), -1);
  EXPECT_EQ(print_line_count, 30);
  EXPECT_EQ(print_page_number, 4);
  EXPECT_EQ(headless_bell_count(), bells + 1);  // the 'a'
  std::string shown = headless_snapshot("window");
  EXPECT_NE(shown.find("Printer NOT READY .."), std::string::npos) << shown;
  EXPECT_NE(shown.find("<ESC> to Abort    <ENTER> continue"), std::string::npos) << shown;
  // The window is gone again.
  EXPECT_EQ(headless_screen_text().find("Printer NOT READY"), std::string::npos);
  // The job's end asks no more once the user has given up.
  EXPECT_EQ(print_job_end(), -1);
  EXPECT_EQ(printer_pending(), 0u);
}

TEST_F(output_test, enter_in_the_not_ready_window_retries_until_the_fault_clears) {
  platform_set_printer_target("/dev/full");
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>('a' + i % 26);
  // One Enter while the device is still full: the window comes back.  Then
  // the fault clears (the target is moved to a file) and Enter succeeds.
  headless_push_keys("<Enter>");
  int windows = 0;
  headless_set_idle([&] {
    ++windows;
    platform_set_printer_target(out);
    headless_push_keys("<Enter>");
    return true;
  });
  for (char c : bytes) ASSERT_EQ(print_char(static_cast<uint8_t>(c)), 0);
  EXPECT_EQ(print_line_end(), 0);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(printed(), bytes + "\r\n");
}

TEST_F(output_test, target_that_cannot_be_opened_meets_the_window_at_the_first_byte) {
  platform_set_printer_target(dir.file("missing/dir/out.prn"));
  headless_push_keys("<Esc>");
  EXPECT_EQ(printer_wait_ready(), -1);
  EXPECT_EQ(print_job_end(), 0);  // nothing was held
}

}  // namespace
