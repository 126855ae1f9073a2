// A test's catalogue through korvel-db: creating it from the schema,
// adding records, dumping them in the order of an index and checking both
// files.  The catalogue is KORVEL.DB / KORVEL.IDX in a test's directory
// (the program's drive C:).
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

// korvel-db with the arguments; every "@" becomes the quoted host path of
// dir's catalogue.
catalogue_tool_result catalogue_tool(const std::string& dir, const std::string& arguments);

using catalogue_record = std::vector<std::string>;  // the 27 values in field order

// Adds the records (values missing at the end are empty).  False (and the
// tool's output in *out) when the tool failed.
bool catalogue_add(const std::string& dir, const std::vector<catalogue_record>& records,
                   std::string* out = nullptr);
// The records in the order of an index, each with its 27 values; the
// Physical Index gives storage order.
std::vector<catalogue_record> catalogue_records(const std::string& dir,
                                                const std::string& index = "Idex1");
