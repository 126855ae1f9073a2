// The selection prompts, run in this process on the headless grid with the
// program's templates built: what each prompt shows, the answers it gives
// back for Enter, Esc and F1, the refused letters of the number prompts and
// the label date's length check.
//
// A test types a first part of its keys, looks at the live screen when the
// prompt asks for the next key (the idle handler), then types the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/headless.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/prompts.h"
#include "toolkit/templates.h"

namespace {

void build_templates_once() {
  static bool built = false;
  if (built) return;
  headless_enable();
  ASSERT_GE(screen_init(), 0);
  templates_build();
  win_show(desktop_window, 0, 1, 1);
  win_show(bottom_window, 0, 22, 1);
  built = true;
}

// What the screen held when the prompt asked for the key after `first`.
struct look {
  std::string status;    // row 23
  std::string field;     // the 34 cells from (38, 13)
  std::string title;     // row 11
  uint8_t bracket_attr = 0;
  int bells = 0;
};

using prompt_fn = std::function<int16_t(char*)>;

// Runs a prompt: `first` is typed, the screen is looked at, `rest` typed.
int16_t run(const prompt_fn& prompt, char* value, const std::string& first,
            const std::string& rest, look* seen = nullptr) {
  build_templates_once();
  bool looked = false;
  headless_set_idle([&]() {
    if (looked) return false;
    looked = true;
    if (seen) {
      seen->status = headless_row_text(23);
      seen->title = headless_row_text(11);
      std::string row = headless_row_text(13);
      // Row 13 is UTF-8; the field part is plain ASCII after the caption.
      std::size_t at = row.find("Selection criteria: ");
      seen->field = at == std::string::npos ? "" : row.substr(at + 20);
      seen->bracket_attr = headless_attr(38, 13);
      seen->bells = headless_bell_count();
    }
    headless_push_keys(rest);
    return true;
  });
  headless_push_keys(first);
  int16_t result = prompt(value);
  headless_set_idle(nullptr);
  return result;
}

struct prompt_case {
  const char* name;
  prompt_fn fn;
  const char* message;
  int length;
};

const prompt_case prompts[] = {
    {"tray", [](char* v) { return ask_tray(v, tray_message_reorder); },
     "Enter the tray number for RE-ordering... ", 3},
    {"disk", ask_disk, "Enter starting disk number ... BLANK selects ALL", 3},
    {"filename", ask_filename, "Enter Filename to search for ... BLANK selects ALL", 12},
    {"category", ask_category, "Enter 'CATEGORY' ... BLANK selects ALL", 15},
    {"subject", ask_subject, "Enter 'SUBJECT' ... BLANK selects ALL", 15},
    {"title", ask_title, "Enter 'TITLE' ...  BLANK selects ALL", 30},
    {"date", ask_label_date,
     "Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL", 8},
};

TEST(SelectionPrompts, each_shows_its_window_message_and_field_and_enter_on_empty_is_all) {
  for (const prompt_case& p : prompts) {
    char value[selection_capacity];
    std::strcpy(value, "old");  // every prompt empties its value first
    look seen;
    EXPECT_EQ(run(p.fn, value, "", "<Enter>", &seen), 0) << p.name;
    EXPECT_STREQ(value, "") << p.name;
    EXPECT_EQ(seen.status.substr(1, std::strlen(p.message)), p.message) << p.name;
    EXPECT_NE(seen.title.find("╡ Report Selection Criteria ╞"), std::string::npos) << p.name;
    EXPECT_EQ(seen.field.substr(0, static_cast<std::size_t>(p.length) + 2),
              "[" + std::string(static_cast<std::size_t>(p.length), '_') + "]")
        << p.name;
    EXPECT_EQ(seen.bracket_attr, colour_white + 16 * colour_blue) << p.name;
    // Afterwards: the window is gone, the bottom window is back.
    EXPECT_EQ(criteria_window->level, 0) << p.name;
    EXPECT_NE(bottom_window->level, 0) << p.name;
    EXPECT_EQ(headless_row_text(13).find("Selection criteria"), std::string::npos) << p.name;
  }
}

TEST(SelectionPrompts, answers_esc_and_f1) {
  char value[selection_capacity];
  // The answer, with the first letter made a capital by the editor.
  EXPECT_EQ(run(ask_category, value, "games<Enter>", ""), 0);
  EXPECT_STREQ(value, "Games");
  // Esc gives -1 and leaves the typed text in the buffer.
  EXPECT_EQ(run(ask_subject, value, "MUS<Esc>", ""), -1);
  EXPECT_STREQ(value, "MUS");
  // F1 keeps the prompt open with the text typed so far; the field is
  // drawn again for the next edit.
  look seen;
  EXPECT_EQ(run(ask_filename, value, "AB<F1>", "C<Enter>", &seen), 0);
  EXPECT_STREQ(value, "ABC");
  EXPECT_EQ(seen.field.substr(0, 14), "[AB__________]");
  // Tab, Up and Down accept the text like Enter.
  for (const char* key : {"<Tab>", "<Up>", "<Down>", "<Ctrl-W>"}) {
    EXPECT_EQ(run(ask_title, value, std::string("X") + key, ""), 0) << key;
    EXPECT_STREQ(value, "X") << key;
  }
  // A full-width title.
  EXPECT_EQ(run(ask_title, value, std::string(30, 'T') + "<Enter>", ""), 0);
  EXPECT_EQ(std::string(value), std::string(30, 'T'));
}

TEST(SelectionPrompts, number_prompts_refuse_letters_with_the_bell) {
  for (const prompt_fn& fn : {prompt_fn([](char* v) { return ask_tray(v, tray_message_start); }),
                              prompt_fn(ask_disk)}) {
    char value[selection_capacity];
    look seen;
    int bells_before = headless_bell_count();
    EXPECT_EQ(run(fn, value, "1a+2", "<Enter>", &seen), 0);
    EXPECT_STREQ(value, "12");
    EXPECT_EQ(seen.bells - bells_before, 2);
    // The tray prompt shows the caller's message.
  }
  char value[selection_capacity];
  look seen;
  run([](char* v) { return ask_tray(v, tray_message_start); }, value, "", "<Enter>", &seen);
  EXPECT_EQ(seen.status.substr(1, std::strlen(tray_message_start)), tray_message_start);
}

TEST(SelectionPrompts, label_date_is_empty_or_eight_characters) {
  char value[selection_capacity];
  // 6 characters: refused with the bell and the message; the value is
  // emptied and the prompt asks again with its own message.
  look seen;
  int bells_before = headless_bell_count();
  EXPECT_EQ(run(ask_label_date, value, "1/2/91<Enter>", "x01/02/91<Enter>", &seen), 0);
  EXPECT_EQ(seen.status.substr(1, 66),
            "Invalid date ... Must be in the form of <MO/DA/YR>.. Press any key");
  EXPECT_EQ(seen.bells - bells_before, 1);
  // The field stands redrawn with its dotted template while the message waits.
  EXPECT_EQ(seen.field.substr(0, 10), " 1/2/91.. ");
  // "x" was the key that closed the message; the new answer is typed into
  // an empty field.
  EXPECT_STREQ(value, "01/02/91");

  // Any 8 characters are accepted, and so is an empty answer.
  EXPECT_EQ(run(ask_label_date, value, "Abcdefgh<Enter>", ""), 0);
  EXPECT_STREQ(value, "Abcdefgh");
  EXPECT_EQ(run(ask_label_date, value, "<Enter>", ""), 0);
  EXPECT_STREQ(value, "");
  // Esc ends at once, whatever was typed, without the date check.
  EXPECT_EQ(run(ask_label_date, value, "1/2<Esc>", ""), -1);
  EXPECT_STREQ(value, "1/2");
  EXPECT_EQ(criteria_window->level, 0);
  // F1 with a complete date keeps the prompt open.
  EXPECT_EQ(run(ask_label_date, value, "12/31/99<F1>", "<Enter>"), 0);
  EXPECT_STREQ(value, "12/31/99");
}

}  // namespace
