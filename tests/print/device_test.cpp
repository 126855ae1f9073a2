// The printer target of the platform: a file appended to, a command run
// from its words, and real failing targets (/dev/full, a command that
// exits at once or reads only part of its input, a FIFO whose reader goes
// away, a path that cannot be opened).  Whatever the fault, the bytes the
// target did not take are kept, and a retry against a target that works
// delivers each of them exactly once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/printer.h"
#include "support/run_korvel.h"

namespace {

// Sends every byte of a text, as the BIOS service would be called.
void send_all(const std::string& bytes) {
  for (char c : bytes) printer_send(static_cast<uint8_t>(c));
}

// A byte pattern long enough to cross the platform's buffer several times.
std::string pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i * 7 % 251);
  return s;
}

struct device_test : ::testing::Test {
  temp_dir dir;
  void TearDown() override {
    printer_discard();
    platform_set_printer_target("");
  }
};

TEST_F(device_test, file_target_is_appended_to_byte_for_byte) {
  std::string out = dir.file("out.prn");
  write_file(out, "old\n");
  platform_set_printer_target(out);
  EXPECT_EQ(printer_status(), printer_status_ready);
  std::string bytes = pattern(10000) + std::string("\0\r\n\f\x1b", 5);
  send_all(bytes);
  EXPECT_EQ(printer_end_job(), printer_status_ready);
  EXPECT_EQ(read_file(out), "old\n" + bytes);
  // Nothing is buffered once the job has ended, and a second job appends.
  EXPECT_EQ(printer_pending(), 0u);
  send_all("next");
  printer_flush();
  EXPECT_EQ(read_file(out), "old\n" + bytes + "next");
  EXPECT_EQ(printer_end_job(), printer_status_ready);
}

TEST_F(device_test, command_is_run_from_its_words_without_a_shell) {
  // A path with a blank and a quote in it, quoted as the words allow; a
  // shell would also have expanded the $HOME that stays literal here.
  std::string sub = dir.file("a b'c");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string out = sub + "/$HOME.prn";
  platform_set_printer_target("|tee -a \"" + sub + "/$HOME.prn\"");
  EXPECT_EQ(printer_status(), printer_status_ready);
  std::string bytes = pattern(70000);  // more than a pipe holds
  send_all(bytes);
  EXPECT_EQ(printer_end_job(), printer_status_ready);
  EXPECT_EQ(read_file(out), bytes);
}

// Each target that cannot be opened is a time-out; the bytes wait.
TEST_F(device_test, target_that_cannot_be_opened_is_a_time_out) {
  for (std::string target : {dir.file("no/such/dir/out.prn"), dir.path, std::string("|/no/such/program")}) {
    platform_set_printer_target(target);
    EXPECT_EQ(printer_status(), printer_status_time_out) << target;
    // The fault is latched: reading the status again does not touch the
    // target until the user retries.
    EXPECT_EQ(printer_status(), printer_status_time_out) << target;
    printer_retry();
    EXPECT_EQ(printer_status(), printer_status_time_out) << target;
    printer_discard();
  }
}

TEST_F(device_test, full_device_is_out_of_paper_and_retry_sends_each_byte_once) {
  platform_set_printer_target("/dev/full");
  ASSERT_EQ(printer_status(), printer_status_ready);
  std::string bytes = pattern(9000);
  send_all(bytes);  // the buffer fills on the way: the send reports it
  EXPECT_EQ(printer_end_job(), printer_status_out_of_paper);
  EXPECT_EQ(printer_pending(), bytes.size());
  // Still full on retry.
  printer_retry();
  EXPECT_EQ(printer_status(), printer_status_out_of_paper);
  // The fault clears (here: another target), and Retry delivers all.
  std::string out = dir.file("out.prn");
  platform_set_printer_target(out);
  printer_retry();
  EXPECT_EQ(printer_status(), printer_status_ready);
  EXPECT_EQ(printer_end_job(), printer_status_ready);
  EXPECT_EQ(read_file(out), bytes);
}

TEST_F(device_test, command_that_exits_at_once_owes_back_every_byte) {
  platform_set_printer_target("|true");
  ASSERT_EQ(printer_status(), printer_status_ready);
  send_all("label text\r\n");
  EXPECT_EQ(printer_end_job(), printer_status_time_out);
  EXPECT_EQ(printer_pending(), 12u);
  // A retry starts the command again, which takes nothing either (whether
  // it has already ended when the bytes go out or only at the job's end).
  printer_retry();
  uint8_t status = printer_status();
  EXPECT_TRUE(status == printer_status_ready || status == printer_status_time_out) << int(status);
  EXPECT_EQ(printer_end_job(), printer_status_time_out);
  EXPECT_EQ(printer_pending(), 12u);
  std::string out = dir.file("out.prn");
  platform_set_printer_target(out);
  printer_retry();
  EXPECT_EQ(printer_status(), printer_status_ready);
  EXPECT_EQ(printer_end_job(), printer_status_ready);
  EXPECT_EQ(read_file(out), "label text\r\n");
}

TEST_F(device_test, command_that_reads_part_of_its_input_leaves_the_rest_pending) {
  std::string first = dir.file("first.prn"), rest = dir.file("rest.prn");
  platform_set_printer_target("|dd bs=1 count=100 status=none of=" + first);
  ASSERT_EQ(printer_status(), printer_status_ready);
  std::string bytes = pattern(20000);
  send_all(bytes);
  EXPECT_EQ(printer_end_job(), printer_status_time_out);
  EXPECT_EQ(read_file(first), bytes.substr(0, 100));
  platform_set_printer_target(rest);
  printer_retry();
  EXPECT_EQ(printer_status(), printer_status_ready);
  EXPECT_EQ(printer_end_job(), printer_status_ready);
  EXPECT_EQ(read_file(rest), bytes.substr(100));
}

TEST_F(device_test, reader_that_goes_away_is_a_time_out_not_a_signal) {
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  platform_set_printer_target(fifo);
  ASSERT_EQ(printer_status(), printer_status_ready);
  close(reader);
  send_all("lost reader");
  // The write meets EPIPE; SIGPIPE is ignored, so the test goes on.
  EXPECT_EQ(printer_end_job(), printer_status_time_out);
  EXPECT_EQ(printer_pending(), 11u);
}

TEST_F(device_test, key_wait_flush_does_nothing_while_a_fault_is_latched) {
  platform_set_printer_target("/dev/full");
  ASSERT_EQ(printer_status(), printer_status_ready);
  send_all("abc");
  printer_flush();
  EXPECT_EQ(printer_status(), printer_status_out_of_paper);
  std::string out = dir.file("out.prn");
  platform_set_printer_target(out);
  printer_flush();  // no retry asked for: nothing goes out
  EXPECT_EQ(printer_pending(), 3u);
  printer_retry();
  EXPECT_EQ(printer_status(), printer_status_ready);
  EXPECT_EQ(printer_end_job(), printer_status_ready);
  EXPECT_EQ(read_file(out), "abc");
}

}  // namespace
