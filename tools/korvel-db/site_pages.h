// site_pages.h: the HTML around the content of every page of the web
// catalogue -- head, header with the search box, the trail of links up,
// footer -- and the writer of a page that is split into parts so that no
// file grows much past a megabyte.
//
// Every page works without JavaScript (links, tables, the label picture);
// only the search needs the script.  Texts from the catalogue reach these
// functions already escaped (html_text.h); `root` is the way back to the
// site's folder ("" or "../").
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "site_folder.h"

// The most bytes of rows a part is given before the next part starts.
constexpr std::size_t page_part_limit = 900 * 1024;

struct page_frame {
  std::string site_title;  // HTML
};

// The page up to the start of its main content.  `trail` is the HTML of
// the links up (empty on the collection page).
std::string page_begin(const page_frame& frame, const std::string& root, const std::string& title,
                       const std::string& trail);
// The end of the main content and of the page.
std::string page_end();

// The file name of part `part` (from 1) of a page: BASE.html, BASE-2.html ...
std::string part_name(const std::string& base, int part);

// A page of table rows, cut into parts.  The head of each part comes from
// `head(part)` (the page's header, whatever stands before the table, and
// the table's opening); each part ends with `tail`, the links to the
// parts before and after it, and `foot(part)` (what follows the table).
struct split_page {
  site_folder* folder = nullptr;
  std::string base;  // "d/12"
  std::function<std::string(int part)> head;
  std::string tail;  // closes the table
  std::function<std::string(int part)> foot;
  std::string text;  // the part being made
  int part = 0;      // 0 before the first row or finish
  int64_t rows = 0;
  int64_t rows_in_part = 0;
};
// Adds a row; the part it went into (from 1).
int split_add(split_page& p, const std::string& row);
// Writes the last part (the only one when no row was added: the head, the
// tail and the foot).  False after a write failure (the folder's error).
bool split_finish(split_page& p);
