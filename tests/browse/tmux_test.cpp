// Thumb thru in a real terminal: the korvel binary under tmux, keys sent
// as a user types them, the screen read back with capture-pane.  A record
// is looked up by category, stepped to, shown in the file view, and one
// is deleted; the catalogue is read back with korvel-db.
#include <gtest/gtest.h>

#include "browse/fixture.h"
#include "support/tmux_session.h"

namespace {

TEST(Terminal, BrowsesLooksUpAndDeletes) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is needed";
  temp_dir dir;
  make_catalogue(dir, sample_records());
  tmux_session t(dir.path, shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel"));
  ASSERT_TRUE(t.wait_for("Thumb thru Zib")) << t.screen();
  t.type("t");
  ASSERT_TRUE(t.wait_for("Item Selection Criteria")) << t.screen();
  t.type("c");
  ASSERT_TRUE(t.wait_for("Enter 'CATEGORY'...  <ESC> to cancel")) << t.screen();
  EXPECT_TRUE(t.wait_for("0000009 records in database")) << t.screen();
  t.type("games");
  t.send("Enter");
  ASSERT_TRUE(t.wait_for("Games disk")) << t.screen();
  std::string shown = t.screen();
  EXPECT_TRUE(contains(shown, "Disk Information")) << shown;
  EXPECT_TRUE(contains(shown, "Category: GAMES")) << shown;
  EXPECT_TRUE(contains(shown, "Arcade classics")) << shown;
  EXPECT_TRUE(contains(shown, "<E>dit │<D>elete │<N>ext")) << shown;
  t.type("n");
  ASSERT_TRUE(t.wait_for("More games")) << t.screen();
  t.type("d");
  ASSERT_TRUE(t.wait_for("Confirm DELETE this record ... <Y/N>")) << t.screen();
  t.type("y");
  ASSERT_TRUE(t.wait_for("0000008 records in database")) << t.screen();
  ASSERT_TRUE(t.wait_for("Enter 'CATEGORY'")) << t.screen();
  t.send("Escape");
  ASSERT_TRUE(t.wait_for("Item Selection Criteria")) << t.screen();

  // The file view.
  t.type("f");
  ASSERT_TRUE(t.wait_for("Enter 'FILENAME'")) << t.screen();
  t.type("readme.txt");
  t.send("Enter");
  ASSERT_TRUE(t.wait_for("Read me first")) << t.screen();
  shown = t.screen();
  EXPECT_TRUE(contains(shown, "╡ Disk# 7   ╞")) << shown;
  EXPECT_TRUE(contains(shown, "README.TXT    00000100  03/07/91   01:05 pm")) << shown;
  EXPECT_TRUE(contains(shown, "Comments")) << shown;
  t.send("Escape");
  ASSERT_TRUE(t.wait_for("Item Selection Criteria")) << t.screen();
  t.type("r");
  ASSERT_TRUE(t.wait_for("QUIT To DOS")) << t.screen();
  t.type("q");
  ASSERT_TRUE(t.wait_for("Please remember to backup your data files")) << t.screen();

  std::vector<catalogue_record> after = stored(dir);
  ASSERT_EQ(after.size(), 8u);
  for (const catalogue_record& r : after) EXPECT_NE(r[f_diskno], "8");
  EXPECT_TRUE(catalogue_sound(dir));
}

}  // namespace
