// The catalogue through korvel-db, for tests (see catalogue_tool.h).
#include "support/catalogue_tool.h"

#include <sys/wait.h>

#include <cstdio>

#include "support/run_korvel.h"

catalogue_tool_result catalogue_tool(const std::string& dir, const std::string& arguments) {
  std::string command = shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db") + " ";
  for (char c : arguments) {
    if (c == '@')
      command += shell_quote(dir + "/KORVEL");
    else
      command += c;
  }
  catalogue_tool_result r;
  temp_dir scratch;
  std::string err_file = scratch.file("err");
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

bool catalogue_add(const std::string& dir, const std::vector<catalogue_record>& records,
                   std::string* out) {
  std::string lines;
  for (const catalogue_record& rec : records) {
    for (std::size_t i = 0; i < rec.size(); ++i) lines += (i ? "\t" : "") + rec[i];
    lines += "\n";
  }
  std::string input = dir + "/records.tsv";
  write_file(input, lines);
  catalogue_tool_result r = catalogue_tool(dir, "add @ < " + shell_quote(input));
  std::remove(input.c_str());
  if (out) *out = r.out + r.err;
  return r.status == 0;
}

std::vector<catalogue_record> catalogue_records(const std::string& dir, const std::string& index) {
  catalogue_tool_result r = catalogue_tool(dir, "dump @ --index " + shell_quote(index));
  std::vector<catalogue_record> records;
  if (r.status != 0) return records;
  std::size_t start = 0;
  while (start < r.out.size()) {
    std::size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(start, end - start);
    catalogue_record rec;
    std::size_t s = 0;
    for (;;) {
      std::size_t tab = line.find('\t', s);
      rec.push_back(line.substr(s, tab == std::string::npos ? std::string::npos : tab - s));
      if (tab == std::string::npos) break;
      s = tab + 1;
    }
    rec.resize(27);
    records.push_back(rec);
    start = end + 1;
  }
  return records;
}
