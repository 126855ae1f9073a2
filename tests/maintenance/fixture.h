// Fixtures of the database-utility tests: catalogues written with
// korvel-db in a start directory of their own (drive C:, where the
// catalogue KORVEL.DB / KORVEL.IDX lives by default), the whole program run
// headless on them, and the files read back with korvel-db dump and check.
//
// Faults: a run can arm the file services' fault hook (platform/
// dosfs_fault.h) at the moment the operation under test starts, counting
// the file changes it makes, refusing writes from the n-th change on as a
// full disk does, or killing the process just before the n-th change.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dosfs_fault.h"
#include "support/catalogue_tool.h"
#include "support/run_korvel.h"

// One catalogue record: the 27 values in field order (field numbers:
// support/catalogue_tool.h).
using record = catalogue_record;

// A disk record ("H" with "S" or "D") and a file record ("R") of disk/tray.
record disk_record(const std::string& diskno, const std::string& tray, const std::string& title,
                   char kind = 'D');
record file_record(const std::string& diskno, const std::string& tray, const std::string& name);

// korvel-db ARGUMENTS; "@" in them stands for a database of the directory
// (default the catalogue, dir/KORVEL).
using tool_result = catalogue_tool_result;
inline tool_result korvel_db(const temp_dir& dir, const std::string& arguments,
                             const std::string& database = "KORVEL", const std::string& input = "") {
  return catalogue_tool(dir.path, arguments, input, database);
}

// Creates the catalogue (or another database of the catalogue's schema,
// e.g. "TMPDB") and adds the records in order.
void make_catalogue(const temp_dir& dir, const std::vector<record>& records,
                    const std::string& database = "KORVEL");
// Adds records to an existing database.
void add_records(const temp_dir& dir, const std::vector<record>& records,
                 const std::string& database = "KORVEL");
// Deletes the record whose Idex1 key (diskno, disktray, header) is given.
void delete_record(const temp_dir& dir, const std::string& diskno, const std::string& tray,
                   const std::string& header);

// The records in the order of an index, named as shell words (a warning
// of korvel-db, such as the one for a catalogue left open in the middle of
// changes, fails the test).
std::vector<record> dump(const temp_dir& dir, const std::string& index = "Idex1",
                         const std::string& database = "KORVEL");
// Every record's values joined, sorted: a catalogue's content whatever the
// record addresses are.
std::vector<std::string> content(const temp_dir& dir, const std::string& database = "KORVEL");
// Whether two contents are the same; otherwise the counts and the first
// record found in only one of them.
::testing::AssertionResult same_content(const std::vector<std::string>& got,
                                        const std::vector<std::string>& expected);
// korvel-db check: true when sound; the summary line in *summary.
bool check(const temp_dir& dir, std::string* summary = nullptr,
           const std::string& database = "KORVEL");
// The index names listed by korvel-db indexes.
std::vector<std::string> index_names(const temp_dir& dir, const std::string& database = "KORVEL");

// Names of the files in the directory, upper case, sorted.
std::vector<std::string> files_in(const temp_dir& dir);
// A file of the directory named without regard to case, as DOS names it
// (the program makes "old_db.db", the engine "KORVEL.DB"); "" when absent.
std::string read_dos_file(const temp_dir& dir, const std::string& name);
// Both catalogue files' bytes, for "nothing changed".
std::string catalogue_bytes(const temp_dir& dir);

// A run of the program: keys up to the operation under test (`before`),
// then the fault hook is armed and `keys` follow; with answer_rest, what
// the program asks after them is answered as run_answering does (N to a
// recovery window), and the program is left through its menus.
struct fault_plan {
  dos_fault kind = dos_fault::none;
  int64_t at = 0;  // the n-th file change (from the arming), 0 never
  // Called in the child just before every change, with its number (from
  // the arming): another program started at each step of the operation.
  void (*each_change)(int64_t change) = nullptr;
};
korvel_run run_program(const temp_dir& dir, const std::string& before, const std::string& keys,
                       fault_plan fault = {}, bool answer_rest = false);
// The number of file changes counted from the arming to the end of a run
// made with run_program (printed by the child on standard error).
int64_t changes_counted(const korvel_run& r);

// A run that answers whatever comes: a recovery window with `answer` (a
// key script: "y", "n", "<Ctrl-D>"), a "Press any key", the error window
// and the file copy's "Error" with a blank, a menu by leaving it and the
// main menu by quitting.  The last recovery window seen is the snapshot
// "recovery", the last "... Press any key" message of the status line the
// snapshot "told".
korvel_run run_answering(const temp_dir& dir, const std::string& answer);
