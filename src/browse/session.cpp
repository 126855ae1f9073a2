// session.cpp: the record on display and how the browser gets back to it;
// the record count; the flush after a change.
//
// The main index's mark is set on every record shown.  The engine keeps a
// mark on its entry through other changes to the tree, so going back to
// the mark finds the record on display even after a failed step left the
// cursor elsewhere.  The record read there is compared with the copy kept
// when it was shown; should they differ (the entry was replaced by an
// update), the record is looked up by its key and, among equal keys,
// recognised by its whole contents.
#include "browse/session.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "engine/engine.h"
#include "browse/browse.h"
#include "toolkit/catalogue_screen.h"

int32_t browse_count = 0;

void browse_count_show() { mode_line_show("THUMB", browse_count); }

namespace {

void remember(browse_session& s) {
  s.shown.assign(field_count, std::string());
  for (int i = 0; i < field_count; ++i) s.shown[static_cast<std::size_t>(i)] = field_buffer(i);
}

void restore(const browse_session& s) {
  for (int i = 0; i < field_count; ++i)
    field_set(field_buffer(i), s.shown[static_cast<std::size_t>(i)].c_str());
}

bool buffers_hold_shown(const browse_session& s) {
  for (int i = 0; i < field_count; ++i)
    if (s.shown[static_cast<std::size_t>(i)] != field_buffer(i)) return false;
  return true;
}

// Looks the kept record up by its key and walks the records with equal
// keys until one has the same contents.  The field buffers hold the kept
// record afterwards, found or not.
bool find_shown(browse_session& s) {
  restore(s);
  std::vector<std::string> key_text;
  for (char* const* k = s.main_keys; *k; ++k) key_text.emplace_back(*k);
  std::vector<const char*> key;
  for (const std::string& t : key_text) key.push_back(t.c_str());
  key.push_back(nullptr);

  bool found = false;
  if (cur_find(s.db, s.main_index, key.data()) == 2) {
    for (;;) {
      if (catalogue_store_read(s.main_index) != 1) break;
      if (buffers_hold_shown(s)) {
        found = true;
        break;
      }
      if (cur_next(s.db, s.main_index) != 1) break;
      if (cur_match(s.db, s.main_index, key.data()) != 1) break;
    }
  }
  if (found) cur_set_mark(s.db, s.main_index);
  restore(s);
  return found;
}

}  // namespace

bool type_matches(const browse_session& s) {
  return s.main_keys[s.type_field][0] == s.type_value;
}

void display_current(browse_session& s) {
  show_record();
  remember(s);
  s.on_display = true;
  cur_set_mark(s.db, s.main_index);
}

bool back_to_shown(browse_session& s) {
  if (!s.on_display) return false;
  if (cur_goto_mark(s.db, s.main_index) == 1 && catalogue_store_read(s.main_index) == 1 &&
      buffers_hold_shown(s))
    return true;
  return find_shown(s);
}

bool find_updated(browse_session& s) {
  remember(s);
  s.on_display = true;
  return find_shown(s);
}

void browse_flush(db_handle* db) {
  if (db_flush(db) != 1) error_window();
}
