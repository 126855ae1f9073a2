// PDF pages of golden streams, read back with poppler: the page count that
// form feeds, the 60-line page and label sheets give, the text with code
// page 437 turned into Unicode, and the paper sizes.
#include <gtest/gtest.h>

#include "render/fixture.h"

namespace {

tool_run render_pdf(const temp_dir& dir, const std::string& bytes,
                    std::vector<std::string> args = {}, const std::string& papersize = "letter") {
  args.push_back("-o");
  args.push_back(dir.file("out.pdf"));
  return korvel_print(dir, bytes, args, papersize);
}

TEST(Pdf, pages_are_what_the_form_feeds_and_the_page_length_make) {
  struct {
    const char* what;
    std::string bytes;
    int pages;
  } cases[] = {
      {"three form feeds", wire().line("one").ff().line("two").ff().line("three").ff().bytes, 3},
      // A report ends: its end line, a form feed, then one more line end.
      {"a line end after the last form feed", wire().line("one").ff().line("-End of report-").ff().end().bytes, 2},
      {"a blank page between two is kept", wire().line("one").ff().ff().line("three").bytes, 3},
      {"61 lines without a form feed", [] {
         wire w;
         for (int i = 1; i <= 61; ++i) w.line("line " + std::to_string(i));
         return w.bytes;
       }(), 2},
      {"59 lines and the form feed the printer layer adds", [] {
         wire w;
         for (int i = 1; i <= 59; ++i) w.line("line " + std::to_string(i));
         return w.ff().bytes;
       }(), 1},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    tool_run r = render_pdf(dir, c.bytes);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(pdf_pages(dir.file("out.pdf")), c.pages) << c.what;
  }
}

TEST(Pdf, text_comes_out_as_printed_in_every_type_and_style) {
  for (int type = 0; type < printer_type_count; ++type) {
    temp_dir dir;
    wire w(type);
    w.code(printer_reset).code(double_wide_on).code(bold_on).line("Games").code(bold_off);
    w.code(double_wide_off).code(condensed_on).line("Category: GAMES  Subject: Arcade");
    w.code(condensed_off).code(underline_on).line("Bytes used: 12345").code(underline_off);
    // Box drawing and accents, as code page 437 bytes from a diskette.
    w.line("\xC9\xCD\xCD\xBB caf\x82 na\x8Bve \xE1\xFD");
    w.ff().line("-End of report-");
    tool_run r = render_pdf(dir, w.bytes, {"--type", std::to_string(type)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "type " << type;
    EXPECT_EQ(pdf_pages(dir.file("out.pdf")), 2);
    std::string one = pdf_text(dir.file("out.pdf"), 1);
    EXPECT_TRUE(contains(one, "Games")) << one;
    EXPECT_TRUE(contains(one, "Category: GAMES")) << one;
    EXPECT_TRUE(contains(one, "Bytes used: 12345")) << one;
    EXPECT_TRUE(contains(one, "╔══╗ café naïve ß²")) << one;
    EXPECT_TRUE(contains(pdf_text(dir.file("out.pdf"), 2), "-End of report-"));
    // No control byte was printed as a character.
    for (unsigned char ch : one) EXPECT_TRUE(ch >= 0x20 || ch == '\n' || ch == '\f') << int(ch);
  }
}

TEST(Pdf, paper_sizes_and_label_sheets) {
  temp_dir dir;
  wire w;
  w.line("A page");
  ASSERT_EQ(render_pdf(dir, w.bytes).status, 0);
  EXPECT_TRUE(contains(pdf_page_size(dir.file("out.pdf")), "612 x 792 pts (letter)"));
  ASSERT_EQ(render_pdf(dir, w.bytes, {"--paper", "a4"}).status, 0);
  EXPECT_TRUE(contains(pdf_page_size(dir.file("out.pdf")), "(A4)"))
      << pdf_page_size(dir.file("out.pdf"));
  // Without --paper the system's paper size decides (PAPERSIZE here, as
  // libpaper reads it): A4 is A4, anything else letter; --paper wins.
  struct {
    const char* papersize;
    std::vector<std::string> args;
    const char* size;
  } defaults[] = {
      {"a4", {}, "(A4)"},
      {"A4", {}, "(A4)"},
      {"legal", {}, "(letter)"},
      {"a4", {"--paper", "letter"}, "(letter)"},
      {"letter", {"--paper", "a4"}, "(A4)"},
  };
  for (const auto& c : defaults) {
    ASSERT_EQ(render_pdf(dir, w.bytes, c.args, c.papersize).status, 0) << c.papersize;
    EXPECT_TRUE(contains(pdf_page_size(dir.file("out.pdf")), c.size))
        << c.papersize << ": " << pdf_page_size(dir.file("out.pdf"));
  }

  // 45 six-line labels: 20 to a sheet.
  wire labels;
  for (int k = 0; k < 45; ++k) {
    labels.line("Label " + std::to_string(k));
    for (int l = 1; l < 6; ++l) labels.end();
  }
  labels.end().ff();
  ASSERT_EQ(render_pdf(dir, labels.bytes, {"--paper", "labels"}).status, 0);
  EXPECT_EQ(pdf_pages(dir.file("out.pdf")), 3);
  EXPECT_TRUE(contains(pdf_text(dir.file("out.pdf"), 3), "Label 44"));
  EXPECT_FALSE(contains(pdf_text(dir.file("out.pdf"), 3), "Label 39"));
}

}  // namespace
