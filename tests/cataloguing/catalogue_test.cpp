// Cataloguing diskettes end to end: the whole program runs headless against
// floppy images made with mkfs.fat and mtools, and the catalogue it writes
// is read back with korvel-db.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "cataloguing/fixture.h"
#include "cataloguing/pieces.h"

namespace {

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A labelled diskette: the label, three files (one hidden and system, one
// read-only) and a sub-directory with a file of its own.
std::vector<image_entry> work_disk() {
  return {{"README.TXT", 1234, "1991-03-07 13:05:00", "+r"},
          {"GAME.EXE", 100, "2000-03-07 00:30:00", "+h +s"},
          {"NOTES.DOC", 0, "1995-12-31 12:30:00", "-a"},
          {"UTIL/", 0, "1992-03-07 20:26:40", ""},
          {"UTIL/TOOL.COM", 50, "1993-01-01 08:00:00", ""}};
}

const std::string disk_one =
    form_keys("5", "1", "Utilities disk", "Tools", "Disk tools", "Kept in the blue box");

TEST(Cataloguing, SummaryOfLabelledDisketteAddsOneDiskRecord) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  korvel_run r = run_with_image(
      dir, image,
      std::string(enter_creating) + disk_one + "<Enter><Enter><snap=info>y" + "n" + "y" +
          "s<snap=done><Space><snap=next>" + leave_and_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::string info = r.snap("info").text;
  EXPECT_TRUE(contains(info, "Volume Label:WORKDISK          Created on 03/14/15")) << info;
  EXPECT_TRUE(contains(info, "Bytes used:     1334")) << info;
  EXPECT_TRUE(contains(info, "Files: 3")) << info;
  EXPECT_TRUE(contains(info, "Sub-directories: 1")) << info;
  EXPECT_TRUE(contains(info, "Category: Tools")) << info;
  EXPECT_TRUE(contains(info, "Kept in the blue box")) << info;
  EXPECT_TRUE(contains(r.snap("done").row(23),
                       "Cataloging of this Diskete has been COMPLETED ...  Press any key"));

  // The form comes back for disk 6 with the other values kept, and the mode
  // line counts the new record.
  const korvel_screen& next = r.snap("next");
  // Disk number being edited (underscore template), the others redrawn
  // over their dots.
  EXPECT_EQ(next.cells(36, 6, 3), "6__");
  EXPECT_EQ(next.cells(36, 7, 3), "1..");
  EXPECT_EQ(next.cells(36, 8, 14), "Utilities disk");
  EXPECT_TRUE(contains(next.row(0), "Current mode=  ADD│")) << next.row(0);
  EXPECT_TRUE(contains(next.row(0), "C:\\korvel                = OPENED│0000001 records in database"))
      << next.row(0);

  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 1u);
  record rec = records[0];
  EXPECT_TRUE(std::regex_match(rec[f_avail], std::regex("14[0-9]{5}"))) << rec[f_avail];
  EXPECT_TRUE(std::regex_match(rec[f_labeldate], std::regex("[01][0-9]/[0-3][0-9]/[0-9][0-9]")))
      << rec[f_labeldate];
  rec[f_avail] = rec[f_labeldate] = "";
  record expected = {"5", "1", "Utilities disk", "Tools", "Disk tools", "03", "14", "15",
                     "WORKDISK", "3", "1", "1334", "", "", "", "", "", "", "", "", "", "", "",
                     "Kept in the blue box", "", "H", "S"};
  EXPECT_EQ(rec, expected);
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

// Letters with accents and the other code page 437 characters typed into
// the form's text fields are stored as their code page 437 bytes and shown
// as typed; the number fields still take only digits and '-'.
TEST(Cataloguing, TypedAccentedLettersAreStoredInCodePage437) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  korvel_run r = run_with_image(
      dir, image,
      std::string(enter_creating) + "<Del>5é<Enter><Del>1<Enter><Del>Café à la carte<Enter><Del>Crème<Enter>" +
          "<Del>Straße<Enter><Del>£5 or ½ price<snap=form><F1>" + read_keys() + "s<Space>" + leave_and_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("form").text, "Café à la carte")) << r.snap("form").text;
  EXPECT_TRUE(contains(r.snap("form").text, "Straße"));
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][f_diskno], "5");
  EXPECT_EQ(records[0][f_disktitle], "Caf\x82 \x85 la carte");
  EXPECT_EQ(records[0][f_disk_cat], "Cr\x8Ame");
  EXPECT_EQ(records[0][f_disk_sub], "Stra\xE1" "e");
  EXPECT_EQ(records[0][f_comment1], "\x9C" "5 or \xAB price");
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

TEST(Cataloguing, DetailWritesDiskRecordThenOneRecordPerEntry) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  // Without comments the pass throws away keys typed ahead (the ';'), so
  // the keys after it come once it waits at the COMPLETE message.
  korvel_run r = run_pieces(dir, image,
                            {std::string(enter_creating) + disk_one + read_keys() + "d" + "n;",
                             "<snap=complete><Space>" + std::string(leave_and_quit)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const korvel_screen& complete = r.snap("complete");
  EXPECT_TRUE(contains(complete.text, "══╡ 125% Completed ╞═")) << complete.text;
  EXPECT_TRUE(contains(complete.row(23), "Cataloging of this diskette COMPLETE ... Press any key"));

  // In Idex1 a disk's file records come first (empty header), in directory
  // order, then its disk record.
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 6u);
  struct expected_entry {
    const char *name, *type, *size, *date, *time, *read, *hidden, *system, *archive;
  };
  const expected_entry entries[] = {
      {"WORKDISK", "Volume ID", "<VOLID>", "03/14/15", "09:26 am", "", "", "", ""},
      {"README.TXT", "File", "00001234", "03/07/91", "01:05 pm", "*", "", "", "*"},
      {"GAME.EXE", "File", "00000100", "03/07/00", "00:30 am", "", "*", "*", "*"},
      {"NOTES.DOC", "File", "00000000", "12/31/95", "00:30 pm", "", "", "", ""},
      {"UTIL", "Directory", "<DIR>", "03/07/92", "08:26 pm", "", "", "", ""}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(entries[i].name);
    const record& rec = records[static_cast<std::size_t>(i)];
    EXPECT_EQ(rec[f_diskno], "5");
    EXPECT_EQ(rec[f_disktray], "1");
    EXPECT_EQ(rec[f_filename], entries[i].name);
    EXPECT_EQ(rec[f_type], entries[i].type);
    EXPECT_EQ(rec[f_size], entries[i].size);
    EXPECT_EQ(rec[f_date], entries[i].date);
    EXPECT_EQ(rec[f_time], entries[i].time);
    EXPECT_EQ(rec[f_read], entries[i].read);
    EXPECT_EQ(rec[f_hidden], entries[i].hidden);
    EXPECT_EQ(rec[f_system], entries[i].system);
    EXPECT_EQ(rec[f_archive], entries[i].archive);
    EXPECT_EQ(rec[f_header], "");
    EXPECT_EQ(rec[f_rec_type], "R");
    for (int f : {f_disktitle, f_disk_cat, f_disk_sub, f_volumeid, f_no_files, f_used,
                  f_labeldate, f_comment1, f_comment2})
      EXPECT_EQ(rec[static_cast<std::size_t>(f)], "") << "field " << f;
  }
  EXPECT_EQ(records[5][f_header], "H");
  EXPECT_EQ(records[5][f_rec_type], "D");
  EXPECT_EQ(records[5][f_volumeid], "WORKDISK");
  EXPECT_EQ(records[5][f_no_files], "3");
  EXPECT_EQ(records[5][f_filename], "");
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

TEST(Cataloguing, CommentsSaveSkipRestartAndCancel) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  // Entry 1 (label): a comment.  2: Space skips.  3: Tab in the comment
  // field empties it and asks again.  4: C skips.  5: Esc in the comment
  // field ends the pass without it.
  korvel_run r = run_with_image(
      dir, image,
      std::string(enter_creating) + disk_one + read_keys() + "dy" +
          "<snap=first><Enter>the label<Enter>" + "<snap=second><Space>" +
          "<Enter>lost<Tab>Kept text<Enter>" + "<snap=fourth>c" +
          "<Enter><snap=comment>half<Esc>" + "<snap=complete><Space>" + leave_and_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("first").row(23), "<ENTER> saves │ <SPACE> skips │ <ESC> cancel"));
  EXPECT_TRUE(contains(r.snap("second").text, "══╡ 25% Completed ╞═"));
  EXPECT_TRUE(contains(r.snap("fourth").text, "══╡ 50% Completed ╞═"));
  EXPECT_TRUE(contains(r.snap("comment").text, "Comments")) << r.snap("comment").text;
  EXPECT_TRUE(contains(r.snap("comment").row(23), "Enter comment for this FILE ..."));
  EXPECT_TRUE(contains(r.snap("complete").row(23), "COMPLETE"));

  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0][f_filename], "WORKDISK");
  EXPECT_EQ(records[0][f_comment2], "The label");  // first position capitalised
  EXPECT_EQ(records[1][f_filename], "GAME.EXE");
  EXPECT_EQ(records[1][f_comment2], "Kept text");
  EXPECT_EQ(records[2][f_rec_type], "D");
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

TEST(Cataloguing, EscDuringPassWithoutCommentsAsksToAbort) {
  // Esc typed during the pass is seen before the second entry.  N goes on
  // to the end; Y stops with the entry in hand (the second) not written.
  struct abort_case {
    const char* answer;
    std::size_t records;
  };
  for (abort_case c : {abort_case{"n", 6}, abort_case{"y", 2}}) {
    SCOPED_TRACE(c.answer);
    temp_dir dir;
    std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
    korvel_run r = run_pieces(
        dir, image,
        {std::string(enter_creating) + disk_one + read_keys() + "dn<Esc>",
         std::string("<snap=abort>") + c.answer,
         "<snap=complete><Space>" + std::string(leave_and_quit)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.snap("abort").row(23), "Abort selected ... Are You SURE? <Y/N>"));
    EXPECT_TRUE(contains(r.snap("complete").row(23), "COMPLETE"));
    std::vector<record> records = dump(dir);
    ASSERT_EQ(records.size(), c.records);
    EXPECT_EQ(records[0][f_filename], "WORKDISK");
    EXPECT_EQ(records.back()[f_rec_type], "D");
    EXPECT_EQ(korvel_db(dir, "check @").status, 0);
  }
}

TEST(Cataloguing, MissingCatalogueIsOfferedAndCreated) {
  {
    temp_dir dir;
    korvel_run r = run_with_image(dir, "", "<Enter><snap=missing><Space><snap=offer>n<snap=menu>q");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.snap("missing").text, "File not found ..")) << r.snap("missing").text;
    EXPECT_TRUE(contains(r.snap("offer").text, "C:\\korvel.db does not exist."));
    EXPECT_TRUE(contains(r.snap("offer").text, "Do you wish to create? <Y/N>"));
    EXPECT_TRUE(contains(r.snap("menu").text, "Catalog a Diskette"));
    EXPECT_EQ(file_size(dir.file("KORVEL.DB")), -1);
    EXPECT_EQ(file_size(dir.file("KORVEL.IDX")), -1);
  }
  temp_dir dir;
  korvel_run r = run_with_image(dir, "", std::string(enter_creating) + "<snap=form>" + leave_and_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("form").text, "Diskette Cataloging Information"));
  EXPECT_TRUE(contains(r.snap("form").row(0), "0000000 records in database"));
  EXPECT_EQ(file_size(dir.file("KORVEL.DB")), 205);
  // The note for the host names the file that was made, as it is on disk.
  EXPECT_TRUE(contains(r.err, "korvel: created the catalogue " + dir.file("KORVEL.DB") + "\n")) << r.err;
  EXPECT_FALSE(contains(r.err, "no catalogue at")) << r.err;
  tool_result indexes = korvel_db(dir, "indexes @");
  EXPECT_EQ(indexes.err, "");
  EXPECT_EQ(indexes.out,
            "0\tPhysical Index\n"
            "1\tIdex1\tdiskno\tdisktray\theader\n"
            "2\tIdex1a\tdiskno\tdisktray\trec_type\n"
            "3\tIdex6\tdisk_cat\theader\n"
            "4\tIdex6a\tdisk_cat\trec_type\n"
            "5\tIdex7\tdisk_sub\theader\n"
            "6\tIdex7a\tdisk_sub\trec_type\n"
            "7\tIdex4\tfilename\trec_type\n"
            "8\tIdex8\theader\n"
            "9\tIdex2\tdisktray\theader\n"
            "10\tIdex3\tdisktitle\theader\n"
            "11\tIdex5\tlabeldate\theader\n");
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
  EXPECT_TRUE(dump(dir).empty());
}

TEST(Cataloguing, OnFileEntryIsReplacedWithItsFileRecords) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  const std::string after_detail = "<Space>";
  korvel_run r = run_pieces(
      dir, image,
      {// Disk 5 tray 1 in detail (6 records).
       std::string(enter_creating) + disk_one + read_keys() + "dn",
       // Disk 5 of tray 2 is a different entry: no question.
       after_detail + form_keys("5", "2", "Other tray", "Tools", "Disk tools", "x") + read_keys() +
           "s<Space>" +
           // Disk 5 tray 1 again: Esc at the question, then C and N, keep it.
           form_keys("5", "1", "New title", "Tools", "Disk tools", "x") + "<snap=onfile><Esc>" +
           "<F1>c<snap=confirm>n" +
           // Finally C and Y: the old entry and its file records go.
           "<F1>cy<snap=filter>" + read_keys() + "s<Space><snap=next>" + leave_and_quit});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("onfile").row(23),
                       "This entry IS currently on file! .... <C>ontinue  <ESC> cancel"));
  EXPECT_TRUE(contains(r.snap("confirm").row(23),
                       "This will DELETE this Disk catalog ... Confirm <Y/N>"));
  // The values typed for the new entry stay in the form.
  EXPECT_TRUE(contains(r.snap("filter").text, "New title"));
  EXPECT_TRUE(contains(r.snap("filter").row(0), "0000001 records in database"))
      << r.snap("filter").row(0);
  EXPECT_TRUE(contains(r.snap("next").row(0), "0000002 records in database"));

  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][f_disktray], "1");
  EXPECT_EQ(records[0][f_disktitle], "New title");
  EXPECT_EQ(records[0][f_rec_type], "S");
  EXPECT_EQ(records[1][f_disktray], "2");
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

TEST(Cataloguing, DiskNumberAdvancesAlsoWhenNotAdded) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  // N at "ADD this to DATABASE?" still moves to the next number; 999 is
  // followed by 1000 cut to the field's three characters.
  korvel_run r = run_with_image(
      dir, image,
      std::string(enter_creating) + form_keys("12", "3", "T", "C", "S", "L") +
          "<Enter><Enter>yn<snap=add>n<snap=after12>" +
          form_keys("999", "3", "T", "C", "S", "L") + "<Enter><Enter>ynn<snap=after999>" +
          "<F1><Enter><Enter>ynys<Space>" + leave_and_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("add").row(23), "ADD this to DATABASE? <Y/N>"));
  EXPECT_EQ(r.snap("after12").cells(36, 6, 3), "13_");
  EXPECT_EQ(r.snap("after999").cells(36, 6, 3), "100");
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][f_diskno], "100");
}

struct filter_case {
  const char* name;
  const char* filter;
  const char* volumeid;
  const char* no_files;
  const char* no_dir;
  const char* used;
  std::size_t records;  // after a detail pass, the disk record included
};

class FilterTest : public ::testing::TestWithParam<filter_case> {};

TEST_P(FilterTest, ReadsOnlyTheNamedDirectory) {
  const filter_case& c = GetParam();
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  korvel_run r = run_pieces(dir, image,
                            {std::string(enter_creating) + disk_one + read_keys(c.filter) + "dn",
                             "<snap=complete><Space>" + std::string(leave_and_quit)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("complete").row(23), "COMPLETE"));
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), c.records);
  const record& disk = records.back();
  EXPECT_EQ(disk[f_rec_type], "D");
  EXPECT_EQ(disk[f_volumeid], c.volumeid);
  EXPECT_EQ(disk[f_no_files], c.no_files);
  EXPECT_EQ(disk[f_no_dir], c.no_dir);
  EXPECT_EQ(disk[f_used], c.used);
  if (std::string(c.volumeid) == "NO LABEL") {
    EXPECT_EQ(disk[f_datemo] + disk[f_dateda] + disk[f_dateyr], "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cataloguing, FilterTest,
    ::testing::Values(
        // "." and ".." count as two sub-directories; no label in a sub-directory.
        filter_case{"SubDirectory", "A:\\UTIL\\*.*", "NO LABEL", "1", "2", "50", 4},
        // A filter ending in '\' gets "*.*".
        filter_case{"TrailingBackslash", "A:\\UTIL\\", "NO LABEL", "1", "2", "50", 4},
        filter_case{"Wildcard", "A:\\*.EXE", "NO LABEL", "1", "0", "100", 2},
        filter_case{"NothingMatches", "A:\\*.ZZZ", "NO LABEL", "0", "0", "0", 1}),
    [](const ::testing::TestParamInfo<filter_case>& i) { return std::string(i.param.name); });

TEST(Cataloguing, DriveCheckAndDisketteQuestion) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  // Q: is not mapped and '1' is no drive letter: both are refused and the
  // filter is asked again.  B: gets the diskette prompt, which names A:,
  // and Esc there leaves ADD mode.
  korvel_run r = run_with_image(
      dir, image,
      std::string(enter_creating) + disk_one + "<Del>Q:\\*.*<Enter><snap=nodrive><Space>" +
          "<Del>1:\\*.*<Enter><snap=nodigit><Space>" + "<Del>B:\\*.*<Enter><snap=prompt>x" +
          "<Esc><snap=menu>q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* snap : {"nodrive", "nodigit"})
    EXPECT_TRUE(contains(r.snap(snap).row(23),
                         "Drive is not available on this system .. Press any key"))
        << snap << "\n" << r.snap(snap).text;
  EXPECT_TRUE(contains(r.snap("prompt").row(23),
                       " Insert DISKETTE into Drive A: .... <ENTER> continue  <ESC> cancel"));
  EXPECT_TRUE(contains(r.snap("menu").text, "Catalog a Diskette"));
  EXPECT_FALSE(contains(r.snap("menu").text, "Diskette Cataloging Information"));
  EXPECT_TRUE(dump(dir).empty());
}

}  // namespace

namespace {

// F1 with no disk number, or no tray, stores nothing: a disk record
// without them could never be found by disk and tray.  The bell rings and
// the form stays on the empty field.
TEST(Cataloguing, F1NeedsADiskNumberAndATray) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  korvel_run r = run_with_image(
      dir, image,
      std::string(enter_creating) + "<snap=form><F1><snap=no_disk>7<Enter><Del><F1><snap=no_tray>" +
          leave_and_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.snap("no_disk").bells, r.snap("form").bells + 1);
  EXPECT_EQ(r.snap("no_disk").cells(36, 6, 3), "___");  // still editing the disk number
  EXPECT_EQ(r.snap("no_tray").bells, r.snap("no_disk").bells + 1);
  EXPECT_EQ(r.snap("no_tray").cells(36, 7, 3), "___");  // now on the tray
  EXPECT_TRUE(dump(dir).empty());
  EXPECT_EQ(korvel_db(dir, "check @").status, 0);
}

}  // namespace

// The label question: <L> prints the alignment pattern and asks again, <P>
// asks the ready prompt and prints the diskette's label from what was read,
// to the default printer target KORVEL.PRN in the start directory.
TEST(Cataloguing, LabelQuestionPrintsAlignmentThenTheLabel) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", work_disk());
  korvel_run r = run_with_image(
      dir, image,
      std::string(enter_creating) + disk_one + "<Enter><Enter>y" +
          "l<snap=ready><Enter><snap=again>p<Enter>" + "ys<Space>" + leave_and_quit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.snap("ready").text, "Please Ready Your Printer .."));
  EXPECT_TRUE(contains(r.snap("again").row(23), "<P>rint diskette LABEL"));
  std::vector<record> records = dump(dir);
  ASSERT_EQ(records.size(), 1u);
  const record& disk = records[0];

  using namespace std::string_literals;
  std::string x34(34, 'X');
  std::string alignment = "\x1B\x40\0"s;
  for (int i = 0; i < 5; ++i) alignment += x34 + "\0\r\n"s;
  alignment += "\r\n";
  // Title "Utilities disk" (14): 1 + 0 spaces, the title, 1 + 1 spaces.
  std::string label = "\x1B\x40\0\x1B\x57\x01\0\x1B\x2D\x01\0\x1B\x47\0 Utilities disk\0  \r\n"s +
                      "\x1B\x2D\0\x1B\x48\0\x1B\x57\0\x1B\x40\0\x1B\x40\0\x1B\x47\0"s;
  char line[128];
  std::snprintf(line, sizeof line, "Disk: %-3s    %-8s    Tray: %3s", "5", disk[f_labeldate].c_str(), "1");
  label += line + "\0\r\n"s + "\x1B\x48\0\x1B\x0F\0"s;
  std::snprintf(line, sizeof line, "  Category: %15s       Subject: %15s", "Tools", "Disk tools");
  label += line + "\0\r\n"s + "\x1B\x2D\x01\0"s;
  std::snprintf(line, sizeof line, "Bytes used: %15s    Bytes free: %15s", disk[f_used].c_str(),
                disk[f_avail].c_str());
  label += line + "\0\r\n\x1B\x2D\0"s + "\x1B\x47\0"s + std::string(30 - 20 / 2, ' ') +
           "Kept in the blue box\0\r\n\r\n\x1B\x48\0\x1B\x12\0"s;
  EXPECT_EQ(read_file(dir.file("KORVEL.PRN")), alignment + label);
}
