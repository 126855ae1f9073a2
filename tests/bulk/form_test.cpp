// A whole collection through the cataloguing form with the image changer in
// drive A:, one diskette after another, and the same collection through
// bulk cataloguing, which must store the very same records.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "bulk/collection.h"

namespace {

// Runs the program with the changer over the collection, the key script in
// pieces (a detail pass throws away keys typed ahead, so each diskette's
// keys after the pass come as a piece of their own).
korvel_run run_changer(const temp_dir& dir, const std::vector<std::string>& changer,
                       const std::vector<std::string>& pieces) {
  korvel_options o;
  o.dir = dir.path;
  o.args = {"--changer", "A:=" + changer.front()};
  for (std::size_t i = 1; i < changer.size(); ++i) o.args.push_back(changer[i]);
  o.keys = pieces.front();
  o.timeout_seconds = 240;
  o.in_child = later_pieces(pieces);
  return run_korvel(o);
}

// The records of each disk number, disk record last (Idex1 order).
std::map<std::string, std::vector<record>> by_disk(const std::vector<record>& records) {
  std::map<std::string, std::vector<record>> out;
  for (const record& r : records) out[r[f_diskno]].push_back(r);
  return out;
}

// Each good diskette of the collection is disk 1, 2, ... of tray 1, with its
// label and its files, in changer order.
void expect_collection(const std::vector<record>& records) {
  std::vector<collection_disk> disks = collection_disks();
  std::map<std::string, std::vector<record>> disk_records = by_disk(records);
  ASSERT_EQ(disk_records.size(), disks.size());
  for (std::size_t k = 0; k < disks.size(); ++k) {
    const collection_disk& d = disks[k];
    std::string number = std::to_string(k + 1);
    SCOPED_TRACE("disk " + number + " " + d.label);
    const std::vector<record>& recs = disk_records[number];
    ASSERT_EQ(recs.size(), d.files.size() + 2);  // the label, the files, the disk record
    const record& disk = recs.back();
    EXPECT_EQ(disk[f_header], "H");
    EXPECT_EQ(disk[f_rec_type], "D");
    EXPECT_EQ(disk[f_disktray], "1");
    EXPECT_EQ(disk[f_volumeid], d.label);
    EXPECT_EQ(disk[f_disk_cat], "Coll");
    EXPECT_EQ(disk[f_disk_sub], "Bulk");
    EXPECT_EQ(disk[f_no_files], std::to_string(d.files.size()));
    EXPECT_EQ(recs[0][f_filename], d.label);
    EXPECT_EQ(recs[0][f_type], "Volume ID");
    for (std::size_t j = 0; j < d.files.size(); ++j) {
      EXPECT_EQ(recs[j + 1][f_filename], d.files[j]);
      EXPECT_EQ(recs[j + 1][f_size], "000000" + std::to_string(12 + d.files[j].size()));
      EXPECT_EQ(recs[j + 1][f_date], "03/03/91");
    }
  }
}

// Labels made by the image maker carry the time it ran; the label date of
// a record is the day it was catalogued.  Neither is compared between runs.
std::vector<record> without_dates(std::vector<record> records) {
  for (record& r : records) {
    EXPECT_TRUE(r[f_labeldate].empty() ||
                std::regex_match(r[f_labeldate], std::regex("[01][0-9]/[0-3][0-9]/[0-9][0-9]")))
        << r[f_labeldate];
    r[f_labeldate] = "";
  }
  return records;
}

TEST(Changer, FormCataloguesTheCollectionOneAfterAnotherAndBulkStoresTheSame) {
  temp_dir dir;
  make_collection(dir);

  // Good diskettes: F1 on the kept form, the filter, the prompt, accept,
  // no label, add, detail, no comments.  The cut-short image gives "Sector
  // not found" once (its boot sector and FAT are there, its root
  // directory is not), the text file "Unknown media type" for the free
  // space and for the directory: Ignore, then N at the accept question,
  // which leaves the disk number where it is.
  const std::string read = "<Enter><Enter>yny";
  std::vector<std::string> pieces;
  pieces.push_back("<Enter><Space>y<Del>1<Enter><Del>1<Enter><Enter><Del>Coll<Enter><Del>Bulk<Enter>"
                   "<F1><Enter><snap=prompt1><Enter>ynydn");
  for (int k = 2; k <= 28; ++k) {
    std::string piece = "<Space>";
    if (k == 21) piece += "<F1><Enter><Enter><snap=trunc>in";
    if (k == 26) piece += "<F1><Enter><Enter><snap=notfat>iin";
    if (k == 10 || k == 26)
      piece += "<F1><Enter><snap=prompt" + std::to_string(k) + "><Enter>yny";
    else
      piece += "<F1>" + read;
    pieces.push_back(piece + "dn");
  }
  // After the last image the drive is empty: "Drive not ready", and Retry
  // finds it empty still.
  pieces.push_back("<Space><F1><Enter><snap=empty><Enter><snap=notready>rii<snap=after>n<Esc>q");
  korvel_run r = run_changer(dir, collection_paths(), pieces);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.final_screen.text;

  // The image in the drive is named under the prompt, which is unchanged.
  const korvel_screen& first = r.snap("prompt1");
  EXPECT_TRUE(contains(first.row(23),
                       " Insert DISKETTE into Drive A: .... <ENTER> continue  <ESC> cancel"));
  EXPECT_TRUE(contains(first.row(24), "╡ A: DISK1.IMG (1 of 30) ╞")) << first.row(24);
  EXPECT_TRUE(contains(r.snap("prompt10").row(24), "A: DISK10.IMG (10 of 30)"));
  EXPECT_TRUE(contains(r.snap("trunc").row(23), "Sector not found")) << r.snap("trunc").row(23);
  EXPECT_TRUE(contains(r.snap("notfat").row(23), "Unknown media type")) << r.snap("notfat").row(23);
  EXPECT_TRUE(contains(r.snap("prompt26").row(24), "A: TAR1.IMG (28 of 30)"))
      << r.snap("prompt26").row(24);
  EXPECT_TRUE(contains(r.snap("empty").row(24), "A: empty -- all 30 images done"));
  EXPECT_TRUE(contains(r.snap("notready").row(23), "Drive not ready")) << r.snap("notready").row(23);

  std::vector<record> form_records = dump(dir);
  expect_collection(form_records);
  EXPECT_EQ(check(dir), 0);

  // Bulk cataloguing of the same collection, with the form's values.
  temp_dir bulk;
  std::vector<std::string> args = {"--tray", "1", "--first", "1", "--category", "Coll",
                                   "--subject", "Bulk"};
  for (const std::string& p : collection_paths()) args.push_back(dir.file(p));
  bulk_result b = run_bulk(bulk, args);
  EXPECT_EQ(b.status, 1) << b.err;  // two images failed
  EXPECT_TRUE(contains(b.err, "trunc.img: Sector not found")) << b.err;
  EXPECT_TRUE(contains(b.err, "notfat.img: Unknown media type")) << b.err;
  EXPECT_TRUE(contains(b.err, "28 images catalogued, 0 skipped, 2 failed")) << b.err;
  EXPECT_TRUE(contains(b.out, "disk 21 tray 1: " + dir.file("set.zip") + ":ZIP1.IMG (3 records)"))
      << b.out;
  EXPECT_EQ(check(bulk), 0);
  EXPECT_EQ(without_dates(dump(bulk)), without_dates(form_records));
  // The same in the order the records were stored.
  EXPECT_EQ(without_dates(dump(bulk, "Physical Index")),
            without_dates(dump(dir, "Physical Index")));
}

}  // namespace
