// The pdf: and png: printer targets of the real program: the whole of
// Korvel runs headless from its menus over a small catalogue made with
// korvel-db, and the pages it writes at the end of each print job are
// read back -- as many as the form feeds of the same report printed to a
// file give, through a command as well as to a file, labels on a label
// sheet; a target that cannot be written shows the not-ready window; no
// spool is left behind; the options and their help.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "platform/headless.h"
#include "render/fixture.h"
#include "support/catalogue_tool.h"

namespace {

catalogue_record disk(const std::string& no, const std::string& tray, const std::string& title,
                      const std::string& rec_type) {
  catalogue_record r(27);
  r[0] = no;
  r[1] = tray;
  r[2] = title;
  r[3] = "GAMES";
  r[4] = "Arcade";
  r[8] = "NO LABEL";
  r[11] = "12345";
  r[12] = "1200000";
  r[22] = "03/07/91";
  r[23] = "Kept in the blue box";
  r[25] = "H";
  r[26] = rec_type;
  return r;
}

catalogue_record file(const std::string& no, const std::string& tray, const std::string& name) {
  catalogue_record r(27);
  r[0] = no;
  r[1] = tray;
  r[13] = name;
  r[14] = "File";
  r[15] = "03-07-91";
  r[16] = "13:05";
  r[17] = "1234";
  r[21] = "*";
  r[24] = "comment of " + name;
  r[26] = "R";
  return r;
}

// Three disks: one with 70 files (its listing runs over a page), one with
// two, one catalogued as a summary.
void make_catalogue(const temp_dir& dir) {
  std::vector<catalogue_record> records = {disk("1", "1", "Games collection", "D")};
  for (int i = 1; i <= 70; ++i) records.push_back(file("1", "1", "FILE" + std::to_string(i) + ".TXT"));
  records.push_back(disk("2", "10", "Utilities", "D"));
  records.push_back(file("2", "10", "README.TXT"));
  records.push_back(file("2", "10", "SETUP.EXE"));
  records.push_back(disk("3", "2", "Letters", "S"));
  ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
  std::string out;
  ASSERT_TRUE(catalogue_add(dir.path, records, &out)) << out;
}

// The program in dir with korvl.ini naming the printer type and these
// arguments; the keys in pieces (each pushed once the program has used up
// the ones before it), and Esc whenever it waits in the not-ready window
// (a snapshot "fault" of the first); temporary files in dir/tmp.
korvel_run run(const temp_dir& dir, const std::vector<std::string>& pieces,
               const std::vector<std::string>& args, int type = 0,
               const std::string& papersize = "letter") {
  write_file(dir.file("korvl.ini"), "C: " + std::to_string(type));
  ::mkdir(dir.file("tmp").c_str(), 0755);
  korvel_options o;
  o.dir = dir.path;
  o.papersize = papersize;
  o.keys = pieces.empty() ? "" : pieces.front();
  o.args = args;
  std::vector<std::string> rest(pieces.begin() + (pieces.empty() ? 0 : 1), pieces.end());
  std::string tmp = dir.file("tmp");
  o.in_child = [rest, tmp]() {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    auto next = std::make_shared<std::size_t>(0);
    auto faults = std::make_shared<int>(0);
    headless_set_idle([rest, next, faults]() {
      if (headless_screen_text().find("Printer NOT READY") != std::string::npos) {
        headless_push_keys((*faults)++ == 0 ? "<snap=fault><Esc>" : "<Esc>");
        return true;
      }
      if (*next >= rest.size()) return false;
      headless_push_keys(rest[(*next)++]);
      return true;
    });
  };
  return run_korvel(o);
}

// The Diskette Detail Listing of ALL, then back out and quit.
const std::vector<std::string> detail_listing = {"ID<Enter><Enter><Enter>", "RQ"};
// The label alignment pattern.
const std::vector<std::string> alignment = {"LP<Enter>", "RQ"};

// Pages a printer stream gives: the stretches between form feeds that
// print something.
int pages_of(const std::string& stream) {
  int pages = 0;
  bool ink = false;
  for (unsigned char c : stream) {
    if (c == '\f') {
      pages += ink;
      ink = false;
    } else if (c > ' ') {
      ink = true;
    }
  }
  return pages + ink;
}

std::string leftovers(const temp_dir& dir) { return command_output("ls -A " + shell_quote(dir.file("tmp"))); }

TEST(Target, a_report_renders_to_the_pages_its_form_feeds_give) {
  temp_dir dir;
  make_catalogue(dir);
  korvel_run raw = run(dir, detail_listing, {"--printer", dir.file("out.prn")});
  ASSERT_EQ(raw.exit_code, 0) << raw.err;
  std::string stream = read_file(dir.file("out.prn"));
  int expected = pages_of(stream);
  // Disk 1 runs over a page; each disk ends its own pages; the end line
  // has a page of its own.
  EXPECT_GE(expected, 5);

  korvel_run pdf = run(dir, detail_listing, {"--printer", "pdf:" + dir.file("out.pdf")});
  ASSERT_EQ(pdf.exit_code, 0) << pdf.err;
  EXPECT_EQ(pdf_pages(dir.file("out.pdf")), expected);
  std::string first = pdf_text(dir.file("out.pdf"), 1);
  EXPECT_TRUE(contains(first, "Detail Catalog Index Listing")) << first;
  EXPECT_TRUE(contains(first, "Disk title-> Games collection")) << first;
  EXPECT_TRUE(contains(first, "FILE1.TXT")) << first;
  EXPECT_TRUE(contains(pdf_text(dir.file("out.pdf"), expected), "-End of report-"));
  EXPECT_EQ(leftovers(dir), "");

  // The same stream through korvel-print gives the same pages.
  tool_run tool = korvel_print(dir, stream, {"-o", dir.file("tool.pdf")});
  EXPECT_EQ(tool.status, 0) << tool.err;
  EXPECT_EQ(pdf_pages(dir.file("tool.pdf")), expected);

  // Through a command: its words, no shell; the PDF on its standard input.
  korvel_run piped = run(dir, detail_listing, {"--printer", "pdf:|tee " + dir.file("piped.pdf")});
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(pdf_pages(dir.file("piped.pdf")), expected);
  EXPECT_EQ(leftovers(dir), "");
}

TEST(Target, labels_go_on_a_label_sheet_in_the_selected_type) {
  for (int type : {0, 3}) {
    temp_dir dir;
    korvel_run r = run(dir, {"LP<Enter>P<Enter>", "RQ"},
                       {"--printer", "png:" + dir.file("label.png"), "--paper", "labels"}, type);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Two jobs of one label each: the second replaced the first.
    image sheet = load_png(dir.file("label.png"));
    ASSERT_FALSE(sheet.empty());
    EXPECT_TRUE(load_png(dir.file("label-1.png")).empty());
    for (int line = 0; line < 5; ++line) {
      box b = ink(sheet, label_line(0, line));
      EXPECT_NEAR(b.width(), px(3.4), 8) << "type " << type << " line " << line;
    }
    EXPECT_TRUE(ink(sheet, {0, label_line(0, 5).y0 + 3, sheet.width, sheet.height}).empty());
    EXPECT_EQ(leftovers(dir), "");
  }
}

TEST(Target, a_target_that_cannot_be_written_shows_the_not_ready_window) {
  temp_dir dir;
  korvel_run r = run(dir, alignment, {"--printer", "pdf:" + dir.file("missing/out.pdf")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("fault").text, "Printer NOT READY ..")) << r.snap("fault").text;
  EXPECT_EQ(leftovers(dir), "");

  // A command that fails: the window at the end of the job; Esc drops it.
  korvel_run failing = run(dir, alignment, {"--printer", "pdf:|false"});
  ASSERT_EQ(failing.exit_code, 0) << failing.err;
  EXPECT_TRUE(contains(failing.snap("fault").text, "Printer NOT READY ..")) << failing.snap("fault").text;
  EXPECT_TRUE(contains(failing.err, "the printer command false ended with status 1")) << failing.err;
  EXPECT_EQ(leftovers(dir), "");
}

TEST(Target, options_and_help) {
  temp_dir dir;
  korvel_run help = run(dir, {}, {"--printer", "pdf:x.pdf", "--paper", "a4", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* part : {"pdf:FILE.pdf", "png:FILE.png", "'pdf:|COMMAND'", "--paper PAPER",
                           "Printer: pdf:x.pdf", "Paper: a4"})
    EXPECT_TRUE(contains(help.out, part)) << part;
  // The default paper is the system's (PAPERSIZE); --paper wins.
  EXPECT_TRUE(contains(run(dir, {}, {"--printer", "pdf:x.pdf", "--help"}, 0, "a4").out, "Paper: a4"));
  EXPECT_TRUE(contains(run(dir, {}, {"--printer", "pdf:x.pdf", "--help"}, 0, "letter").out, "Paper: letter"));
  EXPECT_TRUE(contains(run(dir, {}, {"--printer", "pdf:x.pdf", "--paper", "labels", "--help"}, 0, "a4").out,
                       "Paper: labels"));
  struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--printer", "pdf:"}, "--printer pdf: needs a file name or '|command'"},
      {{"--printer", "png:|lp"}, "a command takes 'pdf:|COMMAND'"},
      {{"--paper", "legal"}, "--paper wants letter, a4 or labels"},
      {{"--paper", "labels"}, "--paper is for a pdf: or png: printer target"},
  };
  for (const auto& c : cases) {
    korvel_run r = run(dir, {}, c.args);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
}

}  // namespace

// The program starts without the renderer's libraries (it opens the plugin
// at the first PDF or PNG job, which the tests above print) and without
// libarchive (opened at the first archive).
TEST(Target, the_program_is_linked_with_neither_the_renderer_nor_libarchive) {
  const std::string needed = command_output("readelf -d " + shell_quote(KORVEL_BINARY_DIR "/korvel") + " 2>&1");
  ASSERT_NE(needed.find("NEEDED"), std::string::npos) << needed;
  for (const char* library : {"libcairo", "libfontconfig", "libfreetype", "libarchive"})
    EXPECT_EQ(needed.find(library), std::string::npos) << library << " is linked:\n" << needed;
}
