// The screen templates as built at start-up: every bar menu and every fixed
// window, cell by cell from its buffer (size, shadow, frame, fill, each
// fixed text at its place in its colours), and the order they are built in.
// The expectations are typed from the layout the services rely on, not
// taken from the code that builds them.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "screen/window.h"
#include "shell_test.h"

namespace {

// Compares the built windows with tables of expected values by reading their cell buffers
// directly. Each buffer is row after row of two-byte cells, the character first and its attribute
// second, and both cell readers share that arithmetic. Text checks go through one helper that
// converts the expected UTF-8 to code page 437 and then tests characters and colours. The
// table-driven tests first check a window's size and only then read cells, since every later
// position is worked out from that size. Each test builds the templates itself before it touches
// the global window pointers, so the tests do not depend on one another's order.
uint8_t cell_char(const window* w, int column, int row) {
  return w->cells[2 * (row * w->width + column)];
}
uint8_t cell_attr(const window* w, int column, int row) {
  return w->cells[2 * (row * w->width + column) + 1];
}

// The code page 437 bytes of `length` cells of a buffer row.
std::string cell_bytes(const window* w, int column, int row, std::size_t length) {
  // The column is not checked against the width. The buffer is flat, so a length that runs past
  // the right edge carries on into the next row instead of stopping.
  std::string out;
  for (std::size_t i = 0; i < length; ++i)
    out += static_cast<char>(cell_char(w, column + static_cast<int>(i), row));
  return out;
}

// One fixed text: column -1 is centred over the whole window width.
struct text_at {
  // Positions count from the window's own corner with frame and shadow included, so row 0 is the
  // top frame line, where titles stand. The text is UTF-8 and is converted before its cells are
  // counted.
  int column, row;
  std::string text;
  int foreground, background;
};

// Checks that a text stands at its place, every cell in its colours.
void expect_text(const window* w, const text_at& t) {
  std::string bytes = cp437_from_utf8(t.text);
  // Centring must count converted bytes, one per cell, because a frame character takes three bytes
  // in UTF-8. An odd remainder rounds to the left: "Do NOT Interrupt!" has 17 cells, so in the
  // 24-wide window it starts at (24 - 17) / 2 = 3. The width includes any shadow column.
  int column = t.column == -1 ? (w->width - static_cast<int>(bytes.size())) / 2 : t.column;
  EXPECT_EQ(cp437_to_utf8(cell_bytes(w, column, t.row, bytes.size())), t.text)
      << "at (" << column << ", " << t.row << ")";
  // The assertion ends this helper at the first wrong cell, which keeps one bad text from
  // reporting every cell. The calling test goes on with its next text.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    ASSERT_EQ(cell_attr(w, column + static_cast<int>(i), t.row),
              attr(t.foreground, t.background))
        << "'" << t.text << "' cell " << i;
}

// Frame characters, top-left, horizontal, top-right, vertical,
// bottom-right, bottom-left.
const uint8_t single_frame[] = {218, 196, 191, 179, 217, 192};
const uint8_t double_frame[] = {201, 205, 187, 186, 188, 200};
const uint8_t double_single[] = {213, 205, 184, 179, 190, 212};  // D horizontal, S vertical
const uint8_t single_double[] = {214, 196, 183, 186, 189, 211};  // S horizontal, D vertical

// Width and height are those of the whole buffer, shadow included. The progress box, 41 by 8 with
// a shadow, therefore has a frame of 40 by 7.
struct window_case {
  const char* name;
  // The address of the global pointer, not its value, so the window is looked up when the case
  // runs rather than when the table is filled.
  window* const* w;
  int width, height;
  int shadow;  // 0 none, 3 bottom + left, 4 bottom + right
  // Points to one of the six-entry arrays above; their shared order is what lets the frame check
  // use one set of indices for every style.
  const uint8_t* frame;
  int frame_fg, frame_bg;
  int fill_fg, fill_bg;  // of a client cell that no text covers
  std::vector<text_at> texts;
};

// Takes a string rather than a char because "─" is several bytes in UTF-8. The dividers add two
// end pieces: 38 + 2 = 40 cells spans the frame of the 41-wide progress box.
std::string repeat(const char* text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

TEST(ShellTemplates, fixed_windows_match_their_layout) {
  build_templates_once();
  const std::string odd_stars =
      " *      *      *      *      *      *      *      *      *      *      *     *";
  const std::string even_stars =
      "   *      *      *      *      *      *      *      *      *      *     *";
  std::vector<text_at> desktop_texts;
  // The two patterns alternate on every second row. The first star falls in column 1 + 1 = 2 on
  // rows 1, 5, 9 and so on, and in column 3 + 3 = 6 on the rows between them.
  for (int row : {1, 5, 9, 13, 17}) desktop_texts.push_back({1, row, odd_stars, black, blue});
  for (int row : {3, 7, 11, 15, 19}) desktop_texts.push_back({3, row, even_stars, black, blue});

  // Texts at row 0 or on the bottom frame line replace part of the frame, and the "├" dividers
  // replace its side cells. A divider starts at column 0 when the shadow is on the right, but at
  // column 1 when a left shadow has moved the frame.
  const window_case cases[] = {
      {"bottom", &bottom_window, 80, 3, 0, double_frame, black, white, black, white, {}},
      {"desktop", &desktop_window, 80, 21, 0, single_frame, black, white, black, blue,
       desktop_texts},
      {"progress", &progress_box, 41, 8, 4, single_frame, black, white, black, white,
       {{0, 4, "├" + repeat("─", 38) + "┤", black, white}}},
      {"do not interrupt", &interrupt_box, 24, 4, 0, double_frame, red, white, red, white,
       {{-1, 1, "IMPORTANT!", red, white}, {-1, 2, "Do NOT Interrupt!", red, white}}},
      {"report criteria", &criteria_window, 65, 6, 4, double_frame, black, white, black, white,
       {{-1, 0, "╡ Report Selection Criteria ╞", black, white},
        {1, 2, "          Selection criteria: ", black, white}}},
      {"rebuild warning", &rebuild_box, 55, 12, 4, single_double, black, white, black, white,
       {{-1, 2, "Rebuilding your database can take a while,", red, white},
        {-1, 3, "depending upon the size of the file and the", red, white},
        {-1, 4, "speed of this computer.  Once the process has", red, white},
        {-1, 5, "been initiated it MUST NOT BE stopped.", red, white},
        {-1, 7, "Knowing this, do you STILL want to REBUILD?", black, white},
        {-1, 8, "<Y>es/<N>o", green, white}}},
      {"print progress", &print_progress_window, 31, 6, 3, double_single, black, lightcyan,
       black, lightcyan,
       {{-1, 1, "Record(s) printed", black, lightcyan},
        {1, 2, "├" + repeat("─", 28) + "┤", black, lightcyan},
        {-1, 3, "<ESC> to Abort", black, lightcyan}}},
      {"destroy warning", &destroy_box, 40, 10, 3, double_single, red, lightcyan, red,
       lightcyan,
       {{-1, 1, "This selection will DESTROY the", red, lightcyan},
        {-1, 2, "current DATABASE, if it exists,", red, lightcyan},
        {-1, 3, "and WILL NOT BE RECOVERABLE!", red, lightcyan},
        {-1, 4, "If you DOUBT that you want this", red, lightcyan},
        {-1, 5, "to occur, PRESS <ESC> key NOW!", red, lightcyan},
        {-1, 6, "Otherwise press <CTRL-D> to continue", black, lightcyan},
        {-1, 7, "this process ...", black, lightcyan}}},
      {"cataloguing information", &catalog_info_window, 64, 8, 3, double_frame, black, white,
       black, white,
       {{-1, 0, "╡ Diskette Cataloging Information ╞", black, white},
        {2, 1, "    This Diskette Number: ...      Category: ...............", black, white},
        {2, 2, "             Tray Number: ...       Subject: ...............", black, white},
        {2, 3, "          Diskette Title: ..............................", black, white},
        {5, 4, std::string(55, '.'), black, white},
        {2, 5, " Date of this cataloging: ", black, white},
        {-1, 6, "╡ <F1> Done ╞", black, white}}},
      {"file list header", &file_header_window, 76, 6, 3, double_single, blue, white, blue,
       white,
       {{2, 1, "   Filename      Size       Date       Time     RDO    HID    SYS    ARC ", blue,
         white}}},
      {"disk information", &disk_info_window, 65, 9, 3, double_single, black, white, black,
       white, {{-1, 0, "╡ Disk Information ╞", black, white}}},
      {"comments", &comments_window, 65, 3, 0, double_single, black, white, black, white,
       {{-1, 0, "┤ Comments ├", black, white}}},
      {"backup label form", &backup_label_window, 70, 6, 0, single_frame, black, white, black,
       white,
       {{-1, 0, "┤ Backup Label Info ├", black, white},
        {-1, 5, "┤ <ESC> cancel ├", black, white},
        {1, 1, "     Series Title: ", black, white},
        {1, 2, "# disks in backup: ", black, white},
        {1, 3, "    Path:", black, white},
        {1, 4, " Comment: ", black, white}}},
  };

  for (const window_case& c : cases) {
    // Names the case in every failure below, including those raised inside expect_text, which
    // knows only the window and the text.
    SCOPED_TRACE(c.name);
    const window* w = *c.w;
    ASSERT_NE(w, nullptr);
    // Size mismatches end the test at once, because the positions computed below could otherwise
    // lie outside the buffer.
    ASSERT_EQ(w->width, c.width);
    ASSERT_EQ(w->height, c.height);

    // The frame lies inside the shadow: one column in for a left shadow,
    // one cell smaller each way with any shadow.
    int fx = c.shadow == 3 ? 1 : 0;
    // For the print progress window, 31 by 6 with shadow 3, this gives fx = 1, fw = 30 and fh = 5:
    // the frame runs from column 1 to column 30 and from row 0 to row 4, leaving column 0 and row
    // 5 to the shadow.
    int fw = c.shadow ? c.width - 1 : c.width, fh = c.shadow ? c.height - 1 : c.height;
    const uint8_t frame_attr = attr(c.frame_fg, c.frame_bg);
    struct {
      int column, row, index;
    } frame_cells[] = {{fx, 0, 0},           {fx + 1, 0, 1},      {fx + fw - 1, 0, 2},
                       {fx, 1, 3},           {fx + fw - 1, 1, 3}, {fx + fw - 1, fh - 1, 4},
                       {fx, fh - 1, 5},      {fx + 1, fh - 1, 1}};
    // Eight samples stand for the whole frame: the four corners, one cell of each horizontal edge
    // and one of each vertical. They lie next to the corners or on row 1, clear of the centred
    // titles and of the dividers.
    for (const auto& f : frame_cells) {
      EXPECT_EQ(cell_char(w, f.column, f.row), c.frame[f.index]) << f.column << "," << f.row;
      EXPECT_EQ(cell_attr(w, f.column, f.row), frame_attr) << f.column << "," << f.row;
    }

    // Shadow cells: character 219, attribute 0 (colour black).
    if (c.shadow) {
      // A left shadow fills column 0 and a right one the last column. The side is sampled at row 1
      // and the bottom at column 1, which are shadow cells for both kinds.
      int side = c.shadow == 3 ? 0 : c.width - 1;
      for (auto [column, row] : {std::pair{side, 1}, std::pair{1, c.height - 1}}) {
        EXPECT_EQ(cell_char(w, column, row), 219) << column << "," << row;
        EXPECT_EQ(cell_attr(w, column, row), 0) << column << "," << row;
      }
    }

    // The last client cell of the last client row is fill (or, for the
    // unfilled bottom window, its notice row painted black on white).
    int fill_column = fx + fw - 2, fill_row = fh - 2;
    // The right frame edge is at fx + fw - 1 and the bottom one at fh - 1, so one step inwards is
    // the client corner. For the rebuild warning, 55 by 12 with shadow 4, that is column 52, row
    // 9. A new case must keep its texts off this cell.
    EXPECT_EQ(cell_char(w, fill_column, fill_row), ' ');
    EXPECT_EQ(cell_attr(w, fill_column, fill_row), attr(c.fill_fg, c.fill_bg));

    for (const text_at& t : c.texts) expect_text(w, t);
  }
}

TEST(ShellTemplates, file_list_header_is_underlined_under_each_heading) {
  build_templates_once();
  const window* w = file_header_window;
  ASSERT_NE(w, nullptr);
  // The heading is plain ASCII, so its byte positions are its columns.
  std::string heading = cell_bytes(w, 2, 1, 73), underline = cell_bytes(w, 2, 2, 73);
  // Every heading word has "─" under each of its letters, blue on white.
  const char* words[] = {"Filename", "Size", "Date", "Time", "RDO", "HID", "SYS", "ARC"};
  for (const char* word : words) {
    // Both strings were read from column 2, so an index found in the heading is also the index of
    // the cell below it. "Size" is found at 17, which is window column 19.
    std::size_t at = heading.find(word);
    // A missing word has to stop the test here, since npos would be used as an index into the
    // underline.
    ASSERT_NE(at, std::string::npos) << word;
    for (std::size_t i = 0; i < std::string(word).size(); ++i)
      EXPECT_EQ(static_cast<uint8_t>(underline[at + i]), 196) << word << " " << i;
  }
  EXPECT_EQ(cell_attr(w, 3, 2), attr(blue, white));
}

// The captions and hot offsets are parallel lists and must have equal length. An offset counts
// from 0 within its caption, leading blanks included: in "    Dos Shell " offset 9 is the "h", not
// the "S" at 8.
struct menu_case {
  const char* name;
  window* const* w;
  std::string title;
  std::vector<std::string> captions;
  std::vector<int> hot;
};

TEST(ShellTemplates, menus_have_their_captions_and_hot_letters) {
  build_templates_once();
  const menu_case cases[] = {
      {"main", &main_menu, "┤ Korvel Main ├",
       {"    Catalog a Diskette     ", "    Thumb thru Zib ", "    Index Reports ",
        "    Label Utilities  ", "    Database Utilities  ", "    Select Printer Type ",
        "    Dos Shell ", "    QUIT To DOS "},
       {4, 4, 4, 4, 4, 4, 9, 4}},
      {"item selection criteria", &criteria_menu, "┤ Item Selection Criteria ├",
       {"    Disk and Tray Number     ", "    Category of Diskette ", "    Subject of Diskette",
        "    Filename ", "    Return "},
       {4, 4, 4, 4, 4}},
      {"reports", &reports_menu, "┤ Reports Menu ├",
       {"    Diskette Detail Listing          ", "    Tray Index Summary  ",
        "    Filename Index Listing/search ", "    Category Index Listing/search ",
        "    Subject Index Listing/search ", "    Title Index Listing/search ",
        "    Duplicate Files Listing ", "    Return "},
       {4, 4, 4, 4, 4, 10, 5, 4}},
      {"print label", &label_menu, "┤ Print Label Menu ├",
       {"    Cataloged Diskette Labels by DATE   ", "    Cataloged Diskette Labels by TRAY ",
        "    Backup Diskette Labels ", "    Print Label Alignment ", "    Free-Form Labels ",
        "    Return "},
       {33, 33, 4, 4, 4, 4}},
      {"database utilities", &utilities_menu, "┤ Database Utilities Zib ├",
       {"    Reorder Tray", "    Create New Index file        ", "    Rebuild Data file ",
        "    Set new path for database ", "    Create NEW database ",
        "    Destroy EXISTING database", "    Return "},
       {6, 4, 6, 4, 11, 4, 4}},
      {"printer select", &printer_menu, "┤ Printer Select ├",
       {"    Epson Compatible     ", "    Brother M-1049  ", "    Tandy DMP-200 ",
        "    Toshiba P321/P351 ", "    Return  "},
       {4, 4, 4, 5, 4}},
  };
  for (const menu_case& c : cases) {
    SCOPED_TRACE(c.name);
    const window* w = *c.w;
    ASSERT_NE(w, nullptr);
    std::size_t longest = 0;
    for (const std::string& caption : c.captions) longest = std::max(longest, caption.size());
    // Caption, frame and a type-3 shadow: the longest caption sets the width.
    ASSERT_EQ(w->width, longest + 3);
    ASSERT_EQ(w->height, c.captions.size() + 3);
    expect_text(w, {-1, 0, c.title, black, white});
    EXPECT_EQ(cell_char(w, 1, 0), 218);
    EXPECT_EQ(cell_char(w, 0, 1), 219);
    for (std::size_t j = 0; j < c.captions.size(); ++j) {
      int row = 1 + static_cast<int>(j), hot = 2 + c.hot[j];
      EXPECT_EQ(cp437_to_utf8(cell_bytes(w, 2, row, c.captions[j].size())), c.captions[j]);
      // The bar lies on item 0, light green on black over the whole row.
      if (j == 0) {
        EXPECT_EQ(cell_attr(w, 2, row), attr(lightgreen, black));
        EXPECT_EQ(cell_attr(w, w->width - 2, row), attr(lightgreen, black));
        continue;
      }
      EXPECT_EQ(cell_attr(w, hot, row), attr(red, white)) << "item " << j;
      EXPECT_EQ(cell_attr(w, hot == 2 ? 3 : 2, row), attr(black, white)) << "item " << j;
    }
    // A hot letter chooses one item only: no two of a menu are the same
    // letter in either case.
    std::set<char> letters;
    for (std::size_t j = 0; j < c.captions.size(); ++j)
      EXPECT_TRUE(letters.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(c.captions[j][c.hot[j]])))).second)
          << "item " << j << " repeats the hot letter " << c.captions[j][c.hot[j]];
  }
}

TEST(ShellTemplates, built_in_their_order) {
  build_templates_once();
  // Window slots are handed out in creation order.
  window* const* order[] = {&main_menu,       &criteria_menu,  &utilities_menu,
                            &label_menu,      &printer_menu,   &bottom_window,
                            &desktop_window,  &progress_box,   &interrupt_box,
                            &criteria_window, &rebuild_box,    &print_progress_window,
                            &destroy_box,     &catalog_info_window, &file_header_window,
                            &disk_info_window, &comments_window, &backup_label_window,
                            &reports_menu};
  // The snapshot window has to exist already and hold a lower slot than the main menu, as it is
  // the starting point of the comparison.
  ASSERT_NE(win_snapshot(), nullptr);
  int previous = win_snapshot()->slot;
  for (window* const* w : order) {
    ASSERT_NE(*w, nullptr);
    // Slots must rise strictly but need not be consecutive. Moving on to the current slot even
    // after a failure keeps one misplaced window from failing all those after it.
    EXPECT_GT((*w)->slot, previous);
    previous = (*w)->slot;
  }
}

}  // namespace
