// The screen templates: every bar menu and every fixed window of the
// program, built once at start-up in a fixed order and kept for the whole
// run.  Services show them, write their variable text into them and hide
// them again; nothing here is drawn on demand.
//
// Each window keeps pointers to its colour pair, frame and shadow records,
// so those records are static here, one set per window.  Window texts are
// written in UTF-8 exactly as the user sees them; the screen library turns
// them into code page 437 cells.
#include "toolkit/templates.h"

#include <initializer_list>
#include <string>

#include "screen/menu.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/exit.h"

// Holds the shared pointers through which the rest of the program reaches its menus and fixed
// windows; they are null until templates_build has run. Menus come from static descriptors,
// windows from a size, colours and a static look record, and the fixed texts go in last, when each
// target window exists. A failed build ends the program, so once templates_build returns the
// pointers can be used. The show and clear functions at the end restore fixed parts of a window
// after a service has written over them, and do nothing while that window is still null.
window* main_menu = nullptr;
window* criteria_menu = nullptr;
window* reports_menu = nullptr;
window* label_menu = nullptr;
window* utilities_menu = nullptr;
window* printer_menu = nullptr;

window* bottom_window = nullptr;
window* desktop_window = nullptr;
window* progress_box = nullptr;
window* interrupt_box = nullptr;
window* criteria_window = nullptr;
window* rebuild_box = nullptr;
window* print_progress_window = nullptr;
window* destroy_box = nullptr;
window* catalog_info_window = nullptr;
window* file_header_window = nullptr;
window* disk_info_window = nullptr;
window* comments_window = nullptr;
window* backup_label_window = nullptr;

// Black captions on white, red hot letters, a light green on black bar.
const menu_colours standard_menu_colours = {0, 15, 4, 10, 0, 14, 6};
// One frame record and one shadow record serve all six menus, since standard_menu puts their
// addresses in each descriptor. A change here therefore alters the look of every menu at once.
frame_desc standard_menu_frame = {0, 15, 's', 's'};
shadow_desc standard_menu_shadow = {3, 0, 219};

namespace {

// The null pointer ends the list, so no count is stored. main_hot runs parallel to it: adding,
// removing or moving a caption means doing the same there.
const char* const main_captions[] = {
    "    Catalog a Diskette     ", "    Thumb thru Zib ",     "    Index Reports ",
    "    Label Utilities  ",       "    Database Utilities  ", "    Select Printer Type ",
    "    Dos Shell ",              "    QUIT To DOS ",         nullptr};
// Each number is the zero-based position of the hot letter in its caption, counting the four
// leading spaces. 4 is thus the first letter, as in "Catalog". "Dos Shell" uses 9, its "h",
// because D belongs to Database Utilities and S to Select Printer Type.
const int16_t main_hot[] = {4, 4, 4, 4, 4, 4, 9, 4};

const char* const criteria_captions[] = {
    "    Disk and Tray Number     ", "    Category of Diskette ", "    Subject of Diskette",
    "    Filename ", "    Return ", nullptr};
const int16_t criteria_hot[] = {4, 4, 4, 4, 4};

const char* const reports_captions[] = {"    Diskette Detail Listing          ",
                                        "    Tray Index Summary  ",
                                        "    Filename Index Listing/search ",
                                        "    Category Index Listing/search ",
                                        "    Subject Index Listing/search ",
                                        "    Title Index Listing/search ",
                                        "    Duplicate Files Listing ",
                                        "    Return ",
                                        nullptr};
// The Duplicate Files Listing's hot letter is its "u": D, T, F, C, S, I
// and R are taken.
const int16_t reports_hot[] = {4, 4, 4, 4, 4, 10, 5, 4};

const char* const label_captions[] = {"    Cataloged Diskette Labels by DATE   ",
                                      "    Cataloged Diskette Labels by TRAY ",
                                      "    Backup Diskette Labels ",
                                      "    Print Label Alignment ",
                                      "    Free-Form Labels ",
                                      "    Return ",
                                      nullptr};
// Both "Cataloged Diskette Labels" captions begin alike, so their hot letters are the D of DATE
// and the T of TRAY, each at position 33. Changing the wording before those words moves the
// letters and needs a new number.
const int16_t label_hot[] = {33, 33, 4, 4, 4, 4};

const char* const utilities_captions[] = {"    Reorder Tray",
                                          "    Create New Index file        ",
                                          "    Rebuild Data file ",
                                          "    Set new path for database ",
                                          "    Create NEW database ",
                                          "    Destroy EXISTING database",
                                          "    Return ",
                                          nullptr};
// Three captions would compete for R and two for C. Reorder takes its "o" (6), Rebuild its "b" (6)
// and Create NEW the "N" (11), which leaves R to Return and C to Create New Index file.
const int16_t utilities_hot[] = {6, 4, 6, 4, 11, 4, 4};

// The first four captions stand in the same order as the numbers of current_printer, 0 Epson to 3
// Toshiba.
const char* const printer_captions[] = {"    Epson Compatible     ", "    Brother M-1049  ",
                                        "    Tandy DMP-200 ", "    Toshiba P321/P351 ",
                                        "    Return  ", nullptr};
// Tandy has the T, so Toshiba is chosen by its "o" at position 5.
const int16_t printer_hot[] = {4, 4, 4, 5, 4};

// Fills in what the six menus share, leaving title, captions and hot letters to the caller. The
// descriptor refers to the two arrays rather than copying them, so they must live as long as the
// menu; here they are static.
menu_desc standard_menu(const char* title, const char* const* captions, const int16_t* hot) {
  return menu_desc{&standard_menu_colours, &standard_menu_frame, &standard_menu_shadow,
                   &menu_standard_keys, 0, 15, -1, title, 32, captions, 0, 0, hot};
}

// These descriptors are set up before main runs, which is harmless because standard_menu only
// takes addresses. They are static because templates_build hands their addresses to menu_build.
menu_desc main_desc = standard_menu("┤ Korvel Main ├", main_captions, main_hot);
menu_desc criteria_desc =
    standard_menu("┤ Item Selection Criteria ├", criteria_captions, criteria_hot);
menu_desc reports_desc = standard_menu("┤ Reports Menu ├", reports_captions, reports_hot);
menu_desc label_desc = standard_menu("┤ Print Label Menu ├", label_captions, label_hot);
menu_desc utilities_desc =
    standard_menu("┤ Database Utilities Zib ├", utilities_captions, utilities_hot);
menu_desc printer_desc = standard_menu("┤ Printer Select ├", printer_captions, printer_hot);

// The records the fixed windows point at.
struct window_look {
  // Filled in by win_fill, win_frame and win_shadow during build_window. A window built without a
  // shadow or fill leaves that record at its zero start value.
  colour_pair fill;
  frame_desc frame;
  shadow_desc shadow;
};
window_look bottom_look, desktop_look, progress_look, interrupt_look, criteria_look,
    rebuild_look, print_progress_look, destroy_look, catalog_info_look, file_header_look,
    disk_info_look, comments_look, backup_label_look;

// Since this is marked noreturn, shell_exit must never come back; callers go on to use the new
// window without a further test.
[[noreturn]] void out_of_memory() { shell_exit(255, "\n\nNot enough memory\n"); }

// Takes the address of the global pointer so that menu_build can store the new menu there. Any
// negative result is treated as lack of memory and ends the program with code 255.
void build_menu(window** w, menu_desc* desc) {
  if (menu_build(w, desc, nullptr, 0, 0) < 0) out_of_memory();
}

// Creates one fixed window: create, shadow, frame, fill, in that order.
// shadow_type 0: no shadow; fill false: the interior keeps its zeroed cells.
window* build_window(window_look& look, int width, int height, int shadow_type,
                     char horizontal, char vertical, int frame_fg, int frame_bg, bool fill,
                     int fill_fg, int fill_bg) {
  // Stays null unless win_create stores a window, so both a negative result and a missing window
  // are caught below.
  window* w = nullptr;
  if (win_create(&w, width, height) < 0 || !w) out_of_memory();
  if (shadow_type) win_shadow(w, &look.shadow, shadow_type, colour_black, 219);
  win_frame(w, &look.frame, horizontal, vertical, frame_fg, frame_bg);
  if (fill) win_fill(w, &look.fill, fill_fg, fill_bg, ' ');
  return w;
}

void build_windows() {
  // Three rows of 80 cells match the status line, rows 22 to 24, which is painted over this
  // window. It gets no fill here; write_texts blanks its inner row instead.
  bottom_window = build_window(bottom_look, 80, 3, 0, 'd', 'd', colour_black, colour_white,
                               false, 0, 0);
  // The 21 rows are just what lies between the mode line on row 0 and the status line starting at
  // row 22. Its top frame row also carries the printer line.
  desktop_window = build_window(desktop_look, 80, 21, 0, 's', 's', colour_black, colour_white,
                                true, colour_black, colour_blue);
  progress_box = build_window(progress_look, 41, 8, 4, 's', 's', colour_black, colour_white,
                              true, colour_black, colour_white);
  interrupt_box = build_window(interrupt_look, 24, 4, 0, 'd', 'd', colour_red, colour_white,
                               true, colour_red, colour_white);
  criteria_window = build_window(criteria_look, 65, 6, 4, 'd', 'd', colour_black, colour_white,
                                 true, colour_black, colour_white);
  rebuild_box = build_window(rebuild_look, 55, 12, 4, 's', 'd', colour_black, colour_white,
                             true, colour_black, colour_white);
  print_progress_window = build_window(print_progress_look, 31, 6, 3, 'd', 's', colour_black,
                                       colour_lightcyan, true, colour_black, colour_lightcyan);
  destroy_box = build_window(destroy_look, 40, 10, 3, 'd', 's', colour_red, colour_lightcyan,
                             true, colour_red, colour_lightcyan);
  catalog_info_window = build_window(catalog_info_look, 64, 8, 3, 'd', 'd', colour_black,
                                     colour_white, true, colour_black, colour_white);
  file_header_window = build_window(file_header_look, 76, 6, 3, 'd', 's', colour_blue,
                                    colour_white, true, colour_blue, colour_white);
  disk_info_window = build_window(disk_info_look, 65, 9, 3, 'd', 's', colour_black,
                                  colour_white, true, colour_black, colour_white);
  comments_window = build_window(comments_look, 65, 3, 0, 'd', 's', colour_black, colour_white,
                                 true, colour_black, colour_white);
  backup_label_window = build_window(backup_label_look, 70, 6, 0, 's', 's', colour_black,
                                     colour_white, true, colour_black, colour_white);
  // These captions lie on the frame itself, row 0 and row 5 of a window 6 high, so they must be
  // written after build_window has drawn it.
  win_puts(backup_label_window, -1, 0, colour_black, colour_white, "┤ Backup Label Info ├");
  win_puts(backup_label_window, -1, 5, colour_black, colour_white, "┤ <ESC> cancel ├");
}

// The one-line notice of the bottom window's inner row: the keys every
// menu understands.
constexpr const char* bottom_notice =
    "↑↓ Move   Home/End First/Last   Enter Select   Highlighted letter chooses";

// Writes lines centred on consecutive rows from first_row.
void centred_lines(window* w, int first_row, int foreground, int background,
                   std::initializer_list<const char*> lines) {
  // Nothing here checks the height, so the caller must leave enough inner rows: five lines from
  // row 1 end on row 5.
  int row = first_row;
  for (const char* line : lines) win_puts(w, -1, row++, foreground, background, line);
}

// The file listing window's column header and its underline.
void file_listing_header_texts() {
  // The caption and its underline must change together. The dashes give the column widths: 12
  // cells for the name, then 9, 8 and 10, and 3 for each of the four flags.
  win_puts(file_header_window, 2, 1, colour_blue, colour_white,
           "   Filename      Size       Date       Time     RDO    HID    SYS    ARC ");
  win_puts(file_header_window, 2, 2, colour_blue, colour_white,
           " ────────────  ─────────  ────────  ──────────  ───    ───    ───    ───");
}

// Runs after build_windows, because the window pointers are passed on without a null test and the
// titles on row 0 replace frame cells already drawn.
void write_texts() {
  const int bk = colour_black, wh = colour_white;

  // Bottom window: the notice centred on the 78 inner cells, which are
  // painted black on white as a whole.
  win_puts(bottom_window, 1, 1, bk, wh, std::string(78, ' ').c_str());
  // Must follow the blank row, which would otherwise wipe the notice out.
  win_puts(bottom_window, -1, 1, bk, wh, bottom_notice);

  const char* odd_stars =
      " *      *      *      *      *      *      *      *      *      *      *     *";
  const char* even_stars = "   *      *      *      *      *      *      *      *      *      *     *";
  // Odd lines fall on rows 1, 5, 9, 13 and 17, even ones on 3, 7, 11, 15 and 19, the last inner
  // row of the 21. The first stars stand at columns 2 and 6 with steps of 7, which staggers the
  // pattern.
  for (int row = 1; row <= 17; row += 4)
    win_puts(desktop_window, 1, row, colour_black, colour_blue, odd_stars);
  for (int row = 3; row <= 19; row += 4)
    win_puts(desktop_window, 3, row, colour_black, colour_blue, even_stars);

  // Uses the function that progress_box_clear also calls, so the line looks the same at start-up
  // and after a clear.
  progress_separator_show();

  centred_lines(interrupt_box, 1, colour_red, wh, {"IMPORTANT!", "Do NOT Interrupt!"});

  win_puts(criteria_window, -1, 0, bk, wh, "╡ Report Selection Criteria ╞");
  win_puts(criteria_window, 1, 2, bk, wh, "          Selection criteria: ");

  centred_lines(rebuild_box, 2, colour_red, wh,
                {"Rebuilding your database can take a while,",
                 "depending upon the size of the file and the",
                 "speed of this computer.  Once the process has",
                 "been initiated it MUST NOT BE stopped."});
  // The warning's four lines take rows 2 to 5, leaving row 6 blank before the question.
  win_puts(rebuild_box, -1, 7, bk, wh, "Knowing this, do you STILL want to REBUILD?");
  win_puts(rebuild_box, -1, 8, colour_green, wh, "<Y>es/<N>o");

  const int lc = colour_lightcyan;
  win_puts(print_progress_window, -1, 1, bk, lc, "Record(s) printed");
  win_puts(print_progress_window, 1, 2, bk, lc, "├────────────────────────────┤");
  win_puts(print_progress_window, -1, 3, bk, lc, "<ESC> to Abort");

  centred_lines(destroy_box, 1, colour_red, lc,
                {"This selection will DESTROY the", "current DATABASE, if it exists,",
                 "and WILL NOT BE RECOVERABLE!", "If you DOUBT that you want this",
                 "to occur, PRESS <ESC> key NOW!"});
  // Starts on row 6 because the five red lines above end on row 5; a longer warning would have to
  // move this one down.
  centred_lines(destroy_box, 6, bk, lc,
                {"Otherwise press <CTRL-D> to continue", "this process ..."});

  win_puts(catalog_info_window, -1, 0, bk, wh, "╡ Diskette Cataloging Information ╞");
  // The labels on rows 1, 2, 3 and 5 are padded to 26 cells from column 2, so their first values
  // all begin at column 28. The dots show the room for each entry.
  win_puts(catalog_info_window, 2, 1, bk, wh,
           "    This Diskette Number: ...      Category: ...............");
  win_puts(catalog_info_window, 2, 2, bk, wh,
           "             Tray Number: ...       Subject: ...............");
  win_puts(catalog_info_window, 2, 3, bk, wh,
           "          Diskette Title: ..............................");
  win_puts(catalog_info_window, 5, 4, bk, wh, std::string(55, '.').c_str());
  win_puts(catalog_info_window, 2, 5, bk, wh, " Date of this cataloging: ");
  win_puts(catalog_info_window, -1, 6, bk, wh, "╡ <F1> Done ╞");

  file_listing_header_texts();

  win_puts(disk_info_window, -1, 0, bk, wh, "╡ Disk Information ╞");
  win_puts(comments_window, -1, 0, bk, wh, "┤ Comments ├");

  // The first two labels are 19 cells long, so their values begin at column 20. Path and Comment
  // line up on their colons at column 9, leaving longer room for the text.
  win_puts(backup_label_window, 1, 1, bk, wh, "     Series Title: ");
  win_puts(backup_label_window, 1, 2, bk, wh, "# disks in backup: ");
  win_puts(backup_label_window, 1, 3, bk, wh, "    Path:");
  win_puts(backup_label_window, 1, 4, bk, wh, " Comment: ");
}

}  // namespace

// Needs the screen size already set, since the snapshot is taken from screen.columns and
// screen.rows. It is meant to run once: build_windows would put new windows over the old pointers
// without releasing them.
void templates_build() {
  if (screen_snapshot(screen.columns, screen.rows) < 0) out_of_memory();
  build_menu(&main_menu, &main_desc);
  build_menu(&criteria_menu, &criteria_desc);
  build_menu(&utilities_menu, &utilities_desc);
  build_menu(&label_menu, &label_desc);
  build_menu(&printer_menu, &printer_desc);
  build_windows();
  build_menu(&reports_menu, &reports_desc);
  write_texts();
}

// Row 4 divides the box between the "Making Index" line on row 1 and the record counter on row 5.
// Starting at column 0 turns the left frame cell into a joint.
void progress_separator_show() {
  if (!progress_box) return;
  win_puts(progress_box, 0, 4, colour_black, colour_white, "├──────────────────────────────────────┤");
}

void progress_box_clear() {
  if (!progress_box) return;
  // Scrolling by the full inner height pushes out every inner row, the separator included, so it
  // has to be drawn again afterwards.
  win_scroll(progress_box, progress_box->client_height, colour_black, colour_white);
  progress_separator_show();
}

void file_listing_header_show() {
  if (!file_header_window) return;
  // The header is written after the fill, as at start-up, in the same blue on white.
  win_fill(file_header_window, nullptr, colour_blue, colour_white, -1);
  file_listing_header_texts();
}
