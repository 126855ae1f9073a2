// site_pages.cpp: the frame of every page and the split page writer
// (site_pages.h).
#include "site_pages.h"

// Produces the fixed HTML around a page and writes long tables as a chain of linked files.
// page_begin opens the main element that page_end closes, and both insert or return text as it
// stands, without escaping. For a split page, split_add collects rows in memory after the text
// from head, and writes a part out when the next row would pass the limit; split_finish must come
// last to write the part still in hand. Finished parts go through site_write into the staging
// folder.
std::string page_begin(const page_frame& frame, const std::string& root, const std::string& title,
                       const std::string& trail) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += "<meta name=\"generator\" content=\"korvel-db export\">\n";
  // Nothing but the site's own files may load or run, whatever a page
  // might hold: no inline script, no script or style from elsewhere.
  h += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; object-src 'none'; "
       "base-uri 'none'; form-action 'self'\">\n";
  h += "<title>" + title + "</title>\n";
  // With root "../", a page in a sub-folder links to "../korvel.css"; a page at the top passes "".
  h += "<link rel=\"stylesheet\" href=\"" + root + "korvel.css\">\n";
  h += "<script src=\"" + root + "s/parts.js\" defer></script>\n";
  h += "<script src=\"" + root + "korvel.js\" defer></script>\n";
  h += "</head>\n<body data-root=\"" + root + "\">\n";
  h += "<a class=\"skip\" href=\"#main\">Skip to the content</a>\n";
  h += "<header><a class=\"home\" href=\"" + root + "index.html\">" + frame.site_title + "</a>\n";
  h += "<form class=\"search\" role=\"search\" action=\"" + root + "index.html\" method=\"get\">";
  h += "<label for=\"q\">Search the catalogue</label>";
  h += "<input id=\"q\" name=\"q\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
       "placeholder=\"README*, *.TXT or any words\" title=\"Press / to search\">";
  h += "<button type=\"submit\">Search</button></form></header>\n";
  h += "<noscript><p class=\"lead noscript\">The search needs JavaScript; "
       "every page can still be reached by its links.</p></noscript>\n";
  h += "<section id=\"results\" aria-live=\"polite\" hidden></section>\n";
  if (!trail.empty()) h += "<nav class=\"crumbs\" aria-label=\"Where you are\">" + trail + "</nav>\n";
  h += "<main id=\"main\">\n";
  return h;
}

std::string page_end() {
  return "</main>\n<footer>Written by korvel-db export.</footer>\n</body>\n</html>\n";
}

std::string part_name(const std::string& base, int part) {
  std::size_t slash = base.rfind('/');
  std::string file = slash == std::string::npos ? base : base.substr(slash + 1);
  // Base "d/12" gives "12.html" for part 1 and "12-2.html" for part 2. The folder is dropped
  // because parts link to each other from within it.
  return file + (part > 1 ? "-" + std::to_string(part) : "") + ".html";
}

namespace {

void start_part(split_page& p) {
  // Raised before head is called, so head sees numbers from 1.
  ++p.part;
  p.rows_in_part = 0;
  p.text = p.head(p.part);
}

// Closes the part in hand, with a link to the next one when `more`.
bool write_part(split_page& p, bool more) {
  // The table is closed first, so the links stand outside it.
  p.text += p.tail;
  if (p.part > 1 || more) {
    p.text += "<nav class=\"steps\" aria-label=\"Parts of this page\">";
    p.text += p.part > 1 ? "<a rel=\"prev\" href=\"" + part_name(p.base, p.part - 1) + "\">\u2190 Part " +
                               std::to_string(p.part - 1) + "</a>"
                         : "<span></span>";
    p.text += "<span>Part " + std::to_string(p.part) + "</span>";
    p.text += more ? "<a rel=\"next\" href=\"" + part_name(p.base, p.part + 1) + "\">Part " +
                         std::to_string(p.part + 1) + " \u2192</a>"
                   : "<span></span>";
    p.text += "</nav>\n";
  }
  p.text += p.foot(p.part);
  std::size_t slash = p.base.rfind('/');
  // Puts back the folder that part_name drops: "d/12" gives "d/".
  std::string folder = slash == std::string::npos ? "" : p.base.substr(0, slash + 1);
  bool ok = site_write(*p.folder, folder + part_name(p.base, p.part), p.text);
  p.text.clear();
  return ok;
}

}  // namespace

int split_add(split_page& p, const std::string& row) {
  if (p.part == 0) start_part(p);
  // The limit is 921600 bytes, head included: with 921000 in hand, a 700-byte row starts a new
  // part. A part without rows is never cut, so an oversized row goes in whole.
  if (p.rows_in_part > 0 && p.text.size() + row.size() > page_part_limit) {
    // The result can be dropped: the error stays in the folder, so the write in split_finish fails
    // too.
    write_part(p, true);
    start_part(p);
  }
  p.text += row;
  ++p.rows;
  ++p.rows_in_part;
  return p.part;
}

bool split_finish(split_page& p) {
  if (p.part == 0) start_part(p);
  return write_part(p, false);
}
