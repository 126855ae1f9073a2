// The progress box lines: the engine's record spinner and "Making Index".
// Runs in this process on the headless grid, with the templates built.
#include "platform/cp437.h"
#include "platform/headless.h"
#include "screen/video.h"
#include "shell_test.h"
#include "toolkit/spinner.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

// length cells of a row of the box's buffer, as UTF-8.
std::string box_cells(int row, int column, int length) {
  std::string bytes;
  for (int c = column; c < column + length && c < progress_box->width; ++c)
    bytes += static_cast<char>(progress_box->cells[2 * (row * progress_box->width + c)]);
  return cp437_to_utf8(bytes);
}

TEST(ShellProgress, spinner_turns_and_index_line_is_centred) {
  build_templates_once();
  ASSERT_NE(progress_box, nullptr);

  // Centred on the 41 cells: (41 - 29) / 2 = 6.  The spinner carries on
  // from wherever it stands, through the four characters in turn.
  const std::string turns = "\\|/-";
  progress_spinner(1);
  std::size_t at = turns.find(box_cells(5, 7, 1));
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(box_cells(5, 6, 29), "[" + turns.substr(at, 1) + "] Processing Record       1");
  for (int i = 1; i <= 4; ++i) {
    progress_spinner(i == 4 ? 1234567 : i + 1);
    std::string expected = "[" + turns.substr((at + i) % 4, 1) + "] Processing Record " +
                           (i == 4 ? "1234567" : "      " + std::to_string(i + 1));
    EXPECT_EQ(box_cells(5, 6, 29), expected) << i;
  }
  EXPECT_EQ(progress_box->cells[2 * (5 * progress_box->width + 6) + 1],
            attr(colour_black, colour_white));

  index_progress_show(11);
  EXPECT_EQ(box_cells(1, 13, 15), "Making Index 11");
  EXPECT_EQ(progress_box->cells[2 * (1 * progress_box->width + 13) + 1],
            attr(colour_red, colour_white));
  // The separator crosses the frame on row 4.
  EXPECT_EQ(box_cells(4, 0, 6), "├─────");
}

}  // namespace
