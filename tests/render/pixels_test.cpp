// Layout that shows in the picture: PNG pages of golden streams, written
// out here from the printer table for each printer type, measured in
// pixels at 150 per inch against the printer's geometry -- double-wide,
// condensed in a label, bold, underline, the form feed, the label sheet.
#include <gtest/gtest.h>

#include "render/fixture.h"

namespace {

// Renders the stream to dir/page.png (or page-N.png) and reads page n.
image render_png(const temp_dir& dir, const std::string& bytes, int type,
                 const std::string& paper = "letter", int page = 0) {
  tool_run r = korvel_print(dir, bytes, {"--type", std::to_string(type), "--paper", paper, "-o",
                                         dir.file("page.png")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return load_png(page == 0 ? dir.file("page.png") : dir.file("page-" + std::to_string(page) + ".png"));
}

// Full blocks (CP437 0xDB) fill their cells, so their ink measures the
// cells; measured lines are kept apart by a blank line, since a block is
// a little taller than its line.
const std::string blocks10(10, '\xDB');

TEST(Pixels, double_wide_is_twice_as_wide_and_condensed_ten_seventeenths) {
  for (int type = 0; type < printer_type_count; ++type) {
    temp_dir dir;
    wire w(type);
    w.line(blocks10).end();
    w.code(double_wide_on).text(blocks10).code(double_wide_off).end().end();
    w.code(condensed_on).text(blocks10).code(condensed_off).end().end();
    w.line(blocks10);  // back to normal after the offs
    image page = render_png(dir, w.bytes, type);
    ASSERT_FALSE(page.empty());
    box normal = ink(page, line_band(page, 0)), wide = ink(page, line_band(page, 2)),
        narrow = ink(page, line_band(page, 4)), again = ink(page, line_band(page, 6));
    ASSERT_FALSE(normal.empty());
    // Ten cells at 10 cpi start at 1/4 inch and take an inch.
    EXPECT_NEAR(normal.x0, px(0.25), 1) << "type " << type;
    EXPECT_NEAR(normal.width(), px(1.0), 1) << "type " << type;
    EXPECT_NEAR(wide.width(), 2 * normal.width(), 1) << "type " << type;
    EXPECT_NEAR(narrow.width(), px(10 / 17.0), 1) << "type " << type;
    EXPECT_EQ(wide.x0, normal.x0);
    EXPECT_EQ(narrow.x0, normal.x0);
    EXPECT_EQ(again.width(), normal.width()) << "type " << type;
  }
}

TEST(Pixels, condensed_fits_fifty_nine_characters_in_a_label) {
  for (int type = 0; type < printer_type_count; ++type) {
    temp_dir dir;
    wire w(type);
    w.code(condensed_on).line(std::string(59, '\xDB')).code(condensed_off).end();
    w.line(std::string(34, '\xDB')).end().end().end();
    // On the next label, one character more than fits: the label's edge
    // stops it.
    w.code(condensed_on).line(std::string(60, '\xDB')).code(condensed_off).end();
    w.line(std::string(35, '\xDB'));
    image sheet = render_png(dir, w.bytes, type, "labels");
    ASSERT_FALSE(sheet.empty());
    region label = label_area(0);
    box cond = ink(sheet, label_line(0, 0)), normal = ink(sheet, label_line(0, 2));
    box cond60 = ink(sheet, label_line(1, 0)), normal35 = ink(sheet, label_line(1, 2));

    EXPECT_GE(cond.x0, label.x0);
    EXPECT_LE(cond.x1, label.x1) << "type " << type;
    EXPECT_NEAR(cond.width(), px(59 / 17.0), 1) << "type " << type;
    EXPECT_NEAR(normal.width(), px(3.4), 1) << "type " << type;
    int across = label_area(1).x0 - label.x0;
    EXPECT_EQ(cond60.x1 - across, cond.x1) << "type " << type;
    EXPECT_EQ(normal35.x1 - across, normal.x1) << "type " << type;
    // Nothing spills into the next label down.
    EXPECT_TRUE(ink(sheet, label_area(2)).empty());
  }
}

TEST(Pixels, bold_is_darker_and_underline_marks_the_row_below_the_text) {
  for (int type = 0; type < printer_type_count; ++type) {
    temp_dir dir;
    wire w(type);
    w.line("BOLD AND PLAIN");
    w.code(bold_on).line("BOLD AND PLAIN").code(bold_off);
    w.code(underline_on).line("BOLD AND PLAIN").code(underline_off);
    w.line("BOLD AND PLAIN");
    image page = render_png(dir, w.bytes, type);
    ASSERT_FALSE(page.empty());
    box plain = ink(page, line_band(page, 0)), bold = ink(page, line_band(page, 1));
    box under = ink(page, line_band(page, 2)), after = ink(page, line_band(page, 3));
    EXPECT_GT(bold.dark, plain.dark * 5 / 4) << "type " << type;
    EXPECT_EQ(after.dark, plain.dark) << "type " << type;
    // Capitals stand on the baseline; the underline lies below it, across
    // every cell, the blank between the words included.
    int band = px(1 / 6.0);
    int plain_bottom = plain.y1 - line_band(page, 0).y0;
    int under_bottom = under.y1 - line_band(page, 2).y0;
    EXPECT_GT(under_bottom, plain_bottom) << "type " << type;
    EXPECT_LT(under_bottom, band + 1);
    region below{0, line_band(page, 2).y0 + plain_bottom, page.width, line_band(page, 2).y1};
    box rule = ink(page, below);
    EXPECT_NEAR(rule.x0, px(0.25), 2);
    EXPECT_NEAR(rule.width(), px(1.4), 2) << "type " << type;  // 14 cells
    region blank{px(0.25 + 0.4) + 2, line_band(page, 2).y0, px(0.25 + 0.5) - 2, line_band(page, 2).y1};
    EXPECT_FALSE(ink(page, blank).empty());
    EXPECT_TRUE(ink(page, {blank.x0, line_band(page, 0).y0, blank.x1, line_band(page, 0).y1}).empty());
  }
}

TEST(Pixels, a_form_feed_starts_a_new_page_at_its_first_line) {
  temp_dir dir;
  wire w(0);
  w.line("FIRST PAGE").line("SECOND LINE").ff().line("SECOND PAGE");
  image one = render_png(dir, w.bytes, 0, "letter", 1);
  image two = load_png(dir.file("page-2.png"));
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  EXPECT_FALSE(ink(one, line_band(one, 0)).empty());
  EXPECT_FALSE(ink(one, line_band(one, 1)).empty());
  EXPECT_FALSE(ink(two, line_band(two, 0)).empty());
  EXPECT_TRUE(ink(two, {0, line_band(two, 1).y0, two.width, two.height}).empty());
  EXPECT_TRUE(load_png(dir.file("page-3.png")).empty());
  EXPECT_TRUE(load_png(dir.file("page.png")).empty());
  // A letter page at 150 pixels per inch.
  EXPECT_EQ(one.width, 1275);
  EXPECT_EQ(one.height, 1650);
}

TEST(Pixels, a_label_sheet_has_the_labels_where_the_geometry_says) {
  temp_dir dir;
  wire w(1);
  // 21 labels of six lines: a sheet takes 2 x 10, the 21st goes on the
  // next sheet; each label names itself on its first line and ends on its
  // sixth.
  for (int k = 0; k < 21; ++k) {
    w.code(printer_reset).line("\xDB" "LABEL " + std::to_string(k));
    for (int l = 1; l < 5; ++l) w.end();
    w.line("END");
  }
  w.end().ff();  // as a label run ends
  image sheet = render_png(dir, w.bytes, 1, "labels", 1);
  image next = load_png(dir.file("page-2.png"));
  ASSERT_FALSE(sheet.empty());
  ASSERT_FALSE(next.empty());
  EXPECT_TRUE(load_png(dir.file("page-3.png")).empty());
  for (int k = 0; k < 20; ++k) {
    box first = ink(sheet, label_line(k, 0)), last = ink(sheet, label_line(k, 5));
    EXPECT_FALSE(first.empty()) << "label " << k;
    EXPECT_FALSE(last.empty()) << "label " << k;
    // (The block is a little taller than its line.)
    EXPECT_TRUE(ink(sheet, {label_area(k).x0, label_line(k, 1).y0 + 3, label_area(k).x1,
                            label_line(k, 5).y0}).empty())
        << "label " << k;
    EXPECT_NEAR(first.x0, label_area(k).x0 + 2, 1) << "label " << k;
  }
  EXPECT_FALSE(ink(next, label_line(0, 0)).empty());
  EXPECT_TRUE(ink(next, label_area(1)).empty());
  // Cut marks: grey ticks in the margin beside the first label's top edge
  // and above its left edge, none inside the margins' corners.
  region left_tick{px(0.5 - 0.2), px(0.5) - 2, px(0.5 - 0.08), px(0.5) + 2};
  region top_tick{px(0.5) - 2, px(0.5 - 0.2), px(0.5) + 2, px(0.5 - 0.08)};
  auto grey = [&](const region& r) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x)
        if (sheet.grey[static_cast<std::size_t>(y) * sheet.width + x] < 220) return true;
    return false;
  };
  EXPECT_TRUE(grey(left_tick));
  EXPECT_TRUE(grey(top_tick));
  EXPECT_FALSE(grey({0, 0, px(0.3), px(0.3)}));
}

}  // namespace
