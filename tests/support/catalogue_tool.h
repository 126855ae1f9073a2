// A test's catalogue through korvel-db: creating it from the schema,
// adding records, dumping them in the order of an index and checking both
// files.  The catalogue is KORVEL.DB / KORVEL.IDX in a test's directory
// (the program's drive C:); another database of the directory (such as
// the re-order's TMPDB) is named by its base name.
//
//   catalogue_tool(dir, "create-catalogue @");        // "@" names the catalogue
//   catalogue_add(dir, {disk_values, file_values});   // 27 values each
//   auto records = catalogue_records(dir, "Idex6");
//   EXPECT_EQ(catalogue_tool(dir, "check @").status, 0);
#pragma once
#include <string>
#include <vector>

struct catalogue_tool_result {
  int status = -1;  // the tool's exit status; -1 when it did not run
  std::string out;  // standard output
  std::string err;  // standard error
};

// korvel-db with the arguments, run by the shell; every "@" becomes the
// quoted host path of dir's database (by default the catalogue, dir/KORVEL).
// Standard input is `input` (a redirection in the arguments takes its
// place).
catalogue_tool_result catalogue_tool(const std::string& dir, const std::string& arguments,
                                     const std::string& input = "",
                                     const std::string& database = "KORVEL");

// A shell command's exit status, standard output and standard error.
catalogue_tool_result run_shell(const std::string& command);

// `korvel catalogue ARGS` (bulk cataloguing) run in dir, the catalogue's
// directory: its exit status, standard output and standard error.
catalogue_tool_result korvel_catalogue(const std::string& dir, const std::vector<std::string>& args);
// The same for another subcommand of korvel (`korvel identify ...`).
catalogue_tool_result korvel_subcommand(const std::string& dir, const std::string& subcommand,
                                        const std::vector<std::string>& args);

using catalogue_record = std::vector<std::string>;  // the 27 values in field order

// Field numbers (0-based) of a catalogue record.
enum field_no {
  f_diskno, f_disktray, f_disktitle, f_disk_cat, f_disk_sub, f_datemo, f_dateda, f_dateyr,
  f_volumeid, f_no_files, f_no_dir, f_used, f_avail, f_filename, f_type, f_date, f_time,
  f_size, f_read, f_hidden, f_system, f_archive, f_labeldate, f_comment1, f_comment2,
  f_header, f_rec_type
};

// A record as a line of `korvel-db add` and `dump`: the values joined by
// TABs, without the line end.
std::string catalogue_line(const catalogue_record& record);
// The records of `korvel-db dump` output, one a line, each with its 27
// values (those missing at the end are empty).
std::vector<catalogue_record> catalogue_parse(const std::string& dump_output);

// Adds the records (values missing at the end are empty).  False (and the
// tool's output in *out) when the tool failed.
bool catalogue_add(const std::string& dir, const std::vector<catalogue_record>& records,
                   std::string* out = nullptr, const std::string& database = "KORVEL");
// The records in the order of an index, each with its 27 values; the
// Physical Index gives storage order.  None when the tool fails.
std::vector<catalogue_record> catalogue_records(const std::string& dir,
                                                const std::string& index = "Idex1",
                                                const std::string& database = "KORVEL");
