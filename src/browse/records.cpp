// records.cpp: browse_records -- the search for a key and the command
// loop over the records found.
//
// The search is the engine's find on the main index: an exact match is
// shown at once; otherwise the user may see the closest match, the first
// record of the browse's kind at or after the key.  The command loop then
// steps with the main index's cursor, skipping records of the other kind:
//
//   N next, P previous, M next with the same key (letter case ignored),
//   Home / End the first / last record of the browse's kind, E edit,
//   D delete, R print, I the file manager on the diskette's image (when
//   the image catalogue knows it), Esc leave.
//
// Reaching an end (N, P, M) or deleting ends the browse of this key: the
// caller asks for a new one.  A failed step puts the cursor back on the
// record on display, so the next command starts from it.

#include "browse/browse.h"
#include "browse/session.h"
#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "screen/keys.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/status.h"

namespace {

constexpr const char* command_bar =
    "│<E>dit │<D>elete │<N>ext│<M>atch│<P>revious│p<R>int│<Home>│<End>│<ESC> cancel";

// Shows an end-of-walk message and waits for Esc; other keys are ignored.
void end_message(const char* text) {
  beep();
  status_ask(text, {key_esc}, false);
}

// Steps with `move` (cur_next or cur_prev) and reads, until a record of
// the browse's kind is reached: 1, or the move's -2 / -3, or -1.
int16_t step_to_kind(browse_session& s, int16_t (*move)(db_handle*, index_handle*)) {
  for (;;) {
    int16_t r = move(s.db, s.main_index);
    if (r != 1) return r;
    r = read_current_record(s.main_index);
    if (r != 1) return r;
    if (type_matches(s)) return 1;
  }
}

// N and P: the next (previous) record of the browse's kind.  0 when the
// end was reached (the caller asks for a new key), 1 to go on.
int16_t step_command(browse_session& s, bool forward) {
  int16_t r = step_to_kind(s, forward ? cur_next : cur_prev);
  if (r == 1) {
    display_current(s);
    return 1;
  }
  if (r == (forward ? -3 : -2)) {
    end_message(forward ? "End of File ...  <ESC> to continue"
                        : "Beginning of File ...  <ESC> to conitinue");
    return 0;
  }
  back_to_shown(s);
  return 1;
}

// M: the next record whose key equals the key of the record on display.
// Equal keys (letter case ignored) lie next to each other in an index, so
// the walk ends at the first entry that does not match: no later entry
// can.  0 when there is no further match, 1 to go on.
int16_t match_command(browse_session& s) {
  int16_t r = cur_next(s.db, s.main_index);
  if (r == 1) {
    int16_t m = cur_match(s.db, s.main_index, s.main_keys);
    if (m == -1) r = -1;
    if (m == 0) r = -3;
  }
  if (r == -3) {
    end_message("No more MATCHES -End of file ... <ESC> to continue");
    return 0;
  }
  if (r == 1 && read_current_record(s.main_index) == 1 && type_matches(s)) {
    display_current(s);
    return 1;
  }
  back_to_shown(s);
  return 1;
}

// Home and End: the first (last) record of the browse's kind.  The first
// entry of an index may belong to the other kind (in Idex1 a disk's file
// records come before its disk record; in Idex6 and Idex7 every file
// record comes first), so Home sets the type field of that entry's key to
// the browse's type value and finds that key, which lands on or before
// the first record of the kind, and walks on from there.  End walks back
// from the last entry.
void end_command(browse_session& s, bool first) {
  int16_t r = first ? cur_first(s.db, s.main_index) : cur_last(s.db, s.main_index);
  if (r == 1) r = read_current_record(s.main_index);
  if (r == 1 && !type_matches(s)) {
    if (first) {
      char value[2] = {s.type_value, '\0'};
      field_set(s.main_keys[s.type_field], value);
      r = cur_find(s.db, s.main_index, s.main_keys);
      if (r == -1) error_window();
      if (r == 2 || r == 3) r = read_current_record(s.main_index);
      if (r == 1 && !type_matches(s)) r = step_to_kind(s, cur_next);
    } else {
      r = step_to_kind(s, cur_prev);
    }
  }
  if (r == 1) {
    display_current(s);
    return;
  }
  back_to_shown(s);
}

// Step 3 of the search: no exact match.  1 when the closest record of the
// browse's kind is shown, 0 when the caller is to ask for a new key.
int16_t closest_match(browse_session& s) {
  beep();
  if (status_ask("Exact MATCH not found .... Display Closest MATCH? <Y/N> ..   ", {'Y', 'N'}) ==
      'N')
    return 0;
  status_show(" ");
  int16_t r = read_current_record(s.main_index);
  if (r == 1 && !type_matches(s)) r = step_to_kind(s, cur_next);
  if (r != 1) {
    // Nothing at or after the key, or nothing of the browse's kind after
    // it: nothing can be shown.
    beep();
    status_wait("BOI, EOI, or ERROR encountered ... Press any key");
    return 0;
  }
  display_current(s);
  return 1;
}

}  // namespace

int16_t browse_records(db_handle* db, index_handle* main_index, char* const* main_keys,
                       index_handle* second_index, char* const* second_keys, char type_value,
                       int type_field) {
  browse_session s;
  s.db = db;
  s.main_index = main_index;
  s.main_keys = main_keys;
  s.second_index = second_index;
  s.second_keys = second_keys;
  s.type_value = type_value;
  s.type_field = type_field;

  status_show("Searching ......... ");
  int16_t found = cur_find(db, main_index, main_keys);
  if (found == -1) {
    error_window();
    return -1;
  }
  if (found == 2) {
    if (read_current_record(main_index) == 1 && type_matches(s)) display_current(s);
  } else if (closest_match(s) == 0) {
    return 0;
  }

  image_view_load();
  for (;;) {
    status_show(command_bar);
    image_view_notice(s);
    int16_t key = wait_answer({'E', 'D', 'N', 'M', 'P', 'R', 'I', key_home, key_end, key_esc}, false);
    switch (key) {
      case key_esc:
        return -1;
      case 'N':
      case 'P':
        if (step_command(s, key == 'N') == 0) return 0;
        break;
      case 'M':
        if (match_command(s) == 0) return 0;
        break;
      case key_home:
      case key_end:
        end_command(s, key == key_home);
        break;
      case 'E':
        if (s.on_display && browse_edit(s) == -1) return -1;
        break;
      case 'D':
        if (s.on_display) {
          browse_delete(s);
          return 0;
        }
        break;
      case 'R':
        if (s.on_display) browse_print(s);
        break;
      case 'I':
        if (s.on_display) browse_image(s);
        break;
      default:
        break;
    }
  }
}
