// exchange_args.cpp: the arguments of `korvel-db export` and `import`.
#include <unistd.h>

#include <climits>

#include "exchange.h"

// Sorts the arguments in one pass into options, written straight into the request, and plain
// names, collected in a list. Rules that tie an option to the format wait until the pass is over,
// because --format may come after the options it governs. SQLite and HTML then need exactly one
// name, made absolute, while CSV and JSON accept none. On failure the request may already hold
// some of the new values, so a caller can use it only after true.
bool exchange_parse(const std::string& command, const std::vector<std::string>& args, exchange_request& r,
                    std::string& problem) {
  // The request's own fields cannot show whether an option was given, since each starts with a
  // usable default; these flags record it for the checks after the loop.
  bool have_format = false, have_index = false, have_title = false, no_labels = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-labels") {
      no_labels = true;
      continue;
    }
    if (a == "--format" || a == "--index" || a == "--title") {
      if (i + 1 >= args.size()) {
        problem = command + ": " + a + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like: "--title --no-labels" sets the title to
      // "--no-labels" and leaves the labels on.
      const std::string& v = args[++i];
      if (a == "--title") {
        r.title = v;
        have_title = true;
        continue;
      }
      if (a == "--index") {
        if (command != "export") {
          problem = "import: --index is for export (import keeps every index)";
          return false;
        }
        r.index = v;
        have_index = true;
        continue;
      }
      if (v == "csv")
        r.format = exchange_format::csv;
      else if (v == "json")
        r.format = exchange_format::json;
      else if (v == "sqlite" && command == "export")
        r.format = exchange_format::sqlite;
      else if (v == "html" && command == "export")
        r.format = exchange_format::html;
      else {
        problem = command + ": unknown format " + v + (command == "export" ? " (csv, json, sqlite or html)" : " (csv or json)");
        return false;
      }
      have_format = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      problem = command + ": unknown option " + a;
      return false;
    } else {
      // An empty argument and a lone "-" also count as names here.
      files.push_back(a);
    }
  }
  if (!have_format) {
    problem = command + ": --format is needed";
    return false;
  }
  // Import cannot select html above, so there both options end in this refusal.
  if ((have_title || no_labels) && r.format != exchange_format::html) {
    problem = command + ": " + (have_title ? "--title" : "--no-labels") + " is for export --format html";
    return false;
  }
  r.labels = !no_labels;
  const bool html = r.format == exchange_format::html;
  if (r.format == exchange_format::sqlite || html) {
    if (files.size() != 1) {
      problem = html ? "export: --format html needs the folder to write the site into"
                     : "export: --format sqlite needs the name of the new SQLite file";
      return false;
    }
    if (have_index) {
      problem = html ? "export: --format html takes no --index (the pages keep the trays' and disks' order)"
                     : "export: --format sqlite takes no --index (the SQLite file gets every index)";
      return false;
    }
    r.output = files[0];
    if (r.output.empty()) {
      problem = html ? "export: the folder name is empty" : "export: the SQLite file name is empty";
      return false;
    }
    // Indexing the first character relies on the empty name having been refused just before.
    if (r.output[0] != '/') {
      char cwd[PATH_MAX];
      if (!getcwd(cwd, sizeof cwd)) {
        problem = "export: cannot tell the current directory";
        return false;
      }
      r.output = std::string(cwd) + "/" + r.output;
    }
    return true;
  }
  if (!files.empty()) {
    problem = command + ": unexpected argument " + files[0] +
              (command == "export" ? " (csv and json go to standard output)" : " (the records come from standard input)");
    return false;
  }
  return true;
}
