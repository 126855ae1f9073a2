// file_manager.cpp: the file manager's listing and its key loop.
//
// Each round: the Sort Selection menu, the directory read and sorted
// (dir_list.h), the listing written into a virtual screen (50 columns,
// one row per entry, a blank row, the totals line -- two rows when it is
// longer than 50 columns -- and the rows left blank),
// shown through the list window (12 rows of it at a time), and the key
// loop.  A directory change, delete, copy or move ends the round and the
// next one reads the directory again; Esc, or a directory with nothing in
// it, ends the service.  The listing, its window and its entries belong to
// one round and are freed at its end.
//
// The bar: index is the highlighted entry; the view's first row (the
// virtual screen's view_row) is the entry shown on window row 1, so the bar
// is on window row index - view_row + 1.  Down past window row 12 and Up
// past row 1 move the view by a page of 12 rows and the bar to the next
// entry, so every entry can be highlighted; PgDn, PgUp, Home and End move
// by pages and put the bar on the first row of the view.  "Page 0" is the
// view at the top of the listing.
#include "filemgr/file_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "filemgr/dir_list.h"
#include "filemgr/file_actions.h"
#include "filemgr/path_parts.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/vscreen.h"
#include "screen/window.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

constexpr int list_width = 54, list_height = 15;
constexpr int page_rows = 12;
constexpr int listing_columns = 50;
constexpr int line_column = 2;  // window column of the listing's first cell

const char* const sort_captions[] = {"   by Filename   ", "   by File Extension", "   by File Size",
                                     "   by File Date", "   by File Time", nullptr};
const int16_t sort_hot[] = {-1, -1, -1, -1, -1};
const char* const sort_options[] = {"/F", "/E", "/S", "/D", "/T"};

const char cannot_allocate[] = "Cannot allocate more memory ... Press any key to continue";

struct line_colours {
  int foreground, background;
};

line_colours kind_colours(const dir_entry& e) {
  if (e.attributes & 0x08) return {colour_red, colour_white};
  if (entry_is_parent(e)) return {colour_green, colour_white};
  if (entry_is_directory(e)) return {colour_blue, colour_white};
  return {colour_black, colour_white};
}

// The Sort Selection menu, built for one choice and freed again: the
// option of the chosen item, or null when it cannot be built.  Only a
// choice leaves it.
const char* choose_sort_order() {
  menu_desc desc{&standard_menu_colours, &standard_menu_frame, &standard_menu_shadow,
                 &menu_standard_keys,    0,
                 15,                     -1,
                 "┤ Sort Selection ├",   32,
                 sort_captions,          0,
                 0,                      sort_hot};
  window* menu = nullptr;
  if (menu_build(&menu, &desc, nullptr, 0, 0) < 0 || !menu) return nullptr;
  win_show(menu, 45, 9, 1);
  int16_t item;
  do {
    item = menu_run(menu);
  } while (item < 0 || item > 4);
  status_show("Reading ... Please wait");
  win_hide(menu);
  win_destroy(&menu);
  return sort_options[item];
}

// Alt-H.
void show_help() {
  window* help = nullptr;
  if (win_create(&help, 55, 18) < 0 || !help) {
    status_wait(cannot_allocate);
    return;
  }
  static colour_pair fill;
  static frame_desc frame;
  static shadow_desc shadow;
  win_shadow(help, &shadow, 3, colour_black, 219);
  win_frame(help, &frame, 's', 's', colour_black, colour_white);
  win_fill(help, &fill, colour_black, colour_white, ' ');
  const int bk = colour_black, wh = colour_white;
  win_puts(help, -1, 0, bk, wh, "┤ HELP ├");
  win_puts(help, -1, 2, bk, wh, "---- Place cursor bar on selected Item and ...");
  win_puts(help, 3, 3, bk, wh, "<F1>    Will DELETE selected item");
  win_puts(help, 3, 4, bk, wh, "<F2>    Will COPY item to DESTINATION");
  win_puts(help, 3, 5, bk, wh, "<F3>    Will MOVE selected item to DESTINATION");
  win_puts(help, 3, 6, bk, wh, "<ENTER> Will change to selected <DIR>");
  win_puts(help, -1, 7, bk, wh, "------ Other Functions ------");
  win_puts(help, 3, 8, bk, wh, "<F8>    Run 'DOS' Shell");
  win_puts(help, 3, 9, bk, wh, "<F10>   Execute (Run) Selected Program");
  win_puts(help, 3, 10, bk, wh, "<ESC>   Exit this Service");
  win_puts(help, -1, 11, bk, wh, "------ CURSOR CTRL ------");
  win_printf(help, 3, 12, bk, wh, "<%c>/<%c>       Cursor Bar UP/DN", 24, 25);
  win_puts(help, 3, 13, bk, wh, "<PgUP>/<PgDN> Next Page/Previous Page");
  win_puts(help, 3, 14, bk, wh, "<HOME>        First Page");
  win_puts(help, 3, 15, bk, wh, "<END>         Last Page");
  win_show(help, -1, 3, 1);
  wait_key();
  win_hide(help);
  win_destroy(&help);
}

// One round's listing: its entries, virtual screen and window.
struct listing {
  dir_list list;
  vscreen* lines = nullptr;
  window* win = nullptr;
  colour_pair fill{0, 0};
  frame_desc frame{0, 0, 'S', 'S'};
  shadow_desc shadow{0, 0, ' '};
  int index = 0;

  ~listing() {
    if (win) {
      win_hide(win);
      win_destroy(&win);
    }
    vscreen_destroy(&lines);
  }
  int count() const { return static_cast<int>(list.entries.size()); }
  int top() const { return lines->view_row; }
  const dir_entry& current() const { return list.entries[static_cast<std::size_t>(index)]; }

  // The line of entry i on its window row, in the bar's colours or its
  // kind's.
  void draw(int i, bool bar) {
    int row = i - top() + 1;
    if (row < 1 || row > page_rows) return;
    const dir_entry& e = list.entries[static_cast<std::size_t>(i)];
    line_colours c = bar ? line_colours{colour_lightgreen, colour_black} : kind_colours(e);
    win_puts_cp437(win, line_column, row, c.foreground, c.background, entry_line(e).c_str());
  }
  void move_bar(int to) {
    draw(index, false);
    index = to;
    draw(index, true);
  }
  // Moves the view by n rows (kept within the listing) and puts the bar on
  // `to`, or on the new first row when to is -1.
  void scroll(int n, int to = -1) {
    win_scroll(win, n, 0, 0);
    index = to >= 0 ? to : std::min(top(), count() - 1);
    draw(index, true);
  }
};

// Writes the entries and the totals into a new virtual screen.
bool build_lines(listing& l) {
  if (vscreen_create(&l.lines, listing_columns, l.count() + 4) < 0 || !l.lines) {
    l.lines = nullptr;
    return false;
  }
  vscreen_fill(l.lines, nullptr, colour_black, colour_white, ' ');
  for (int i = 0; i < l.count(); ++i) {
    const dir_entry& e = l.list.entries[static_cast<std::size_t>(i)];
    line_colours c = kind_colours(e);
    std::string line = entry_line(e);
    for (int col = 0; col < static_cast<int>(line.size()); ++col)
      vscreen_putc(l.lines, col, i, c.foreground, c.background, static_cast<uint8_t>(line[col]));
  }
  if (l.list.files || l.list.directories) {
    // Written as a terminal writes, from the start of the row after the
    // last entry: the line feed leaves a blank row, and a text longer than
    // the 50 columns goes on at the start of the next row instead of being
    // cut (the grid has the two rows it can need, and the longest text,
    // 61 characters, needs no more).
    l.lines->write_column = 0;
    l.lines->write_row = static_cast<uint16_t>(l.count());
    vscreen_printf(l.lines, colour_black, colour_white, "\n %u Files, %lu Total Bytes, %u Sub-directories.\n",
                   l.list.files, static_cast<unsigned long>(l.list.total_bytes), l.list.directories);
  }
  return true;
}

bool build_window(listing& l, const std::string& file_pattern) {
  if (win_create(&l.win, list_width, list_height) < 0 || !l.win) {
    l.win = nullptr;
    return false;
  }
  win_shadow(l.win, &l.shadow, 3, colour_black, 219);
  win_frame(l.win, &l.frame, 's', 's', colour_black, colour_white);
  win_fill(l.win, &l.fill, colour_black, colour_white, ' ');
  // The title "┤ pattern ├": the file pattern (code page 437 bytes) cut
  // to 28 characters.
  std::string shown = file_pattern.substr(0, 28);
  win_puts(l.win, 2, 0, colour_black, colour_white, "┤ ");
  win_puts_cp437(l.win, 4, 0, colour_black, colour_white, shown.c_str());
  win_puts(l.win, 4 + static_cast<int>(shown.size()), 0, colour_black, colour_white, " ├");
  win_puts(l.win, 3, list_height - 2, colour_black, colour_white, "┤                ├");
  win_puts(l.win, 5, list_height - 2, colour_black, colour_white, "<ALT-H> = Help");
  vscreen_view(l.win, l.lines, 0, 0);
  return true;
}

enum class round_end { leave, next_round };

// The key loop of one listing.  file_pattern may be changed (a directory
// change).
round_end key_loop(listing& l, std::string& file_pattern, int32_t record_count) {
  const int count = l.count();
  for (;;) {
    int16_t key = get_key();
    int after = count - 1 - l.index;  // entries after the highlighted one
    switch (key) {
      case key_down:
        if (after == 0)
          beep();
        else if (l.index + 1 - l.top() < page_rows)
          l.move_bar(l.index + 1);
        else
          l.scroll(page_rows, l.index + 1);
        break;
      case key_up:
        if (l.index == 0)
          beep();
        else if (l.index > l.top())
          l.move_bar(l.index - 1);
        else
          l.scroll(-page_rows, l.index - 1);
        break;
      case key_pgdn:
        if (after > 10) l.scroll(page_rows);
        break;
      case key_pgup:
        if (l.top() == 0)
          beep();
        else
          l.scroll(-page_rows);
        break;
      case key_home:
        l.scroll(-count);
        break;
      case key_end:
        if (after > 10)
          l.scroll(count - l.index);
        else
          beep();
        break;
      case key_enter: {
        const dir_entry& e = l.current();
        if (!entry_is_directory(e)) {
          status_show("Selected item NOT a SUB-DIRECTORY .. Press any key");
          beep();
          wait_key();
          status_show(" ");
          break;
        }
        // "." is this directory: it is read again.
        if (std::strcmp(e.name, ".") != 0)
          file_pattern = entry_is_parent(e) ? pattern_up(file_pattern) : pattern_into(file_pattern, e.name);
        return round_end::next_round;
      }
      case key_f1:
      case key_f2:
      case key_f3: {
        const dir_entry& e = l.current();
        std::string source = entry_path(file_pattern, e.base, e.extension);
        action_after next = key == key_f1 ? delete_entry(source, e)
                                          : copy_entry(source, e, key == key_f3);
        if (next == action_after::read_again) return round_end::next_round;
        break;
      }
      case key_f10: {
        const dir_entry& e = l.current();
        run_entry(file_pattern, entry_path(file_pattern, e.base, e.extension), e, record_count);
        break;
      }
      case key_f8:
        shell_from_file_manager(record_count);
        break;
      case key_alt_h:
        show_help();
        break;
      case key_esc:
        return round_end::leave;
      default:
        beep();
        break;
    }
  }
}

}  // namespace

void file_manager(char* filter, std::size_t filter_size, int32_t record_count) {
  std::string file_pattern = absolute_pattern(filter ? filter : "");
  for (;;) {
    const char* option = choose_sort_order();
    if (!option) {
      status_wait("Out of memory ... Press any key");
      break;
    }
    auto l = std::make_unique<listing>();
    read_directory({file_pattern, option}, l->list, &file_pattern);
    if (l->list.entries.empty()) {
      status_show("No file(s) or sub-directory(s) found.... Press any key");
      beep();
      wait_key();
      status_show(" ");
      break;
    }
    status_show(" ");
    if (!build_lines(*l) || !build_window(*l, file_pattern)) {
      status_wait(cannot_allocate);
      break;
    }
    win_show(l->win, -1, 4, 1);
    l->draw(0, true);
    if (l->list.cut_short) status_show("OUT OF MEMORY ... Press any key");
    if (key_loop(*l, file_pattern, record_count) == round_end::leave) break;
  }
  if (filter && file_pattern.size() < filter_size) std::memcpy(filter, file_pattern.c_str(), file_pattern.size() + 1);
}
