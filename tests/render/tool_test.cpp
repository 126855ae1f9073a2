// korvel-print as a command: bad input (an empty stream, a sequence cut
// off at the end, unknown sequences, random bytes), outputs that cannot
// be written, --strict, the default type from korvl.ini, the PNG page
// limit, and the usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "render/fixture.h"

namespace {

// The tests run korvel-print on small or deliberately broken streams in temporary directories and
// check the exit status, the message and the files left behind. The expected status is 0 when the
// stream was handled, even if parts were skipped or nothing was printed, 1 when the input, the
// output or a limit stops the job, and 2 when the arguments are refused. korvel_print() merges
// standard output into err, so that one string holds the messages and, when no output is named,
// the document itself.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TEST(Tool, a_stream_that_prints_nothing_writes_no_file) {
  // The streams are no bytes at all, a reset code among line ends and a form feed, and blanks
  // alone: spaces do not count as something printed.
  for (const std::string& bytes : {std::string(), wire().code(printer_reset).end().ff().end().bytes,
                                   std::string("   \r\n\f")}) {
    temp_dir dir;
    tool_run r = korvel_print(dir, bytes, {"-o", dir.file("out.pdf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "standard input: nothing to print (no file written)")) << r.err;
    EXPECT_FALSE(exists(dir.file("out.pdf")));
  }
}

TEST(Tool, skipped_input_is_counted_and_strict_makes_it_an_error) {
  temp_dir dir;
  wire w;
  // ESC x and ESC W with the byte 7 are the two unknown sequences, 0x01 is the control byte, and
  // the lone ESC at the end is the sequence cut off. "After" between them shows that printing goes
  // on after a skip.
  w.line("Before").raw("\x1B" "x").raw("\x1B" "W\x07").line("After").raw("\x01").raw("\x1B");
  tool_run r = korvel_print(dir, w.bytes, {"-o", dir.file("out.pdf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "2 unknown escape sequences skipped")) << r.err;
  EXPECT_TRUE(contains(r.err, "1 unknown control byte skipped")) << r.err;
  EXPECT_TRUE(contains(r.err, "the stream ends inside an escape sequence")) << r.err;
  std::string text = pdf_text(dir.file("out.pdf"));
  EXPECT_TRUE(contains(text, "Before")) << text;
  EXPECT_TRUE(contains(text, "After")) << text;
  // Neither printed word has an x, so one in the text would mean that the byte after a skipped ESC
  // was printed as a character.
  EXPECT_FALSE(contains(text, "x")) << text;

  tool_run strict = korvel_print(dir, w.bytes, {"--strict", "-o", dir.file("strict.pdf")});
  EXPECT_EQ(strict.status, 1);
  // "Before" takes 6 bytes, its NUL one and the line end two, so the first bad ESC is at offset 9,
  // counted from 0. Strict mode names that one and writes no file.
  EXPECT_TRUE(contains(strict.err, "unknown escape sequence (byte 0x1B) at offset 9")) << strict.err;
  EXPECT_FALSE(exists(dir.file("strict.pdf")));
  // Only the cut-off sequence: strict names that.
  tool_run cut = korvel_print(dir, wire().line("Text").raw("\x1B" "-").bytes,
                              {"--strict", "-o", dir.file("cut.pdf")});
  EXPECT_EQ(cut.status, 1);
  EXPECT_TRUE(contains(cut.err, "the stream ends inside an escape sequence")) << cut.err;
}

TEST(Tool, random_bytes_render_without_a_crash_in_every_type) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated. The generator
  // lives outside the loop, so each type gets a different stretch of its sequence.
  std::mt19937 random(1991);
  for (int type = 0; type < printer_type_count; ++type) {
    temp_dir dir;
    std::string bytes(96 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    // PNG pages take longer to encode: fewer of them.
    for (const char* out : {"out.pdf", "out.png"}) {
      // Both extensions begin with p, so the letter after it tells out.png from out.pdf.
      std::string part = out[4] == 'p' && out[5] == 'n' ? bytes.substr(0, 8192) : bytes;
      tool_run r = korvel_print(dir, part, {"--type", std::to_string(type), "-o", dir.file(out)});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(contains(r.err, "unknown escape sequences skipped")) << r.err;
    }
    EXPECT_GT(pdf_pages(dir.file("out.pdf")), 1);
    // Pages get numbered names when there are several, so out-1.png also shows that the shortened
    // stream ran past one page.
    EXPECT_FALSE(load_png(dir.file("out-1.png")).empty());
  }
}

TEST(Tool, an_output_that_cannot_be_written_is_a_clear_error) {
  temp_dir dir;
  std::string stream = wire().line("Some text").bytes;
  // A regular file used as a directory gives a different system error from a directory that does
  // not exist; the cases cover both.
  write_file(dir.file("plain"), "x");
  struct {
    std::string output, message;
  } cases[] = {
      {dir.file("missing/out.pdf"), "cannot write " + dir.file("missing/out.pdf") + ": No such file or directory"},
      {dir.file("plain/out.pdf"), "Not a directory"},
      {dir.file("plain/out.png"), "Not a directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-o", c.output};
    tool_run r = korvel_print(dir, stream, args);
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
  // A full disk, on standard output.
  std::string full = command_output("printf 'Text\\r\\n' | " + shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-print") +
                                    " -o - 2>&1 >/dev/full; echo \"=$?\"");
  // In the command above, 2>&1 stands before >/dev/full, so the message still goes to the pipe
  // while the document goes to the device that refuses every write. The "=1" is the echoed exit
  // status.
  EXPECT_TRUE(contains(full, "cannot write standard output: No space left on device\n=1")) << full;
  // A failed write leaves the old file as it was and no temporary file.
  write_file(dir.file("old.pdf"), "old");
  ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
  tool_run r = korvel_print(dir, stream, {"-o", dir.file("old.pdf")});
  ::chmod(dir.path.c_str(), 0755);
  if (::geteuid() != 0) {
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Permission denied")) << r.err;
  }
  if (r.status != 0) {
    EXPECT_EQ(read_file(dir.file("old.pdf")), "old");
  }
  EXPECT_EQ(command_output("ls -A " + shell_quote(dir.path) + " | grep -c '^\\.old'"), "0\n");
  // An input that cannot be read.
  tool_run missing = korvel_print(dir, "", {"-o", dir.file("x.pdf"), dir.file("nothing.prn")});
  // Standard input is empty here and would by itself end with status 0, so status 1 shows that the
  // named file was tried instead.
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(contains(missing.err, "cannot read " + dir.file("nothing.prn"))) << missing.err;
}

TEST(Tool, the_type_comes_from_korvl_ini_unless_given) {
  temp_dir dir;
  // Tandy bold and underline; on type 0 these are an unknown escape
  // sequence and a control byte.
  std::string tandy = wire(2).code(bold_on).code(underline_on).line("Tandy").bytes;
  // There is no korvl.ini in the directory yet, so this run falls back to type 0. The order of the
  // runs matters: each one sees the file as the last write left it.
  tool_run plain = korvel_print(dir, tandy, {"-o", dir.file("a.pdf")});
  EXPECT_TRUE(contains(plain.err, "1 unknown escape sequence skipped")) << plain.err;
  // The type is the number after the path. The file is found because korvel_print() changes into
  // dir before it starts the command.
  write_file(dir.file("korvl.ini"), "C:\\DISKS 2");
  tool_run from_ini = korvel_print(dir, tandy, {"-o", dir.file("b.pdf")});
  EXPECT_EQ(from_ini.status, 0);
  EXPECT_EQ(from_ini.err, "");
  // The file still says 2 here, so the warning can only come back if --type overrides it.
  tool_run given = korvel_print(dir, tandy, {"--type", "0", "-o", dir.file("c.pdf")});
  EXPECT_TRUE(contains(given.err, "1 unknown escape sequence skipped")) << given.err;
  write_file(dir.file("korvl.ini"), "C:\\DISKS 9");  // the program reads this as 0
  tool_run nine = korvel_print(dir, tandy, {"-o", dir.file("d.pdf")});
  EXPECT_TRUE(contains(nine.err, "1 unknown escape sequence skipped")) << nine.err;
}

TEST(Tool, png_pages_past_the_page_limit_are_refused_before_any_is_drawn) {
  // n pages of one short line each.
  auto pages = [](int n) {
    wire w;
    // The form feed after the last line opens no further page, so n lines give exactly n pages.
    for (int i = 1; i <= n; ++i) w.line("page " + std::to_string(i)).ff();
    return w.bytes;
  };
  auto pngs = [](const temp_dir& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      n += e.path().extension() == ".png";
    return n;
  };
  temp_dir dir;
  // The default limit, 1000, from standard input and from a file.
  tool_run over = korvel_print(dir, pages(1001), {"-o", dir.file("out.png")});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "korvel-print: standard input: 1001 pages, more than --max-pages 1000; no page was written\n");
  write_file(dir.file("long.prn"), pages(1001));
  tool_run from_file = korvel_print(dir, "", {"long.prn", "-o", dir.file("out.png")});
  EXPECT_EQ(from_file.status, 1);
  EXPECT_TRUE(contains(from_file.err, "long.prn: 1001 pages, more than --max-pages 1000")) << from_file.err;
  // Both refused runs must leave no PNG at all, not the first 1000 pages. The later count of 3
  // also relies on this, since all the runs share the directory.
  EXPECT_EQ(pngs(dir), 0);
  // A limit given; the stream at the limit is drawn whole.
  tool_run three = korvel_print(dir, pages(3), {"--max-pages", "2", "-o", dir.file("out.png")});
  EXPECT_EQ(three.status, 1);
  EXPECT_TRUE(contains(three.err, "3 pages, more than --max-pages 2")) << three.err;
  EXPECT_EQ(pngs(dir), 0);
  tool_run fits = korvel_print(dir, pages(3), {"--max-pages=3", "-o", dir.file("out.png")});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(pngs(dir), 3);
  EXPECT_FALSE(load_png(dir.file("out-3.png")).empty());
  // A PDF is one file and has no limit.
  EXPECT_EQ(korvel_print(dir, pages(3), {"--max-pages", "1", "-o", dir.file("out.pdf")}).status, 0);
  EXPECT_EQ(pdf_pages(dir.file("out.pdf")), 3);
  // Below the range, not a number, empty, and above the range. A limit that cannot be used is a
  // usage error with status 2, whereas a stream that exceeds a valid limit ends with 1.
  for (const char* bad : {"0", "-1", "x", "", "99999999999"}) {
    tool_run r = korvel_print(dir, pages(1), {"--max-pages", bad, "-o", dir.file("out.png")});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_TRUE(contains(r.err, "--max-pages wants a page count from 1 to 1000000000")) << r.err;
  }
}

TEST(Tool, file_names_and_usage_errors) {
  temp_dir dir;
  write_file(dir.file("KORVEL.PRN"), wire().line("From the file").bytes);
  // Without -o the output is named after the input, with .pdf in place of its extension.
  tool_run named = korvel_print(dir, "", {"KORVEL.PRN"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(contains(pdf_text(dir.file("KORVEL.pdf")), "From the file"));
  tool_run to_stdout = korvel_print(dir, wire().line("Piped").bytes, {});
  EXPECT_EQ(to_stdout.status, 0);
  // With neither an input name nor -o the PDF goes to standard output, which arrives in err. It
  // has to begin with the PDF signature, so a message printed ahead of it would fail the test as
  // well.
  EXPECT_EQ(to_stdout.err.compare(0, 5, "%PDF-"), 0);
  struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--type", "4"}, "--type wants a printer type 0-3"},
      {{"--type"}, "--type wants a printer type 0-3"},
      {{"--paper", "legal"}, "--paper wants letter, a4 or labels"},
      {{"-o", "out.txt"}, "-o wants a name ending in .pdf or .png"},
      {{"--colour"}, "unknown option '--colour'"},
      {{"a.prn", "b.prn"}, "one stream at a time"},
      {{"x.pdf"}, "give -o"},
  };
  // None of the files named in the cases exists, yet the status is 2 and not the 1 of an
  // unreadable input: the arguments are checked before a stream is opened. x.pdf needs -o because
  // the name derived from it would be the input itself.
  for (const auto& c : cases) {
    tool_run r = korvel_print(dir, "", c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
  EXPECT_TRUE(contains(korvel_print(dir, "", {"--help"}).err, "Usage: korvel-print"));
}

}  // namespace
