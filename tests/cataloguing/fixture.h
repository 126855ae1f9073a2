// Fixtures of the cataloguing tests: floppy images from the shared maker
// (support/floppy.h: every date and time on them is fixed), the whole
// program run headless against them, and the catalogue read back with
// korvel-db.
#pragma once
#include <string>
#include <vector>

#include "support/catalogue_tool.h"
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
// and exit status ("@" names the catalogue).
using tool_result = catalogue_tool_result;
inline tool_result korvel_db(const temp_dir& dir, const std::string& arguments) {
  return catalogue_tool(dir.path, arguments);
}

// The records of the catalogue in the order of an index (named as shell
// words), each the 27 values (field numbers: support/catalogue_tool.h);
// a failing korvel-db fails the test.
using record = catalogue_record;
std::vector<record> dump(const temp_dir& dir, const std::string& index = "Idex1");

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
