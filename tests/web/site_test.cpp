// The web catalogue (`korvel-db export --format html DIR`) in a real
// browser: headless Chromium loads the exported site from file:// and the
// test reads the DOM after the scripts ran -- the collection lists every
// tray, a diskette page its files and its label picture, a table of
// searches through the page's own search function, a search given in the
// address, a hostile name shown as text -- and takes a screenshot of a
// diskette page.  The files themselves: disk-number order, pages cut into
// parts near a megabyte with the search index pointing into the right
// part, label pictures of the label's size, the empty catalogue, the
// options, and every byte value 1-255 shown as its code page 437 glyph.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/catalogue_tool.h"
#include "support/chromium.h"
#include "support/run_korvel.h"
#include "web_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(WebSite, PagesFilesAndLabelsAsWritten) {
  web_catalogue c;
  ASSERT_NO_FATAL_FAILURE(c.make());
  catalogue_tool_result r = c.export_site("--title 'Club <library> & co'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "1 file records without a disk record")) << r.err;
  const std::string site = c.site();

  // Trays by number (1, 2, 10), the diskettes of a tray by number (2 before 10).
  const std::string index = read_file(site + "/index.html");
  std::size_t t1 = index.find(">Tray 1<"), t2 = index.find(">Tray 2<"), t10 = index.find(">Tray 10<");
  ASSERT_NE(t1, std::string::npos) << index;
  EXPECT_LT(t1, t2);
  EXPECT_LT(t2, t10);
  EXPECT_TRUE(contains(index, "<title>Club &lt;library&gt; &amp; co</title>"));
  const std::string tray1 = read_file(site + "/t/1.html");
  EXPECT_LT(tray1.find("href=\"../d/1.html\">2<"), tray1.find("href=\"../d/2.html\">10<")) << tray1;
  EXPECT_TRUE(contains(read_file(site + "/d/2.html"), "<h1>Disk 10: Caf\u00e9 games</h1>"));
  // The summary diskette: no file table.
  const std::string summary = read_file(site + "/d/3.html");
  EXPECT_TRUE(contains(summary, "Catalogued in summary")) << summary;
  EXPECT_FALSE(contains(summary, "<table>"));

  // The diskette of 5,000 files is cut into parts, none much over a
  // megabyte; so is every other file of the site.
  EXPECT_TRUE(fs::exists(site + "/d/4-2.html"));
  int parts = 0;
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    if (!e.is_regular_file()) continue;
    EXPECT_LT(e.file_size(), 1100u * 1024) << e.path();
    if (e.path().parent_path().filename() == "s" && e.path().filename() != "parts.js") ++parts;
  }
  EXPECT_GT(parts, 1) << "the search index is in parts";
  EXPECT_EQ(read_file(site + "/s/parts.js"), "var korvel_part_count = " + std::to_string(parts) + ";\n");

  // One label picture a diskette, the label's size, with the label's ink
  // on it (the double-wide title across the top line).
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(png_size(site + "/l/" + std::to_string(s) + ".png"), "525x150") << s;
  EXPECT_GT(dark_pixels(site + "/l/1.png", 0, 25), 300);
  EXPECT_GT(dark_pixels(site + "/l/1.png", 25, 150), 1000);
  // Only what the export wrote is in the folder (no staging left).
  for (const auto& e : fs::directory_iterator(site))
    EXPECT_FALSE(contains(e.path().filename().string(), ".korvel-new")) << e.path();
}

TEST(WebSite, InTheBrowser) {
  if (!chromium_available()) GTEST_SKIP() << "needs chromium (bash tools/install-deps.sh)";
  web_catalogue c;
  ASSERT_NO_FATAL_FAILURE(c.make());
  ASSERT_EQ(c.export_site("").status, 0);
  const std::string site = c.site();
  temp_dir scratch;

  // A table of searches, all in one page through the site's own search.
  // Each line: the query, the number of matches, the links of the first
  // ones.  A file of the diskette's second part links into that part.
  // The part of diskette 5's page that holds a row.
  auto part_of = [&](int row) {
    for (int p = 1; p <= 9; ++p) {
      std::string name = "4" + std::string(p > 1 ? "-" + std::to_string(p) : "") + ".html";
      if (contains(read_file(site + "/d/" + name), "id=\"f" + std::to_string(row) + "\"")) return name;
    }
    return std::string();
  };
  const std::string part_of_middle = part_of(2500), part_of_last = part_of(4999);
  ASSERT_NE(part_of_middle, "4.html");
  ASSERT_NE(part_of_last, "4.html");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"README*", "1 d/1.html#f0"},
      {"readme", "1 d/1.html#f0"},             // plain text, case folded
      {"read me", "1 d/2.html#f0"},            // a file's comment
      {"GAME?.EXE", "1 d/1.html#f2"},
      {"game*.exe", "2 d/1.html#f1 d/1.html#f2"},
      {"util", "1 d/3.html"},                  // a diskette's title and category
      {"CAF\u00c9", "1 d/2.html"},             // code page 437 text, case folded
      {"<b>", "1 d/1.html#f3"},
      {"MANY2500.TXT", "1 d/" + part_of_middle + "#f2500"},  // an index entry before the last of its diskette
      {"MANY4999.TXT", "1 d/" + part_of_last + "#f4999"},
      {"DATA.*", "1 d/2.html#f1"},             // NAME.* takes a name without extension
      {"zzz", "0"},
  };
  std::string queries = "[";
  for (const auto& [q, expected] : cases) queries += (queries.size() > 1 ? "," : "") + js_literal(q);
  queries += "]";
  write_file(site + "/queries.html",
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script src=\"s/parts.js\"></script>"
             "<script src=\"korvel.js\"></script></head><body data-root=\"\"><pre id=\"out\"></pre><script>"
             "var qs = " + queries + ", lines = [];"
             "function next(i) { if (i == qs.length) { document.getElementById('out').textContent = "
             "'[' + lines.join('|') + ']'; return; }"
             " korvel_search(qs[i], function (r) { lines.push(r.total + r.hits.slice(0, 3).map(function (h) "
             "{ return ' ' + h.href; }).join('')); next(i + 1); }); }"
             "document.addEventListener('DOMContentLoaded', function () { next(0); });</script></body></html>");
  const std::string dom = chromium_dom(scratch, "file://" + site + "/queries.html");
  std::size_t from = dom.find("<pre id=\"out\">["), to = dom.find("]</pre>");
  ASSERT_NE(from, std::string::npos) << dom;
  std::vector<std::string> got;
  std::string all = dom.substr(from + 15, to - from - 15);
  for (std::size_t at = 0;;) {
    std::size_t bar = all.find('|', at);
    got.push_back(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  ASSERT_EQ(got.size(), cases.size()) << all;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].second) << cases[i].first;

  // A search in the address runs on load, on the collection page, which
  // lists every tray.
  const std::string home = chromium_dom(scratch, "file://" + site + "/index.html#q=README*");
  EXPECT_TRUE(contains(home, "1 match for \u201cREADME*\u201d")) << home;
  EXPECT_TRUE(contains(home, "<a class=\"name\" href=\"d/1.html#f0\">README.TXT</a>")) << home;
  for (const char* tray : {">Tray 1<", ">Tray 2<", ">Tray 10<"}) EXPECT_TRUE(contains(home, tray)) << tray;

  // A diskette page: its files, its label picture, and the hostile name
  // and comment shown as text (nothing of them ran or became markup).
  const std::string disk = chromium_dom(scratch, "file://" + site + "/d/1.html");
  for (const char* name : {">README.TXT<", ">GAME.EXE<", ">GAME1.EXE<"}) EXPECT_TRUE(contains(disk, name)) << name;
  EXPECT_TRUE(contains(disk, "<img src=\"../l/1.png\"")) << disk;
  EXPECT_TRUE(contains(disk, "&lt;b&gt;bold&lt;/b&gt;"));
  EXPECT_TRUE(contains(disk, "&lt;script&gt;document.title='pwned'&lt;/script&gt;"));
  EXPECT_TRUE(contains(disk, "<title>Disk 2: Games \u2013 Diskette catalogue</title>")) << disk;
  EXPECT_FALSE(contains(disk, "<b>bold"));

  // A screenshot of that page, of the window's size.
  const std::string shot = scratch.file("disk.png");
  ASSERT_TRUE(chromium_screenshot(scratch, "file://" + site + "/d/1.html", shot, 1000, 900));
  EXPECT_EQ(png_size(shot), "1000x900");
  EXPECT_GT(dark_pixels(shot, 0, 900), 5000) << "the page was drawn";
  EXPECT_GT(fs::file_size(shot), 20000u);
}

TEST(WebSite, EmptyCatalogueAndNoLabels) {
  web_catalogue c;
  ASSERT_EQ(catalogue_tool(c.dir.path, "create-catalogue @").status, 0);
  catalogue_tool_result r = c.export_site("--no-labels");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(read_file(c.site() + "/index.html"), "The catalogue holds no diskettes."));
  EXPECT_EQ(read_file(c.site() + "/s/parts.js"), "var korvel_part_count = 0;\n");

  // Without labels: no pictures, no picture on the page.
  ASSERT_TRUE(catalogue_add(c.dir.path, {disk_record("1", "1", "One", "S")}));
  ASSERT_EQ(c.export_site("--no-labels").status, 0);
  EXPECT_FALSE(fs::exists(c.site() + "/l/1.png"));
  EXPECT_FALSE(contains(read_file(c.site() + "/d/1.html"), "<img"));
  // A database that is not a catalogue is refused.
  ASSERT_EQ(catalogue_tool(c.dir.path, "create @ A B", "", "OTHER").status, 0);
  catalogue_tool_result other =
      catalogue_tool(c.dir.path, "export @ --format html " + shell_quote(c.dir.file("o")), "", "OTHER");
  EXPECT_EQ(other.status, 1);
  EXPECT_TRUE(contains(other.err, "needs a Korvel catalogue")) << other.err;
}

// Every byte value 1-255 in names and comments (brought in as CSV escapes)
// comes out as the glyph the PC shows, never as a raw control byte.
TEST(WebSite, EveryByteAsItsGlyph) {
  web_catalogue c;
  ASSERT_EQ(catalogue_tool(c.dir.path, "create-catalogue @").status, 0);
  std::string csv = "diskno,disktray,disktitle,header,rec_type,filename,comment2\r\n1,1,Bytes,H,D,,\r\n";
  for (int from = 1; from < 256; from += 50) {
    std::string value;
    for (int b = from; b < from + 50 && b < 256; ++b) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      value += hex;
    }
    csv += "1,1,,,R," + value.substr(0, 4 * 12) + "," + value + "\r\n";
  }
  catalogue_tool_result imported = catalogue_tool(c.dir.path, "import @ --format csv", csv);
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_EQ(c.export_site("").status, 0);
  const std::string page = read_file(c.site() + "/d/1.html");
  for (const char* glyph : {"\u263a", "\u25d9", "\u266a", "\u2302", "\u00c7", "\u00e9", "\u2592", "\u03b1", "\u25a0"})
    EXPECT_TRUE(contains(page, glyph)) << glyph;
  for (unsigned char ch : page) EXPECT_TRUE(ch >= 0x20 || ch == '\n') << static_cast<int>(ch);
  const std::string index = read_file(c.site() + "/s/0.js");
  for (unsigned char ch : index) EXPECT_TRUE(ch >= 0x20 || ch == '\n') << static_cast<int>(ch);
  EXPECT_FALSE(contains(index, "<"));
}

}  // namespace
