// Fixtures of the cataloguing tests: floppy images from the shared maker
// (support/floppy.h: every date and time on them is fixed), the whole
// program run headless against them, and the catalogue read back with
// korvel-db.
#pragma once
#include <string>
#include <vector>

#include "support/floppy.h"
#include "support/run_korvel.h"

// One file or directory to put on an image: {path, size, time, attributes}
// ("UTIL/" for a directory; size bytes of filler; "YYYY-MM-DD HH:MM:SS" as
// the image holds it; mattrib flags such as "+r +h +s -a").
using image_entry = floppy_entry;

// Makes a FAT image of `kilobytes` (1440, 2880 ...) with a volume label
// (none when empty) and the entries, in the order given, in dir.  The label
// date is 03/14/2015 09:26.  Fails the test on error.
std::string make_image(const temp_dir& dir, const std::string& name, const std::string& label,
                       const std::vector<image_entry>& entries, int kilobytes = 1440);

// Runs Korvel in dir (C:) with drive A: mapped to the image.
korvel_run run_with_image(const temp_dir& dir, const std::string& image, const std::string& keys,
                          std::function<void()> in_child = {});

// korvel-db COMMAND on the catalogue of dir (dir/KORVEL), with its output
// and exit status.
struct tool_result {
  int status = -1;
  std::string out;
};
tool_result korvel_db(const temp_dir& dir, const std::string& arguments);

// The records of the catalogue in the order of an index, each the 27
// values.
using record = std::vector<std::string>;
std::vector<record> dump(const temp_dir& dir, const std::string& index = "Idex1");

// Field numbers (0-based) for reading records.
enum field_no {
  f_diskno, f_disktray, f_disktitle, f_disk_cat, f_disk_sub, f_datemo, f_dateda, f_dateyr,
  f_volumeid, f_no_files, f_no_dir, f_used, f_avail, f_filename, f_type, f_date, f_time,
  f_size, f_read, f_hidden, f_system, f_archive, f_labeldate, f_comment1, f_comment2,
  f_header, f_rec_type
};

// Key scripts.
// From the main menu into ADD mode on a C: without a catalogue: dismiss the
// "File not found .." window and answer Y to the create offer.
extern const char* const enter_creating;
// One diskette through the form: the six values (typed over what is there)
// then F1.
std::string form_keys(const std::string& diskno, const std::string& tray,
                      const std::string& title, const std::string& category,
                      const std::string& subject, const std::string& comment);
// Filter (typed over the default when not empty), diskette prompt, accept,
// no label, add.
std::string read_keys(const std::string& filter = "");
// Leaves ADD mode and quits the program.
extern const char* const leave_and_quit;
