// Headless backend: the whole program runs against an in-memory grid, with
// keys from a script and a clock set by the test.  Call headless_enable
// before video_open (that is, before the program starts).
//
// Key scripts are text: every character is typed as itself (UTF-8 is mapped
// to code page 437) and names in angle brackets are keys or actions:
//   <Enter> <Esc> <Tab> <BS> <Space> <F1>..<F10> <Up> <Down> <Left> <Right>
//   <Home> <End> <PgUp> <PgDn> <Ins> <Del> <Ctrl-A>..<Ctrl-Z> <Alt-A>..<Alt-Z>
//   <lt>           a literal '<'
//   <ticks=N>      set the tick count to N (and run the tick hook) before the
//                  next key is delivered
//   <snap=NAME>    when the program next asks for a key, record the screen
//                  under NAME (see headless_snapshot)
// When the program wants a key and the script is used up, the idle handler
// runs; it may push more keys.  With no handler, or when it returns false,
// the screen is printed on standard error and the process ends with exit
// code 99, so a test never hangs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

void headless_enable(int columns = 80, int rows = 25, bool monochrome = false);
bool headless_enabled();
void headless_disable();  // back to the terminal backend at the next video_open
void headless_push_keys(std::string_view script);
void headless_push_word(uint16_t key_word);
void headless_set_ticks(uint32_t ticks);
void headless_set_idle(std::function<bool()> handler);

// The grid as the user would see it.
std::string headless_screen_text();       // rows joined by '\n', UTF-8
std::string headless_row_text(int row);   // one row, UTF-8, no trailing '\n'
uint8_t headless_char(int column, int row);  // code page 437 byte
uint8_t headless_attr(int column, int row);
bool headless_cursor_visible();
int headless_cursor_column();
int headless_cursor_row();
int headless_bell_count();

// Screens recorded by <snap=NAME>; empty string when there is none.
std::string headless_snapshot(const std::string& name);
// Called with (name, screen text) as each snapshot is recorded, so that a
// test harness can hand it to another process.
void headless_set_snapshot_sink(std::function<void(const std::string&, const std::string&)> sink);

// For the platform's own files (video, keyboard, clock): the headless side
// of their services.
void headless_geometry(int* columns, int* rows, bool* monochrome);
uint16_t headless_read_key();  // kbd_read: script keys, snapshots, idle handler, exit 99
uint16_t headless_peek_key();  // kbd_peek: the next key of the script, 0 when none
uint32_t headless_ticks();
void headless_ring_bell();
