// exchange.h: `korvel-db export` and `korvel-db import`, the commands that
// move records between a database and the formats other tools read: CSV
// (RFC 4180, a header row of the field names), JSON lines (one object per
// record) and, for export only, an SQLite database with the same fields
// and indexes.  Value conversion: exchange_text.h.
#pragma once
#include <string>
#include <vector>

#include "tool.h"

enum class exchange_format { csv, json, sqlite, html };

struct exchange_request {
  exchange_format format = exchange_format::csv;
  std::string index = "Physical Index";  // export: the order of the records
  std::string output;                    // export --format sqlite: the new file; html: the folder (absolute)
  std::string title = "Diskette catalogue";  // export --format html: --title
  bool labels = true;                        // export --format html: false with --no-labels
};

// Parses the arguments after PATH (--format F, --index NAME, OUT.db; for
// html DIR, --title TEXT, --no-labels).
// False with the usage message in `problem`.  Relative file names are made
// absolute here, before the tool changes to the database's directory.
bool exchange_parse(const std::string& command, const std::vector<std::string>& args, exchange_request& r,
                    std::string& problem);

// The commands; their exit codes are those of the other commands (0, 1,
// 3 when another program has the database open).
int command_export(const tool_target& t, const exchange_request& r);
int command_export_sqlite(const tool_target& t, const exchange_request& r);
// html_export.cpp: the web catalogue in the folder r.output.
int command_export_html(const tool_target& t, const exchange_request& r);
int command_import(const tool_target& t, const exchange_request& r);
