// korvel-db export and import: a catalogue made by the program itself
// from FAT images (mkfs.fat and mtools) goes out as CSV, JSON lines and
// SQLite and comes back into an empty catalogue with the same records; bad
// input is refused with its line number and nothing added; the lock, a
// full disk ends the command with a message, a closed pipe quietly.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/catalogue_tool.h"
#include "support/floppy.h"
#include "support/run_korvel.h"
#include "support/small_disk.h"

namespace {

// Catalogues the diskette in `drive` in detail through the whole program:
// each piece of keys is given once the program waits for a key again.
void catalogue_in_detail(const temp_dir& dir, const std::vector<std::string>& args, bool create,
                         const std::string& diskno, const std::string& filter) {
  std::vector<std::string> pieces = {
      std::string(create ? "<Enter><Space>y" : "<Enter>") + "<Del>" + diskno + "<Enter><Del>3<Enter><Del>Title " +
          diskno + "<Enter><Del>Games<Enter><Del>Arcade<Enter><Del>Label of " + diskno + "<F1>" + "<Del>" + filter +
          "<Enter><Enter>yny" + "dn",
      "<Space><Esc>q"};
  korvel_options o;
  o.dir = dir.path;
  o.args = args;
  o.keys = pieces[0];
  o.in_child = later_pieces(pieces);
  korvel_run r = run_korvel(o);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;
}

std::string dump_all(const std::string& dir) { return catalogue_tool(dir, "dump @").out; }

// A catalogue of two diskettes catalogued by the program, and records
// whose values hold every byte from 1 to 255 and the backslash cases.
struct catalogue_fixture {
  temp_dir dir;
  void make() {
    ASSERT_TRUE(floppy_tools_available());
    const std::vector<floppy_entry> one = {{.path = "README.TXT", .content = "hello"},
                                           {.path = "GAMES/"},
                                           {.path = "GAMES/CHESS.EXE", .size = 5000},
                                           {.path = "LONG NAME.TXT", .attributes = "+r +h", .content = "c"}};
    const std::vector<floppy_entry> two = {{.path = "NOTES.DOC", .content = "n"},
                                           {.path = "SETUP.EXE", .size = 300, .time = "1989-12-31 23:59:58"}};
    ASSERT_EQ(make_floppy(dir.file("one.img"), one, {.label = "FIRSTDISK"}), "");
    ASSERT_EQ(make_floppy(dir.file("two.img"), two), "");
    catalogue_in_detail(dir, {"--drive", "A:=" + dir.file("one.img")}, true, "1", "A:\\*.*");
    catalogue_in_detail(dir, {"--drive", "B:=" + dir.file("two.img")}, false, "2", "B:\\*.*");
    // Every byte a value can hold, and the backslashes an escape could
    // swallow, in comments of a further record.
    std::string all;
    for (int c = 1; c < 256; ++c)
      if (c != '\t' && c != '\n') all += static_cast<char>(c);
    catalogue_record odd(27);
    odd[0] = "9";
    odd[1] = "9";
    for (std::size_t i = 0; i * 60 < all.size(); ++i) odd[2 + i] = all.substr(i * 60, 60);
    odd[23] = "C:\\GAMES \\x41 \\\\ end\\";
    odd[24] = "\\\x01 \"quoted\", and \r a CR";
    odd[25] = "H";
    odd[26] = "S";
    std::string out;
    ASSERT_TRUE(catalogue_add(dir.path, {odd}, &out)) << out;
  }
};

TEST(Exchange, CsvAndJsonGiveBackTheSameRecords) {
  catalogue_fixture f;
  ASSERT_NO_FATAL_FAILURE(f.make());
  const std::string before = dump_all(f.dir.path);
  ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 9) << before;
  ASSERT_TRUE(contains(before, "README.TXT"));

  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const std::string file = f.dir.file(std::string("out.") + format);
    catalogue_tool_result e =
        catalogue_tool(f.dir.path, std::string("export @ --format ") + format + " > " + shell_quote(file));
    ASSERT_EQ(e.status, 0) << e.err;
    const std::string text = read_file(file);
    // UTF-8 out: the CP437 bytes as their characters, no raw control byte
    // but the line ends of the format itself.
    EXPECT_TRUE(contains(text, "é")) << "0x82";
    EXPECT_TRUE(contains(text, "▓")) << "0xB2";
    for (char c : text)
      EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r') || c == 0x7F)
          << "a raw control byte " << int(c);
    if (std::string(format) == "csv") {
      EXPECT_EQ(text.rfind("diskno,disktray,disktitle,", 0), 0u);
      EXPECT_TRUE(contains(text, "C:\\GAMES \\\\x41 \\\\\\ end\\,"));
      EXPECT_TRUE(contains(text, "\\\\\\x01 \"\"quoted\"\", and \\x0D a CR"));
      EXPECT_TRUE(contains(text, "\r\n"));
    } else {
      EXPECT_EQ(text.rfind("{\"diskno\":", 0), 0u);
      EXPECT_TRUE(contains(text, "\\\\\\u0001 \\\"quoted\\\", and \\r a CR"));
    }
    temp_dir other;
    ASSERT_EQ(catalogue_tool(other.path, "create-catalogue @").status, 0);
    catalogue_tool_result i =
        catalogue_tool(other.path, std::string("import @ --format ") + format + " < " + shell_quote(file));
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_EQ(dump_all(other.path), before);
    // Every index holds the records as in the original.
    for (const char* index : {"Idex1", "Idex4", "Idex8", "Idex5"})
      EXPECT_EQ(catalogue_records(other.path, index), catalogue_records(f.dir.path, index)) << index;
    EXPECT_EQ(catalogue_tool(other.path, "check @").status, 0);
    // And it exports to the same text again.
    const std::string again = other.file("again");
    ASSERT_EQ(catalogue_tool(other.path, std::string("export @ --format ") + format + " > " + shell_quote(again))
                  .status,
              0);
    EXPECT_EQ(read_file(again), text);
  }
}

TEST(Exchange, ExportFollowsTheIndexAsked) {
  catalogue_fixture f;
  ASSERT_NO_FATAL_FAILURE(f.make());
  catalogue_tool_result e = catalogue_tool(f.dir.path, "export @ --format json --index Idex4");
  ASSERT_EQ(e.status, 0) << e.err;
  std::vector<catalogue_record> by_name = catalogue_records(f.dir.path, "Idex4");
  std::size_t at = 0, n = 0;
  for (const catalogue_record& rec : by_name) {
    // Only the file name of each object, found in order.
    const std::string name = "\"filename\":\"" + rec[13] + "\"";
    if (rec[13].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,") != std::string::npos) continue;
    at = e.out.find(name, at);
    ASSERT_NE(at, std::string::npos) << rec[13];
    ++n;
  }
  EXPECT_GT(n, 5u);
  EXPECT_EQ(catalogue_tool(f.dir.path, "export @ --format csv --index Nonesuch").status, 1);
}

TEST(Exchange, SqliteHoldsTheRecordsAndTheIndexes) {
  catalogue_fixture f;
  ASSERT_NO_FATAL_FAILURE(f.make());
  const std::string out = f.dir.file("cat.sqlite");
  catalogue_tool_result e = catalogue_tool(f.dir.path, "export @ --format sqlite " + shell_quote(out));
  ASSERT_EQ(e.status, 0) << e.err;
  auto sql = [&](const std::string& q) {
    return command_output("sqlite3 -separator '|' " + shell_quote(out) + " " + shell_quote(q));
  };
  std::vector<catalogue_record> records = catalogue_records(f.dir.path, "Physical Index");
  EXPECT_EQ(sql("SELECT count(*) FROM records"), std::to_string(records.size()) + "\n");
  EXPECT_EQ(sql("SELECT filename FROM records WHERE rowid = 2"), records[1][13] + "\n");
  EXPECT_EQ(sql("SELECT count(*) FROM records WHERE filename = 'readme.txt'"), "1\n");  // NOCASE
  EXPECT_EQ(sql("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), "11\n");
  EXPECT_EQ(sql("SELECT group_concat(name, ',') FROM pragma_index_info('Idex4')"), "filename,rec_type\n");
  EXPECT_EQ(sql("SELECT hex(substr(disktitle, 1, 3)) FROM records WHERE diskno = '9'"), "010203\n");
  // An existing file is never overwritten.
  write_file(out, "mine");
  e = catalogue_tool(f.dir.path, "export @ --format sqlite " + shell_quote(out));
  EXPECT_EQ(e.status, 1);
  EXPECT_TRUE(contains(e.err, "exists")) << e.err;
  EXPECT_EQ(read_file(out), "mine");
}

struct bad_input {
  const char* what;
  const char* format;
  std::string input;
  const char* message;  // what the error must say, "line N" included
};

TEST(Exchange, BadInputIsRefusedWithItsLineAndNothingAdded) {
  temp_dir dir;
  ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
  ASSERT_TRUE(catalogue_add(dir.path, {{"1", "1", "Kept", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                        "", "", "", "", "", "", "", "H", "S"}}));
  const std::string before = dump_all(dir.path);
  const std::string header = "diskno,disktray,disktitle\r\n";
  const std::string disk_json = "{\"diskno\":2,\"disktray\":\"1\",\"header\":\"H\",\"rec_type\":\"S\"}";
  const std::vector<bad_input> cases = {
      {"unbalanced quote", "csv", header + "2,1,ok\r\n3,1,\"never closed\r\n4,1,x\r\n", "line 3: a quoted field"},
      {"wrong column count", "csv", header + "2,1,ok\r\n3,1\r\n", "line 3: 2 values, but the header names 3"},
      {"unknown field", "csv", "diskno,colour\r\n1,red\r\n", "line 1: \"colour\" is not a field"},
      {"field twice", "csv", "diskno,DISKNO\r\n", "line 1: the header names the field diskno twice"},
      {"empty input", "csv", "", "the input is empty"},
      {"invalid UTF-8", "csv", header + "2,1,ok\r\n3,1,caf\xC3\r\n", "line 3, field disktitle: the byte 0xC3 is not"},
      {"no CP437 form", "csv", header + "2,1,€uro\r\n", "line 2, field disktitle: the character U+20AC '€'"},
      {"NUL escape", "csv", header + "2,1,a\\x00b\r\n", "line 2, field disktitle: the escape \\x00"},
      {"too long a value", "csv", header + "2,1," + std::string(70, 't') + "\r\n", "line 2, field disktitle: 70"},
      {"text after a quote", "csv", header + "2,1,\"a\"b\r\n", "line 2: text after the closing quote"},
      {"quote inside", "csv", header + "2,1,a\"b\r\n", "line 2: a quote inside a field"},
      {"quoted line end", "csv", header + "2,1,\"two\r\nlines\"\r\n3,1\r\n", "line 4: 2 values"},
      {"not an object", "json", disk_json + "\n[1]\n", "line 2: a line that is not a JSON object"},
      {"not a string", "json", disk_json + "\n\n{\"diskno\":true}\n", "line 3: field \"diskno\": a value"},
      {"number for text", "json", disk_json + "\n{\"disktitle\":1984,\"header\":\"H\",\"rec_type\":\"S\"}\n",
       "line 2, field disktitle: the number 1984 where text is expected"},
      {"number for a kind", "json", "{\"diskno\":\"2\",\"header\":\"\",\"rec_type\":0}\n",
       "line 1, field rec_type: the number 0 where text is expected"},
      {"fraction for a count", "json", "{\"diskno\":2.5,\"header\":\"H\",\"rec_type\":\"S\"}\n",
       "line 1, field diskno: the number 2.5 is not a whole number of digits"},
      {"negative count", "json", "{\"used\":-1,\"header\":\"H\",\"rec_type\":\"S\"}\n",
       "line 1, field used: the number -1 is not"},
      {"no kind", "json", disk_json + "\n{\"diskno\":\"3\"}\n",
       "line 2: header \"\" and rec_type \"\" make neither a disk record"},
      {"no rec_type", "json", "{\"diskno\":\"3\",\"header\":\"H\"}\n", "line 1: header \"H\" and rec_type \"\""},
      {"file record marked H", "json", "{\"filename\":\"A.TXT\",\"header\":\"H\",\"rec_type\":\"R\"}\n",
       "line 1: header \"H\" and rec_type \"R\" make neither"},
      {"unknown member", "json", "{\"diskno\":\"2\",\"colour\":\"red\"}\n", "line 1: \"colour\" is not a field"},
      {"lone surrogate", "json", "{\"diskno\":\"\\ud800\"}\n", "line 1: field \"diskno\": a lone surrogate"},
      {"JSON without CP437 form", "json", "{\"disktitle\":\"\\u20ac\"}\n", "line 1: field \"disktitle\": the character U+20AC"},
      {"raw control character", "json", "{\"disktitle\":\"a\tb\"}\n", "line 1: field \"disktitle\": a control"},
      {"long line", "json", disk_json + "\n" + std::string(2 << 20, ' '), "line 2: the line is longer than"},
      {"long record", "csv", header + std::string(2 << 20, ','), "line 2: the record is longer than"},
  };
  for (const bad_input& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.file("input");
    write_file(file, c.input);
    catalogue_tool_result r =
        catalogue_tool(dir.path, std::string("import @ --format ") + c.format + " < " + shell_quote(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(contains(r.err, "nothing was added")) << r.err;
    EXPECT_EQ(dump_all(dir.path), before);
  }
  // A line without end (an endless stream) costs no more than the limit.
  catalogue_tool_result r = catalogue_tool(dir.path, "import @ --format csv < /dev/zero");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "line 1: ")) << r.err;
  r = catalogue_tool(dir.path, "import @ --format json < /dev/zero");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "line 1: the line is longer than")) << r.err;
  EXPECT_EQ(dump_all(dir.path), before);
  EXPECT_EQ(catalogue_tool(dir.path, "check @").status, 0);
}

TEST(Exchange, ImportTakesOtherToolsCsvAndJson) {
  temp_dir dir;
  ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
  // A spreadsheet's CSV: byte order mark, LF line ends, fields in another
  // order, a quoted field with a line end, blank lines; a script's JSON
  // with numbers for the disk number, null, escapes and the smiley that
  // stands for byte 1.
  write_file(dir.file("in.csv"), "\xEF\xBB\xBFrec_type,disktitle,DiskNo\n\nS,\"two\nlines\",7\n");
  ASSERT_EQ(catalogue_tool(dir.path, "import @ --format csv < " + shell_quote(dir.file("in.csv"))).status, 0);
  write_file(dir.file("in.json"), "{\"diskno\": 8, \"disktitle\": \"\\u263a \\u00e9\\/\", \"comment1\": null, "
                                  "\"header\": \"H\", \"rec_type\": \"D\"}\n"
                                  "{\"diskno\": 8, \"filename\": \"A.TXT\", \"size\": \"00000012\", \"header\": null, "
                                  "\"rec_type\": \"R\"}\n");
  catalogue_tool_result r = catalogue_tool(dir.path, "import @ --format json < " + shell_quote(dir.file("in.json")));
  ASSERT_EQ(r.status, 0) << r.err;
  // Read back as JSON lines, whose escapes keep the line end in one line.
  catalogue_tool_result e = catalogue_tool(dir.path, "export @ --format json");
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_TRUE(contains(e.out, "{\"diskno\":\"7\",\"disktray\":\"\",\"disktitle\":\"two\\nlines\",")) << e.out;
  EXPECT_TRUE(contains(e.out, "\"rec_type\":\"S\"}\n{\"diskno\":\"8\",\"disktray\":\"\",\"disktitle\":\"\\u0001 é/\","))
      << e.out;
  EXPECT_TRUE(contains(e.out, "\"filename\":\"A.TXT\",\"type\":\"\",\"date\":\"\",\"time\":\"\",\"size\":\"00000012\""))
      << e.out;
  EXPECT_EQ(std::count(e.out.begin(), e.out.end(), '\n'), 3);
}

TEST(Exchange, LockFullDiskAndClosedPipe) {
  temp_dir dir;
  ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
  std::vector<catalogue_record> many;
  for (int i = 0; i < 1500; ++i) {  // about 150 KB of CSV, more than a pipe holds
    catalogue_record rec(27);
    rec[0] = std::to_string(i % 1000);
    rec[1] = std::to_string(i / 1000);
    rec[13] = "FILE" + std::to_string(i) + ".TXT";
    rec[24] = std::string(40, 'c');
    rec[26] = "R";
    many.push_back(rec);
  }
  ASSERT_TRUE(catalogue_add(dir.path, many));
  const std::string before = dump_all(dir.path);
  ASSERT_EQ(catalogue_tool(dir.path, "export @ --format csv > " + shell_quote(dir.file("all.csv"))).status, 0);

  // Another program holds the catalogue (the engine's lock is a flock of
  // the data file, so flock(1) holding it stands for one): exit 3, nothing
  // done.
  auto locked = [&](const std::string& args) {
    return command_output("cd " + shell_quote(dir.path) + " && flock -x -n KORVEL.DB " +
                          shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db") + " " + args +
                          " >/dev/null 2>err; echo $?; cat err");
  };
  for (const char* args : {"export KORVEL --format csv", "export KORVEL --format sqlite x.sqlite",
                           "import KORVEL --format csv < all.csv"}) {
    std::string out = locked(args);
    EXPECT_EQ(out.rfind("3\n", 0), 0u) << args << ": " << out;
    EXPECT_TRUE(contains(out, "engine error 23")) << out;
  }
  EXPECT_FALSE(std::ifstream(dir.file("x.sqlite")).good());
  EXPECT_EQ(dump_all(dir.path), before);

  // A full disk and a reader that goes away.
  catalogue_tool_result r = catalogue_tool(dir.path, "export @ --format json > /dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "cannot write the output: No space left on device")) << r.err;
  std::string status = command_output("bash -c " + shell_quote(shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db") +
                                                               " export " + shell_quote(dir.file("KORVEL")) +
                                                               " --format csv 2>" + shell_quote(dir.file("pipe.err")) +
                                                               " | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}"));
  // The reader had what it wanted: a quiet end, and the catalogue closed.
  EXPECT_EQ(status, "0\n");
  EXPECT_EQ(read_file(dir.file("pipe.err")), "");
  EXPECT_EQ(dump_all(dir.path), before);
  EXPECT_EQ(catalogue_tool(dir.path, "check @").status, 0);
}

// An import that fails part way (here the files may not grow past 64 KiB,
// which the room check cannot see) takes out what it had added.
TEST(Exchange, ImportThatFailsPartWayTakesItsRecordsOut) {
  temp_dir dir;
  ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
  ASSERT_TRUE(catalogue_add(dir.path, {{"1", "1", "Kept", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                        "", "", "", "", "", "", "", "H", "S"}}));
  const std::string before = dump_all(dir.path);
  std::string csv = "diskno,filename,comment2,rec_type\r\n";
  for (int i = 0; i < 3000; ++i)
    csv += std::to_string(i % 999) + ",FILE" + std::to_string(i) + ".TXT," + std::string(40, 'x') + ",R\r\n";
  write_file(dir.file("in.csv"), csv);
  const std::string run = "trap '' XFSZ; ulimit -f 64; " + shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db") +
                          " import " + shell_quote(dir.file("KORVEL")) + " --format csv < " +
                          shell_quote(dir.file("in.csv")) + " 2>" + shell_quote(dir.file("err")) + "; echo $?";
  EXPECT_EQ(command_output("bash -c " + shell_quote(run)), "1\n");
  const std::string err = read_file(dir.file("err"));
  EXPECT_TRUE(contains(err, "records added before it were taken out again")) << err;
  EXPECT_EQ(dump_all(dir.path), before);
  EXPECT_EQ(catalogue_tool(dir.path, "check @").status, 0);
}

// On a small file system the import that does not fit is refused before
// anything is added.  Needs a tmpfs mount (root); skipped otherwise.
TEST(Exchange, ImportThatDoesNotFitIsRefusedWhole) {
  temp_dir dir;
  small_disk disk(256 * 1024);
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string& small = disk.dir.path;
  ASSERT_EQ(catalogue_tool(small, "create-catalogue @").status, 0);
  std::string csv = "diskno,filename,comment2,rec_type\r\n";
  for (int i = 0; i < 4000; ++i)
    csv += std::to_string(i % 999) + ",FILE" + std::to_string(i) + ".TXT," + std::string(50, 'x') + ",R\r\n";
  write_file(dir.file("big.csv"), csv);
  catalogue_tool_result r = catalogue_tool(small, "import @ --format csv < " + shell_quote(dir.file("big.csv")));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "not enough room")) << r.err;
  EXPECT_TRUE(catalogue_records(small, "Physical Index").empty());
  EXPECT_EQ(catalogue_tool(small, "check @").status, 0);
}

}  // namespace
