// The field editor: editing keys, input classes, ending codes, the cursor,
// and the form helpers.
#include <cstring>
#include <string>

#include "platform/headless.h"
#include "screen/field.h"
#include "screen/keys.h"
#include "screen/text.h"
#include "screen_fixture.h"

namespace {

struct EditCase {
  const char* initial;
  int length;
  int input_class;
  const char* script;
  const char* expected;
  int16_t result;
  int bells;
};

}  // namespace

TEST_F(ScreenTest, EditFieldKeys) {
  const EditCase cases[] = {
      // First-position capital; later positions as typed.
      {"", 5, 1, "aa<Enter>", "Aa", 0, 0},
      // A full initial value: the cursor sits on its last character and
      // typing replaces it, the cursor staying there.
      {"ABCDE", 5, 1, "xy<Enter>", "ABCDy", 0, 0},
      // End: just after the text, or the last position of a full field;
      // End on the last position rings.
      {"AB", 5, 1, "<Home><End>z<Enter>", "ABz", 0, 0},
      {"ABCDE", 5, 1, "<Home><End>x<Enter>", "ABCDx", 0, 0},
      {"ABCDE", 5, 1, "<End><Enter>", "ABCDE", 0, 1},
      // Left at the first position rings; Right only over existing text.
      {"AB", 5, 1, "<Home><Left><Right><Right><Right>x<Enter>", "ABx", 0, 1},
      // Backspace at the first position of a text: nothing, silently; on an
      // empty field: the bell.
      {"ABC", 5, 1, "<Home><BS><Enter>", "ABC", 0, 0},
      {"", 5, 1, "<BS><Enter>", "", 0, 1},
      // After the text: the last character goes.
      {"ABC", 5, 1, "<BS>x<Enter>", "ABx", 0, 0},
      // On the last position: the character there goes, the cursor stays;
      // then the one before goes and the cursor moves left.
      {"ABCDE", 5, 1, "<BS><Enter>", "ABCD", 0, 0},
      {"ABCDE", 5, 1, "<BS><BS>x<Enter>", "ABCx", 0, 0},
      {"ABCDE", 5, 1, "<Home><End><BS>y<Enter>", "ABCDy", 0, 0},
      // Inside the text: the character under the cursor goes, the rest
      // closes up, and the cursor moves one left.
      {"ABCD", 6, 1, "<Home><Right><Right><BS>x<Enter>", "AxD", 0, 0},
      // Delete empties the buffer at once; Esc then still hands back "".
      {"ABC", 5, 1, "<Del><Esc>", "", 90, 0},
      {"AB", 5, 1, "c<Esc>", "ABc", 90, 0},
      // Input classes: a refused character rings and changes nothing.
      {"", 5, 3, "1a+-2<Enter>", "1-2", 0, 2},
      {"", 5, 2, "a1:z <Enter>", "A:z ", 0, 1},
      // Class 1 also takes the code page 437 characters 128-254 as typed
      // (the capital rule is for a-z only); 255, the no-break space, is
      // ignored silently.  The letter and number classes ignore them.
      {"", 7, 1, "Café£½ß<Enter>", "Caf\x82\x9C\xAB\xE1", 0, 0},
      {"", 3, 1, "ém<Enter>", "\x82m", 0, 0},
      {"", 4, 1, "~\u00A0Ç<Enter>", "~\x80", 0, 0},
      {"", 3, 2, "éa<Enter>", "A", 0, 0},
      {"", 3, 3, "ü1<Enter>", "1", 0, 0},
      // A length-1 field: Backspace on it empty must not move before it.
      {"", 1, 1, "<BS>q<BS><BS>w<Enter>", "W", 0, 2},
      // Other keys are ignored without a sound.
      {"A", 5, 1, "<PgUp><Ins><F3><Ctrl-A><Alt-H><Enter>", "A", 0, 0},
      // The initial value is cut at the field length.
      {"ABCDEFGH", 4, 1, "<Enter>", "ABCD", 0, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.script);
    char buffer[80];
    std::strcpy(buffer, c.initial);
    headless_push_keys(c.script);
    int bells = headless_bell_count();
    EXPECT_EQ(edit_field(11, 6, c.length, buffer, c.input_class), c.result);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(headless_bell_count() - bells, c.bells);
    EXPECT_FALSE(headless_cursor_visible());
  }
}

TEST_F(ScreenTest, EditFieldEndingCodes) {
  struct Case {
    const char* key;
    int16_t result;
  } cases[] = {{"<Enter>", 0}, {"<Esc>", 90},    {"<Tab>", 9},     {"<Ctrl-D>", 4},  {"<Ctrl-P>", 16},
               {"<Ctrl-W>", 23}, {"<Up>", -72}, {"<Down>", -80}, {"<F1>", -59}};
  for (const Case& c : cases) {
    char buffer[8] = "AB";
    headless_push_keys(std::string("x") + c.key);
    EXPECT_EQ(edit_field(1, 1, 5, buffer, 1), c.result) << c.key;
    EXPECT_STREQ(buffer, "ABx") << c.key;
    EXPECT_FALSE(headless_cursor_visible()) << c.key;
  }
}

TEST_F(ScreenTest, EditFieldDrawsAndPlacesTheCursor) {
  char buffer[16] = "ABCDE";
  // When the script runs dry mid-edit, look at the screen, then end.
  bool looked = false;
  headless_set_idle([&] {
    looked = true;
    EXPECT_TRUE(headless_cursor_visible());
    EXPECT_EQ(headless_cursor_column(), 10 + 1);  // field start (0-based 10) + index 1
    EXPECT_EQ(headless_cursor_row(), 5);
    EXPECT_EQ(text(10, 5, 5), "ABDE_");  // closed up, '_' on the freed end
    EXPECT_EQ(attr(14, 5), colour_white + 16 * colour_blue);
    headless_push_keys("<Del>");
    headless_set_idle([&] {
      EXPECT_EQ(text(10, 5, 5), "_____");
      EXPECT_EQ(headless_cursor_column(), 10);
      headless_push_keys("<Enter>");
      return true;
    });
    return true;
  });
  headless_push_keys("<Home><Right><Right><BS>");
  EXPECT_EQ(edit_field(11, 6, 5, buffer, 1), 0);
  headless_set_idle(nullptr);
  EXPECT_TRUE(looked);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ScreenTest, EditFieldRefusesBadLengths) {
  char buffer[80] = "KEEP";
  screen_fill(14, 0);
  EXPECT_EQ(edit_field(1, 1, 0, buffer, 1), -1);
  EXPECT_EQ(edit_field(1, 1, 69, buffer, 1), -1);
  EXPECT_STREQ(buffer, "KEEP");
  EXPECT_EQ(ch(0, 0), ' ');
  headless_push_keys("<Enter>");
  EXPECT_EQ(edit_field(1, 1, 68, buffer, 1), 0);  // the longest allowed
}

TEST_F(ScreenTest, FormFieldTemplates) {
  char value[8] = "12";
  form_slot slot{6, 35, 3, value, field_number};
  bool looked = false;
  headless_set_idle([&] {
    looked = true;
    EXPECT_EQ(text(35, 6, 5), "[12_]");
    EXPECT_EQ(attr(35, 6), 0x1F);
    EXPECT_EQ(attr(38, 6), 0x1F);
    headless_push_keys("3<Enter>");
    return true;
  });
  headless_push_keys("");
  EXPECT_EQ(edit_form_field(&slot, 0), 1);  // Enter: the next index
  headless_set_idle(nullptr);
  EXPECT_TRUE(looked);
  EXPECT_STREQ(value, "123");
  EXPECT_EQ(text(35, 6, 5), " 123 ");
  EXPECT_EQ(attr(36, 6), colour_blue + 16 * colour_white);
  // Any other ending: a blank template, the text over it, next_field_index.
  std::strcpy(value, "9");
  headless_push_keys("<Up>");
  EXPECT_EQ(edit_form_field(&slot, 0), 5);
  EXPECT_EQ(text(35, 6, 5), " 9   ");
  headless_push_keys("<Enter>");
  EXPECT_EQ(edit_form_field(&slot, 5), 6);  // no wrap after the last field
  headless_push_keys("<Ctrl-D>");
  EXPECT_EQ(edit_form_field(&slot, 2), 4);
}

TEST_F(ScreenTest, FormFieldBracketKeepsItsColoursOnMonochrome) {
  start(80, 25, true);
  char value[8] = "";
  form_slot slot{7, 35, 3, value, field_number};
  headless_set_idle([&] {
    EXPECT_EQ(attr(35, 7), 0x1F);
    headless_push_keys("<Esc>");
    return true;
  });
  EXPECT_EQ(edit_form_field(&slot, 1), 90);
  headless_set_idle(nullptr);
}

TEST_F(ScreenTest, NextFieldIndex) {
  struct Case {
    int index, result, next;
  } cases[] = {{0, 9, 1},    {4, 13, 5},   {5, 9, 0},     {5, -80, 0},   {6, 13, 0},  {0, -72, 5},
               {3, -72, 2},  {-1, -72, 5}, {2, 4, 4},     {2, 16, 16},   {2, 23, 23}, {2, 27, 27},
               {2, 90, 90},  {2, -59, -59}, {2, -75, 2},  {2, 0, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(next_field_index(c.index, c.result), c.next) << c.index << " " << c.result;
}

TEST_F(ScreenTest, ShowFieldOnScreenAndInWindow) {
  show_field(7, 36, " ... ", "12");
  EXPECT_EQ(text(35, 6, 5), " 12. ");
  EXPECT_EQ(attr(35, 6), colour_blue + 16 * colour_white);
  window* w = nullptr;
  ASSERT_GT(win_create(&w, 30, 5), 0);
  win_show(w, 10, 10, 1);
  show_field_in_window(w, 5, 2, " ..... ", "AB\xC3\xA9");
  EXPECT_EQ(text(14, 12, 7), " AB├⌐. ");
}
