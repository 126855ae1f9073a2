// Random keys in Thumb thru for a while: the program must stay in its
// loop, never show an error, come back to a main menu drawn exactly as
// before, and leave the catalogue as it was.
//
// The keys are drawn from a fixed seed, one at a time, each time the
// program asks for a key.  Questions that would change the catalogue are
// answered no (N at the delete question, Esc at the modify question); the
// menus are only ever given the keys that lead back into Thumb thru, so
// the run never reaches another service.  Everything else the browser
// sees is random: commands, letters, digits, editing, function and cursor
// keys, control keys.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "browse/fixture.h"
#include "platform/headless.h"

namespace {

const char* const pool[] = {
    "n", "N", "p", "P", "m", "M", "e", "E", "d", "D", "r", "R", "<Home>", "<End>", "<Esc>",
    "<Enter>", "<Tab>", "<BS>", "<Del>", "<Ins>", "<Up>", "<Down>", "<Left>", "<Right>",
    "<PgUp>", "<PgDn>", "<F1>", "<F2>", "<F5>", "<F10>", "<Ctrl-D>", "<Ctrl-P>", "<Ctrl-W>",
    "<Ctrl-C>", "<Ctrl-Z>", "<Alt-X>", "<Space>", "y", "x", "q", "z", "7", "2", "9", "1",
    "0", "-", "+", "/", ".", "*", "G", "a", "M", "<lt>", "~", "é"};

struct driver {
  std::mt19937 random{20240613};
  int keys = 0;
  int total = 0;

  std::string pick(std::initializer_list<const char*> choices) {
    std::uniform_int_distribution<std::size_t> d(0, choices.size() - 1);
    return *(choices.begin() + d(random));
  }

  // The next key for the screen as it stands; "" to stop.
  std::string next() {
    std::string status = headless_row_text(23);
    std::string screen = headless_screen_text();
    bool ending = keys >= total;
    if (keys > total + 300) return "";  // never found the way out
    ++keys;
    if (contains(screen, "ERROR ERROR")) return "<snap=unexpected><Space>";
    if (contains(status, "Closest MATCH?")) return ending ? "n" : pick({"y", "Y", "n", "x"});
    if (contains(status, "<M>odify this record")) return "<Esc>";
    if (contains(status, "Confirm DELETE")) return "n";
    if (contains(status, "Press any key")) return "<Space>";
    if (contains(status, "<ESC> to continue") || contains(status, "<ESC> to conitinue"))
      return "<Esc>";
    if (contains(screen, "Item Selection Criteria"))
      return ending ? "r" : pick({"d", "c", "s", "f"});
    if (contains(screen, "Korvel Main")) return ending ? "<snap=end>q" : "t";
    if (ending) return "<Esc>";
    std::uniform_int_distribution<std::size_t> d(0, std::size(pool) - 1);
    return pool[d(random)];
  }
};

TEST(RandomKeys, BrowserStaysInItsLoopAndChangesNothing) {
  temp_dir dir;
  make_catalogue(dir, sample_records());
  std::string data = read_file(dir.file("KORVEL.DB"));
  std::vector<catalogue_record> before = stored(dir);

  // The main menu as it is after a visit to Thumb thru.
  korvel_run reference = run_browser(dir, "tr<snap=end>q");
  ASSERT_EQ(reference.exit_code, 0) << reference.err;

  korvel_options o;
  o.dir = dir.path;
  o.keys = "";
  o.timeout_seconds = 300;
  o.in_child = []() {
    auto d = std::make_shared<driver>();
    d->total = 3000;
    headless_set_idle([d]() {
      std::string key = d->next();
      if (key.empty()) return false;
      headless_push_keys(key);
      return true;
    });
  };
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
  EXPECT_TRUE(r.snap("unexpected").empty()) << r.snap("unexpected").text;
  ASSERT_FALSE(r.snap("end").empty());
  EXPECT_EQ(r.snap("end").text, reference.snap("end").text);
  EXPECT_EQ(r.snap("end").attrs, reference.snap("end").attrs);
  EXPECT_EQ(read_file(dir.file("KORVEL.DB")), data);
  EXPECT_EQ(stored(dir), before);
  EXPECT_TRUE(catalogue_sound(dir));
}

}  // namespace
