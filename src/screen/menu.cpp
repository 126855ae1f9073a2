// Bar menus: a window with one caption per row, a highlight bar on the
// current item and a hot letter per caption.
//
// A menu is described once by a static menu_desc; menu_build makes its
// window (sized to the captions), and menu_run reads BIOS key words and
// moves the bar until an item is chosen.  The bar position is the window's
// cursor row and survives hiding and showing, so a menu re-opens on the
// item chosen last.  menu_run neither shows nor hides the window.
//
// Keys are compared as whole BIOS words with the menu's key table.  The
// program's tables hold 0x001B as the sixth entry, a word no key produces
// (Esc reads 0x011B), so Esc does nothing in its menus: they are left only
// through an item such as "Return".
//
// A menu may be built over a virtual screen; it then scrolls the view
// instead of wrapping, and the item number is the view row plus the bar row.
#include "screen/menu.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/cp437.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/vscreen.h"
#include "screen/window.h"
#include "screen/window_map.h"

const menu_keys menu_standard_keys = {0x4700, 0x4F00, 0x4800, 0x5000, 0x1C0D,
                                      0x001B, 0x4900, 0x5100, 0,      nullptr};

menu_key_callback menu_callback1 = nullptr;
menu_key_callback menu_callback2 = nullptr;

namespace {

int caption_count(const menu_desc* d) {
  int n = 0;
  if (d->captions)
    while (d->captions[n]) ++n;
  return n;
}

void set_row_attr(window* w, int item, uint8_t attr) {
  if (item < 0 || item >= w->client_height) return;
  int x0 = win_client_x(w), y = win_client_y(w) + item;
  for (int x = 0; x < w->client_width; ++x) {
    size_t off = 2 * (static_cast<size_t>(y) * w->width + x0 + x) + 1;
    if (off < w->cells.size()) w->cells[off] = attr;
  }
}

// The hot letter of an item, or -1 when it has none (or the offset lies
// past its caption).
int hot_letter(const menu_desc* d, int item) {
  if (!d->hot_offsets || !d->captions) return -1;
  int f = d->hot_offsets[item];
  if (f < 0) return -1;
  std::string c = cp437_from_utf8(d->captions[item]);
  if (f >= static_cast<int>(c.size())) return -1;
  return static_cast<uint8_t>(c[f]);
}

// Paints one row with the caption colours and its hot letter, unless the
// menu runs over a virtual screen (its rows then belong to the view).
void paint_caption_row(window* w, int row) {
  const menu_desc* d = w->menu;
  const menu_colours* c = d->colours;
  set_row_attr(w, row, cell_attribute(c->caption_foreground, c->caption_background));
  if (w->view || !d->hot_offsets || c->hot_foreground == -1) return;
  if (row < 0 || row > d->last_item) return;
  int f = d->hot_offsets[row];
  if (f < 0 || hot_letter(d, row) < 0) return;
  int x = win_client_x(w) + f, y = win_client_y(w) + row;
  size_t off = 2 * (static_cast<size_t>(y) * w->width + x) + 1;
  if (x < w->width && off < w->cells.size())
    w->cells[off] = cell_attribute(c->hot_foreground, c->caption_background);
}

int16_t bar_to(window* w, int row) {
  const menu_desc* d = w->menu;
  paint_caption_row(w, w->cursor_row);
  set_row_attr(w, row, cell_attribute(d->colours->bar_foreground, d->colours->bar_background));
  int old = w->cursor_row;
  win_cursor(w, 0, row);
  if (w->level) {
    winmap_refresh_row(w, win_client_y(w) + old);
    winmap_refresh_row(w, win_client_y(w) + row);
  }
  return static_cast<int16_t>(row);
}

}  // namespace

int16_t menu_build(window** wp, menu_desc* desc, vscreen* view, int width, int height) {
  if (!wp || !desc || !desc->colours) return -1;
  int n = caption_count(desc);
  int m = 0;
  for (int j = 0; j < n; ++j) m = std::max(m, static_cast<int>(cp437_from_utf8(desc->captions[j]).size()));
  desc->last_item = static_cast<int16_t>(n - 1);
  desc->visible_items = static_cast<int16_t>(n);
  int edge = (desc->frame ? 2 : 0) + (desc->shadow ? 1 : 0);
  if (width == 0) width = m + edge;
  if (height == 0) height = n + edge;
  window* w = nullptr;
  int16_t r = win_create(&w, width, height);
  if (r < 0) return r;
  w->menu = desc;
  if (desc->shadow) win_shadow(w, desc->shadow, -1, -1, -1);
  if (desc->frame) win_frame(w, desc->frame, -1, -1, -1, -1);
  int shadow_type = desc->shadow ? desc->shadow->type : 0;
  if (desc->title)
    win_puts(w, desc->title_column, (shadow_type == 1 || shadow_type == 2) ? 1 : 0,
             desc->title_foreground, desc->title_background, desc->title);
  const menu_colours* c = desc->colours;
  win_fill(w, nullptr, c->caption_foreground, c->caption_background, desc->fill_character);
  int e = win_offset_x(w), d = win_offset_y(w);
  if (view) {
    vscreen_view(w, view, 0, 0);
    desc->visible_items = static_cast<int16_t>(std::min<int>(w->client_height, view->height));
  } else {
    for (int j = 0; j < n; ++j)
      win_puts(w, e, d + j, c->caption_foreground, c->caption_background, desc->captions[j]);
    if (desc->hot_offsets && c->hot_foreground != -1)
      for (int j = 0; j < n; ++j) {
        int f = desc->hot_offsets[j];
        int ch = hot_letter(desc, j);
        if (f >= 0 && ch >= 0) win_putc(w, e + f, d + j, c->hot_foreground, c->caption_background, ch);
      }
  }
  set_row_attr(w, 0, cell_attribute(c->bar_foreground, c->bar_background));
  w->cursor_row = 0;
  w->cursor_column = 0;
  *wp = w;
  return 0;
}

int16_t menu_set_bar(window* w, int item) {
  if (!w || !w->menu) return -1;
  if (item < 0 || item >= w->menu->visible_items) return -1;
  return bar_to(w, item);
}

int16_t menu_run(window* w) {
  if (!w || !w->menu) return -1;
  const menu_desc* d = w->menu;
  const menu_keys* k = d->keys ? d->keys : &menu_standard_keys;
  int visible = std::max<int>(d->visible_items, 1);
  for (;;) {
    uint16_t key = keyboard_word(0);
    // Ctrl-C is the break key: it only sounds the bell, in every menu.
    if ((key & 0xFF) == ctrl_c_character) {
      beep();
      continue;
    }
    if (k->exit_keys) {
      bool exit = false;
      for (const uint16_t* e = k->exit_keys; *e; ++e)
        if (*e == key) exit = true;
      if (exit) return -1;
    }
    if (key != 0 && (key == k->callback1 || key == k->callback2)) {
      menu_key_callback cb = key == k->callback1 ? menu_callback1 : menu_callback2;
      if (cb) cb(w, key);
      continue;
    }
    int bar = w->cursor_row;
    vscreen* v = w->view;
    if (key == k->first) {
      if (v) win_scroll(w, -static_cast<int>(v->view_row), 0, 0);
      bar_to(w, 0);
    } else if (key == k->last) {
      if (v) win_scroll(w, v->height, 0, 0);
      bar_to(w, visible - 1);
    } else if (key == k->choose) {
      return static_cast<int16_t>((v ? v->view_row : 0) + bar);
    } else if (key == k->previous) {
      if (bar > 0) bar_to(w, bar - 1);
      else if (v) win_scroll(w, -1, 0, 0), bar_to(w, 0);
      else bar_to(w, visible - 1);
    } else if (key == k->next) {
      if (bar < visible - 1) bar_to(w, bar + 1);
      else if (v) win_scroll(w, 1, 0, 0), bar_to(w, bar);
      else bar_to(w, 0);
    } else if (key == k->page_back || key == k->page_forward) {
      if (v) {
        win_scroll(w, key == k->page_back ? -(visible - 1) : visible - 1, 0, 0);
        bar_to(w, bar);
      }
    } else if (!d->hot_offsets) {
      return static_cast<int16_t>(key);
    } else {
      int ch = key & 0xFF;
      if (ch == 0) continue;
      for (int j = 0; j <= d->last_item; ++j) {
        int h = hot_letter(d, j);
        if (h >= 0 && std::tolower(h) == std::tolower(ch)) {
          bar_to(w, j);
          return static_cast<int16_t>(j);
        }
      }
    }
  }
}
