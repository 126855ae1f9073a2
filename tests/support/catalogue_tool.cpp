// The catalogue through korvel-db, for tests (see catalogue_tool.h).
#include "support/catalogue_tool.h"

#include <sys/wait.h>

#include <cstdio>

#include "support/run_korvel.h"

// Commands are put together as shell text and end in run_shell, which collects status, output and
// errors. catalogue_tool feeds korvel-db its input from a scratch file, and catalogue_add and
// catalogue_records build on it; korvel_subcommand runs korvel inside the test's directory.
// Records travel as TAB-separated lines, written by catalogue_line and read back by
// catalogue_parse.
catalogue_tool_result run_shell(const std::string& command) {
  temp_dir scratch;
  std::string err_file = scratch.file("err");
  catalogue_tool_result r;
  // popen gives one stream only, so standard error goes to a file, read after pclose when the
  // command has finished writing it.
  FILE* p = ::popen((command + " 2>" + shell_quote(err_file)).c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = read_file(err_file);
  return r;
}

catalogue_tool_result catalogue_tool(const std::string& dir, const std::string& arguments,
                                     const std::string& input, const std::string& database) {
  temp_dir scratch;
  std::string in_file = scratch.file("in");
  write_file(in_file, input);
  // The input comes first, so that a redirection in the arguments wins.
  std::string command = shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db") + " <" +
                        shell_quote(in_file) + " ";
  // Each @ is replaced wherever it stands: with dir /t/a and database KORVEL, "dump @" becomes
  // dump and the quoted /t/a/KORVEL.
  for (char c : arguments) {
    if (c == '@')
      command += shell_quote(dir + "/" + database);
    else
      command += c;
  }
  return run_shell(command);
}

catalogue_tool_result korvel_subcommand(const std::string& dir, const std::string& subcommand,
                                        const std::vector<std::string>& args) {
  // The && keeps korvel from running in the wrong directory when cd fails. The subcommand goes in
  // unquoted, the arguments quoted.
  std::string command = "cd " + shell_quote(dir) + " && " +
                        shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel") + " " + subcommand;
  for (const std::string& a : args) command += " " + shell_quote(a);
  return run_shell(command);
}

catalogue_tool_result korvel_catalogue(const std::string& dir, const std::vector<std::string>& args) {
  return korvel_subcommand(dir, "catalogue", args);
}

std::string catalogue_line(const catalogue_record& record) {
  std::string line;
  for (std::size_t i = 0; i < record.size(); ++i) line += (i ? "\t" : "") + record[i];
  return line;
}

std::vector<catalogue_record> catalogue_parse(const std::string& dump_output) {
  std::vector<catalogue_record> records;
  std::size_t start = 0;
  // A last line without a line end still counts, and a final line end starts no extra record.
  while (start < dump_output.size()) {
    std::size_t end = dump_output.find('\n', start);
    if (end == std::string::npos) end = dump_output.size();
    std::string line = dump_output.substr(start, end - start);
    catalogue_record rec;
    std::size_t s = 0;
    for (;;) {
      std::size_t tab = line.find('\t', s);
      rec.push_back(line.substr(s, tab == std::string::npos ? std::string::npos : tab - s));
      if (tab == std::string::npos) break;
      s = tab + 1;
    }
    // Pads a short line with empty values and cuts a long one, so callers can index any field
    // number.
    rec.resize(27);
    records.push_back(rec);
    start = end + 1;
  }
  return records;
}

bool catalogue_add(const std::string& dir, const std::vector<catalogue_record>& records,
                   std::string* out, const std::string& database) {
  std::string lines;
  for (const catalogue_record& rec : records) lines += catalogue_line(rec) + "\n";
  catalogue_tool_result r = catalogue_tool(dir, "add @", lines, database);
  if (out) *out = r.out + r.err;
  return r.status == 0;
}

std::vector<catalogue_record> catalogue_records(const std::string& dir, const std::string& index,
                                                const std::string& database) {
  catalogue_tool_result r = catalogue_tool(dir, "dump @ --index " + shell_quote(index), "", database);
  // A failed dump looks the same to the caller as an empty catalogue.
  if (r.status != 0) return {};
  return catalogue_parse(r.out);
}
