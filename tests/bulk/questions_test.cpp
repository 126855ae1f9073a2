// The questions a whole catalogue answers from the shell: korvel-db find,
// duplicates and trays, over a catalogue that korvel catalogue made from
// images made in the test (and a few disk records added by hand for what
// cataloguing never makes: a disk number used twice, one that is no
// number).  Each command's output is compared whole for a table of cases.
#include <gtest/gtest.h>

#include <tuple>

#include "bulk/collection.h"
#include "support/catalogue_tool.h"
#include "support/floppy.h"
#include "support/lock_holder.h"

namespace {

// Tray 1: disks 1, 2 and 5; tray 2: disk 1.
//   1/1 GAMES1   GAME.EXE 1000, README.TXT 50, GAMES/ (a directory), label GAMES1
//   2/1 GAMES2   GAME.EXE 1000, README.TXT 60, PKZIP.EXE 5000
//   5/1 UTILS    GAME.EXE 999, PKZIP.EXE 5000
//   1/2 ARCHIVE  PKZIP.EXE 5000, GAMEX.COM 7, README 3 (no extension)
struct question_catalogue {
  temp_dir dir;
  question_catalogue() {
    auto disk = [&](const std::string& name, const std::vector<floppy_entry>& entries) {
      EXPECT_EQ(make_floppy(dir.file(name), entries, {.label = name.substr(0, name.find('.'))}), "");
    };
    disk("GAMES1.IMG", {{.path = "GAME.EXE", .size = 1000}, {.path = "README.TXT", .size = 50}, {.path = "GAMES/"}});
    disk("GAMES2.IMG",
         {{.path = "GAME.EXE", .size = 1000}, {.path = "README.TXT", .size = 60}, {.path = "PKZIP.EXE", .size = 5000}});
    disk("UTILS.IMG", {{.path = "GAME.EXE", .size = 999}, {.path = "PKZIP.EXE", .size = 5000}});
    disk("ARCHIVE.IMG",
         {{.path = "PKZIP.EXE", .size = 5000}, {.path = "GAMEX.COM", .size = 7}, {.path = "README", .size = 3}});
    for (const auto& [tray, first, images] : std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>{
             {"1", "1", {"GAMES1.IMG", "GAMES2.IMG"}}, {"1", "5", {"UTILS.IMG"}}, {"2", "1", {"ARCHIVE.IMG"}}}) {
      std::vector<std::string> args = {"--tray", tray, "--first", first, "--title-from-name"};
      args.insert(args.end(), images.begin(), images.end());
      bulk_result r = run_bulk(dir, args);
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
  catalogue_tool_result db(const std::string& arguments) const { return catalogue_tool(dir.path, arguments); }
};

struct command_case {
  const char* arguments;  // after "korvel-db", "@" the catalogue
  int status;
  const char* out;
  const char* err = "";  // a part of standard error
};

void expect_cases(const question_catalogue& c, const std::vector<command_case>& cases) {
  for (const command_case& k : cases) {
    SCOPED_TRACE(k.arguments);
    catalogue_tool_result r = c.db(k.arguments);
    EXPECT_EQ(r.status, k.status) << r.err;
    EXPECT_EQ(r.out, k.out);
    EXPECT_TRUE(contains(r.err, k.err)) << r.err;
  }
}

TEST(Questions, find_through_the_file_name_index) {
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  question_catalogue c;
  expect_cases(c, {
      // A fixed part and any extension; a directory is a hit, the volume
      // label GAMES1 is not.
      {"find @ game* --format csv", 0,
       "disk,tray,title,filename,size,date,comment\r\n"
       "1,1,GAMES1,GAME.EXE,1000,03/07/91,\r\n"
       "2,1,GAMES2,GAME.EXE,1000,03/07/91,\r\n"
       "5,1,UTILS,GAME.EXE,999,03/07/91,\r\n"
       "1,1,GAMES1,GAMES,<DIR>,03/07/91,\r\n"
       "1,2,ARCHIVE,GAMEX.COM,7,03/07/91,\r\n"},
      // A full name; ? stands for one character or none.
      {"find @ PKZIP.EXE --format csv", 0,
       "disk,tray,title,filename,size,date,comment\r\n"
       "2,1,GAMES2,PKZIP.EXE,5000,03/07/91,\r\n"
       "5,1,UTILS,PKZIP.EXE,5000,03/07/91,\r\n"
       "1,2,ARCHIVE,PKZIP.EXE,5000,03/07/91,\r\n"},
      {"find @ 'GAME?.COM' --format csv", 0,
       "disk,tray,title,filename,size,date,comment\r\n1,2,ARCHIVE,GAMEX.COM,7,03/07/91,\r\n"},
      // No '.': any extension, and none.
      {"find @ readme --format csv", 0,
       "disk,tray,title,filename,size,date,comment\r\n"
       "1,2,ARCHIVE,README,3,03/07/91,\r\n"
       "1,1,GAMES1,README.TXT,50,03/07/91,\r\n"
       "2,1,GAMES2,README.TXT,60,03/07/91,\r\n"},
      {"find @ 'README.'", 0,
       "  1   2  ARCHIVE                         README                 3  03/07/91\n"},
      {"find @ 'README.?' --format csv", 0,
       "disk,tray,title,filename,size,date,comment\r\n1,2,ARCHIVE,README,3,03/07/91,\r\n"},
      // No fixed part: the whole index; a name two patterns match comes once.
      {"find @ '*.COM' 'GAMEX.*' --format json", 0,
       "{\"disk\":\"1\",\"tray\":\"2\",\"title\":\"ARCHIVE\",\"filename\":\"GAMEX.COM\",\"size\":\"7\","
       "\"date\":\"03/07/91\",\"comment\":\"\"}\n"},
      {"find @ NOTHERE.*", 1, "", "no file record matches"},
      // Not DOS patterns: refused before the catalogue is opened.
      {"find @ A.B.C", 2, "", "holds more than one '.'"},
      {"find @ TOOLONGNAME", 2, "", "longer than 8 characters"},
      {"find @ A.TOOL", 2, "", "longer than 3 characters"},
      {"find @ 'A*B'", 2, "", "'*' ends its part"},
      {"find @ 'A|B'", 2, "", "cannot hold '|'"},
      {"find @ .EXE", 2, "", "no name before the '.'"},
      {"find @ ''", 2, "", "it is empty"},
      {"find @", 2, "", "at least one PATTERN"},
      {"find @ GAME* --format xml", 2, "", "unknown format xml"},
  });
  EXPECT_EQ(c.db("check @").status, 0);
}

TEST(Questions, duplicates_by_name_and_size_and_by_name) {
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  question_catalogue c;
  const char* by_name_size =
      "PKZIP.EXE  5000 bytes  3 copies on 3 diskettes, 10000 bytes wasted\n"
      "    2   1  GAMES2                          PKZIP.EXE           5000  03/07/91\n"
      "    5   1  UTILS                           PKZIP.EXE           5000  03/07/91\n"
      "    1   2  ARCHIVE                         PKZIP.EXE           5000  03/07/91\n"
      "\n"
      "GAME.EXE  1000 bytes  2 copies on 2 diskettes, 1000 bytes wasted\n"
      "    1   1  GAMES1                          GAME.EXE            1000  03/07/91\n"
      "    2   1  GAMES2                          GAME.EXE            1000  03/07/91\n"
      "\n";
  expect_cases(c, {
      {"duplicates @", 0, by_name_size},
      {"duplicates @ --by name-size", 0, by_name_size},
      // By name the 999-byte GAME.EXE joins its group, and README.TXT of
      // two sizes is a group; README without an extension is another name.
      {"duplicates @ --by name --format csv", 0,
       "group,name,size,wasted,disk,tray,title,filename,filesize,date\r\n"
       "1,PKZIP.EXE,5000,10000,2,1,GAMES2,PKZIP.EXE,5000,03/07/91\r\n"
       "1,PKZIP.EXE,5000,10000,5,1,UTILS,PKZIP.EXE,5000,03/07/91\r\n"
       "1,PKZIP.EXE,5000,10000,1,2,ARCHIVE,PKZIP.EXE,5000,03/07/91\r\n"
       "2,GAME.EXE,,1999,1,1,GAMES1,GAME.EXE,1000,03/07/91\r\n"
       "2,GAME.EXE,,1999,2,1,GAMES2,GAME.EXE,1000,03/07/91\r\n"
       "2,GAME.EXE,,1999,5,1,UTILS,GAME.EXE,999,03/07/91\r\n"
       "3,README.TXT,,50,1,1,GAMES1,README.TXT,50,03/07/91\r\n"
       "3,README.TXT,,50,2,1,GAMES2,README.TXT,60,03/07/91\r\n"},
      {"duplicates @ --by name --format json", 0,
       "{\"name\":\"PKZIP.EXE\",\"size\":5000,\"largest\":5000,\"wasted\":10000,\"copies\":3,\"diskettes\":3,\"files\":["
       "{\"disk\":\"2\",\"tray\":\"1\",\"title\":\"GAMES2\",\"filename\":\"PKZIP.EXE\",\"size\":\"5000\",\"date\":\"03/07/91\"},"
       "{\"disk\":\"5\",\"tray\":\"1\",\"title\":\"UTILS\",\"filename\":\"PKZIP.EXE\",\"size\":\"5000\",\"date\":\"03/07/91\"},"
       "{\"disk\":\"1\",\"tray\":\"2\",\"title\":\"ARCHIVE\",\"filename\":\"PKZIP.EXE\",\"size\":\"5000\",\"date\":\"03/07/91\"}]}\n"
       "{\"name\":\"GAME.EXE\",\"size\":null,\"largest\":1000,\"wasted\":1999,\"copies\":3,\"diskettes\":3,\"files\":["
       "{\"disk\":\"1\",\"tray\":\"1\",\"title\":\"GAMES1\",\"filename\":\"GAME.EXE\",\"size\":\"1000\",\"date\":\"03/07/91\"},"
       "{\"disk\":\"2\",\"tray\":\"1\",\"title\":\"GAMES2\",\"filename\":\"GAME.EXE\",\"size\":\"1000\",\"date\":\"03/07/91\"},"
       "{\"disk\":\"5\",\"tray\":\"1\",\"title\":\"UTILS\",\"filename\":\"GAME.EXE\",\"size\":\"999\",\"date\":\"03/07/91\"}]}\n"
       "{\"name\":\"README.TXT\",\"size\":null,\"largest\":60,\"wasted\":50,\"copies\":2,\"diskettes\":2,\"files\":["
       "{\"disk\":\"1\",\"tray\":\"1\",\"title\":\"GAMES1\",\"filename\":\"README.TXT\",\"size\":\"50\",\"date\":\"03/07/91\"},"
       "{\"disk\":\"2\",\"tray\":\"1\",\"title\":\"GAMES2\",\"filename\":\"README.TXT\",\"size\":\"60\",\"date\":\"03/07/91\"}]}\n"},
      // By the bytes the image catalogue keeps for each file: the files of
      // one size here are all 'x's, so GAME.EXE of 999 bytes stands apart.
      {"duplicates @ --by content", 0,
       "PKZIP.EXE  5000 bytes  3 copies on 3 diskettes, 10000 bytes wasted\n"
       "    2   1  GAMES2                          PKZIP.EXE           5000  03/07/91\n"
       "    5   1  UTILS                           PKZIP.EXE           5000  03/07/91\n"
       "    1   2  ARCHIVE                         PKZIP.EXE           5000  03/07/91\n\n"
       "GAME.EXE  1000 bytes  2 copies on 2 diskettes, 1000 bytes wasted\n"
       "    1   1  GAMES1                          GAME.EXE            1000  03/07/91\n"
       "    2   1  GAMES2                          GAME.EXE            1000  03/07/91\n\n"},
      {"duplicates @ --by date", 2, "", "unknown --by date"},
      {"duplicates @ GAME*", 2, "", "unexpected argument"},
  });
}

TEST(Questions, duplicates_on_one_diskette_are_not_a_group) {
  // Two copies in two directories of one diskette waste nothing across
  // the collection; a third on another diskette makes them a group of 3.
  temp_dir dir;
  ASSERT_TRUE(catalogue_tool(dir.path, "create-catalogue @").status == 0);
  auto file = [](const char* disk, const char* name) {
    catalogue_record r(27);
    r[f_diskno] = disk;
    r[f_disktray] = "1";
    r[f_filename] = name;
    r[f_type] = "File";
    r[f_size] = "00000100";
    r[f_rec_type] = "R";
    return r;
  };
  ASSERT_TRUE(catalogue_add(dir.path, {file("1", "A.TXT"), file("1", "A.TXT")}));
  EXPECT_EQ(catalogue_tool(dir.path, "duplicates @").out, "");
  ASSERT_TRUE(catalogue_add(dir.path, {file("2", "a.txt")}));
  EXPECT_EQ(catalogue_tool(dir.path, "duplicates @ --format csv").out,
            "group,name,size,wasted,disk,tray,title,filename,filesize,date\r\n"
            "1,A.TXT,100,200,1,1,,A.TXT,100,\r\n"
            "1,A.TXT,100,200,1,1,,A.TXT,100,\r\n"
            "1,A.TXT,100,200,2,1,,a.txt,100,\r\n");
}

TEST(Questions, find_with_many_diskettes_reads_their_titles_at_once) {
  // 1,100 diskettes with a README.TXT each: enough for find to read every
  // disk record at once; diskette 1100 has no disk record (no title).
  temp_dir dir;
  ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
  std::string rows;
  for (int d = 1; d <= 1100; ++d) {
    catalogue_record file(27), disk(27);
    file[f_diskno] = disk[f_diskno] = std::to_string(d % 1000);
    file[f_disktray] = disk[f_disktray] = std::to_string(d / 1000 + 1);
    file[f_filename] = "README.TXT";
    file[f_type] = "File";
    file[f_size] = "00000010";
    file[f_rec_type] = "R";
    disk[f_disktitle] = "Title " + std::to_string(d);
    disk[f_header] = "H";
    disk[f_rec_type] = "D";
    rows += catalogue_line(file) + "\n";
    if (d != 1100) rows += catalogue_line(disk) + "\n";
  }
  ASSERT_EQ(catalogue_tool(dir.path, "add @", rows).status, 0);
  catalogue_tool_result r = catalogue_tool(dir.path, "find @ README.TXT --format csv");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = r.out.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 1101u);
  EXPECT_EQ(lines[1], "1,1,Title 1,README.TXT,10,,");
  EXPECT_EQ(lines[1000], "0,2,Title 1000,README.TXT,10,,");
  EXPECT_EQ(lines[1100], "100,2,,README.TXT,10,,");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string disk = lines[i].substr(0, lines[i].find(','));
    const int d = std::stoi(disk) + (lines[i][disk.size() + 1] == '2' ? 1000 : 0);
    if (d != 1100) EXPECT_TRUE(contains(lines[i], ",Title " + std::to_string(d) + ",")) << lines[i];
  }
}

TEST(Questions, tray_audit) {
  if (!floppy_tools_available()) GTEST_SKIP() << "needs mkfs.fat and mtools";
  question_catalogue c;
  // What cataloguing never makes: a second disk 2 in tray 1, disk 9 (so
  // 3, 4 and 6 to 8 are missing) and a disk "X1" in tray 2.
  auto disk = [](const char* diskno, const char* tray) {
    catalogue_record r(27);
    r[f_diskno] = diskno;
    r[f_disktray] = tray;
    r[f_header] = "H";
    r[f_rec_type] = "S";
    return r;
  };
  ASSERT_TRUE(catalogue_add(c.dir.path, {disk("2", "1"), disk("009", "1"), disk("X1", "2")}));
  expect_cases(c, {
      {"trays @", 0,
       "tray 1: 5 diskettes, disks 1 to 9; missing: 3-4 6-8; used twice: 2\n"
       "tray 2: 2 diskettes, disks 1; missing: none; used twice: none; not numbers: X1\n"},
      {"trays @ --format csv", 0,
       "tray,diskettes,lowest,highest,missing,twice,not_numbers\r\n"
       "1,5,1,9,3-4 6-8,2,\r\n"
       "2,2,1,1,,,X1\r\n"},
      {"trays @ --format json", 0,
       "{\"tray\":\"1\",\"diskettes\":5,\"lowest\":1,\"highest\":9,\"missing\":[[3,4],[6,8]],\"twice\":[2],"
       "\"not_numbers\":[]}\n"
       "{\"tray\":\"2\",\"diskettes\":2,\"lowest\":1,\"highest\":1,\"missing\":[],\"twice\":[],\"not_numbers\":[\"X1\"]}\n"},
      {"trays @ 1", 2, "", "unexpected argument"},
  });
}

TEST(Questions, locked_catalogue_is_refused_with_exit_3) {
  temp_dir dir;
  ASSERT_EQ(catalogue_tool(dir.path, "create-catalogue @").status, 0);
  lock_holder other(dir.file("KORVEL.DB"));
  ASSERT_TRUE(other.held);
  for (const char* command : {"find @ A*", "duplicates @", "trays @"}) {
    catalogue_tool_result r = catalogue_tool(dir.path, command);
    EXPECT_EQ(r.status, 3) << command << ": " << r.err;
  }
}

}  // namespace
