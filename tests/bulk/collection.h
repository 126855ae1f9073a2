// A diskette collection for the bulk-cataloguing tests, made in the test
// with mkfs.fat and mtools (through the shared image maker), zip and tar:
//
//   images/DISK1.IMG .. DISK20.IMG   20 images of 360, 720, 1200, 1440 and 2880 KB
//   set.zip                          ZIP1.IMG .. ZIP5.IMG
//   set.tar.gz                       TAR1.IMG .. TAR3.IMG
//   trunc.img                        DISK1.IMG (360 KB) cut short after 3000 bytes:
//                                    its FAT is there, its root directory is not
//   notfat.img                       a file of text, no FAT at all
//
// Every diskette has a volume label (its name without ".IMG") and 1 to 4
// files with fixed times, so what a catalogue holds for it is known.  The
// changer order used by the tests is collection_paths(): the folder, the
// cut-short image, the zip, the text file, the tar.gz -- 28 good diskettes
// with two bad ones among them, which take no disk number.
#pragma once
#include <string>
#include <vector>

#include "support/bulk_run.h"
#include "support/catalogue_tool.h"
#include "support/run_korvel.h"

struct collection_disk {
  std::string label;                  // "DISK7", "ZIP2", "TAR3"
  std::vector<std::string> files;     // the file names on it, in directory order
};

// The 28 good diskettes in changer order.
std::vector<collection_disk> collection_disks();
// Makes the collection in dir.  Fails the test on error.
void make_collection(const temp_dir& dir);
// The changer's paths, relative to dir.
std::vector<std::string> collection_paths();

// Makes one diskette image with a volume label and files of the given
// names (a few bytes each, fixed times).  True on success.
bool make_disk(const std::string& image, const std::string& label,
               const std::vector<std::string>& files, int kilobytes = 1440);


// korvel-db on dir's catalogue (support/catalogue_tool.h): the records of
// an index, each the 27 values (field numbers there too), and the check's
// exit status and output.
using record = catalogue_record;
std::vector<record> dump(const temp_dir& dir, const std::string& index = "Idex1");
int check(const temp_dir& dir, std::string* out = nullptr);
