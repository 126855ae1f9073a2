// collection.h: the korvel-db commands that ask a question of the whole
// catalogue -- `find` (where is this file), `duplicates` (which files are
// on several diskettes) and `trays` (which disk numbers of a tray are
// missing or used twice) -- and what they share: their arguments and
// their output as text, CSV or JSON lines.
//
// Output, whatever the format, is UTF-8: stored values are code page 437
// and go through the exchange formats' conversion (exchange_text.h), so
// control bytes show as \xHH in text and CSV and never reach a terminal
// raw.  These commands only read the catalogue (locked while they do).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange_io.h"
#include "tool.h"

struct duplicate_key;

enum class listing_format { text, csv, json };

struct collection_request {
  listing_format format = listing_format::text;
  std::vector<std::string> patterns;          // find: code page 437, as typed
  const duplicate_key* by = nullptr;          // duplicates: the grouping (default name-size)
  bool by_content = false;                    // duplicates --by content
};

// Parses the arguments after PATH.  False with the usage message in
// `problem`.
bool collection_parse(const std::string& command, const std::vector<std::string>& args,
                      collection_request& r, std::string& problem);

struct tool_database;
struct index_handle;
// Opens the catalogue of a question for reading and finds the indexes it
// walks (`names`, each found into the handle beside it).  The exit code to
// give up with, after a message, or 0; a database without one of them is
// "not a Korvel catalogue" (exit 1).
struct collection_index {
  const char* name;
  index_handle** found;
};
int collection_open(tool_database& d, const std::string& command, const tool_target& t,
                    const std::vector<collection_index>& indexes);

int command_find(const tool_target& t, const collection_request& r);
int command_duplicates(const tool_target& t, const collection_request& r);
int command_trays(const tool_target& t, const collection_request& r);

// A value for the output: UTF-8, control bytes escaped (csv_of_value).
std::string listing_text(std::string_view value);
// A value in text output: padded with blanks (before the conversion, so
// code page 437 letters count once) to `width`, or cut to it.
std::string listing_cell(std::string_view value, std::size_t width, bool right = false);
// One CSV row of the values (converted), CR LF at the end.
void listing_csv_row(output_sink& out, const std::vector<std::string>& values);
// "NAME":VALUE of a JSON object, a comma first unless `first`.
void listing_json_member(std::string& line, const char* name, std::string_view value, bool first = false);
// The stored size as its number ("00001234" is 1234); a directory's or a
// label's text as it is.
std::string listing_size(std::string_view stored);
