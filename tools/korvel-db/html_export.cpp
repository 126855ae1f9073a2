// html_export.cpp: `korvel-db export CATALOGUE --format html DIR`: the
// catalogue as a static web site that works from a folder, from file://
// or from any plain web server -- the collection (index.html: the trays
// with their diskettes and bytes), a page per tray (t/N.html: its
// diskettes in disk-number order), a page per diskette (d/N.html: its
// statistics, its label as the printer prints it, l/N.png, and its files)
// and the search index (s/N.js) that korvel.js searches in the browser.
//
// Three walks, so that memory stays flat whatever the catalogue's size:
//  1. Idex1a (disk number, tray, record kind), every record read: the disk
//     records' numbers and trays (a few dozen bytes each), the trays'
//     counts and bytes.  They are sorted: trays by number, the diskettes
//     of a tray by number (numbers compare as numbers, then as text
//     without regard to case), which numbers the pages.
//  2. Idex1a again: in that order each disk record comes first and its
//     file records after it, so each diskette page, its label and its
//     part of the search index are written as the walk goes; the row of
//     each diskette for its tray's page goes to a spill file.
//  3. The tray pages from the spill file, in the sorted order, then the
//     collection page.
// A file record whose diskette has no disk record is left out (and
// counted in a warning).  Pages, search-index parts and the spill hold at
// most about a megabyte each in memory.
//
// The site is written into a staging folder and moved into DIR only when
// complete (site_folder.h); the catalogue is only read, and locked while
// it is.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "catalogue/fields.h"
#include "engine/engine.h"
#include "exchange.h"
#include "html_text.h"
#include "label_pictures.h"
#include "site_folder.h"
#include "site_pages.h"
#include "tool_database.h"
#include "toolkit/settings.h"
#include "web_assets.h"

namespace {

// The most bytes of a search-index part, and of one diskette's names in
// one entry of it.
constexpr std::size_t index_part_limit = 900 * 1024;
constexpr std::size_t index_entry_limit = 512 * 1024;

// Field numbers of the catalogue record.
enum : std::size_t {
  f_diskno, f_disktray, f_disktitle, f_disk_cat, f_disk_sub, f_datemo, f_dateda, f_dateyr, f_volumeid,
  f_no_files, f_no_dir, f_used, f_avail, f_filename, f_type, f_date, f_time, f_size, f_read, f_hidden,
  f_system, f_archive, f_labeldate, f_comment1, f_comment2, f_header, f_rec_type
};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A number kept as text, for sorting: numbers first, by value, then by
// the text without regard to case.
struct number_key {
  bool digits = false;
  unsigned long long value = 0;
  std::string folded;
};
number_key key_of(std::string_view text) {
  number_key k;
  k.value = leading_number(text, &k.digits);
  k.folded = upper(text);
  return k;
}
bool key_less(const number_key& a, const number_key& b) {
  if (a.digits != b.digits) return a.digits;
  if (a.value != b.value) return a.value < b.value;
  return a.folded < b.folded;
}

struct tray_info {
  std::string text;  // as stored (of the first disk seen)
  number_key key;
  uint32_t disks = 0;
  uint64_t used = 0, avail = 0, files = 0;
  int rank = 0;  // from 1, in sorted order: t/RANK.html
};

struct disk_info {
  uint32_t tray = 0;         // index into trays
  uint32_t number_at = 0;    // its number's text in the arena
  uint32_t number_size = 0;
  uint64_t value = 0;        // the number's leading digits
  bool digits = false;
  uint64_t row_at = 0;       // its row of the tray page in the spill file
  uint32_t row_size = 0;
};

struct exporter {
  tool_database& d;
  site_folder folder;
  page_frame frame;
  std::vector<tray_info> trays;
  std::map<std::string, uint32_t> tray_of_text;  // folded text -> index
  std::vector<disk_info> disks;                  // in Idex1a order
  std::string arena;                             // the disks' numbers
  std::vector<uint32_t> order;                   // disks in page order
  std::vector<uint32_t> seq;                     // Idex1a place -> page number (from 1)
  int64_t records = 0, orphans = 0;
  std::string spill_path;
  int spill = -1;
  uint64_t spill_size = 0;
  // The search index.
  std::string index_part;
  int index_parts = 0;
  std::vector<char> buffer;
  std::vector<std::string_view> values;

  explicit exporter(tool_database& db) : d(db) {}
  ~exporter() {
    if (spill >= 0) ::close(spill);
  }

  std::string_view number_of(const disk_info& k) const { return {arena.data() + k.number_at, k.number_size}; }
  std::string_view v(std::size_t field) const { return field < values.size() ? values[field] : std::string_view(); }
  std::string h(std::size_t field) const {
    std::string out;
    append_html(out, v(field));
    return out;
  }
  bool disk_record() const { return !v(f_header).empty() && (v(f_header)[0] == 'H' || v(f_header)[0] == 'h'); }
};

std::string html(std::string_view cp437) {
  std::string out;
  append_html(out, cp437);
  return out;
}

// Pass 1: the disks and trays.
int16_t collect(exporter& x, index_handle* ix) {
  int16_t rc = cur_first(x.d.db, ix);
  while (rc == 1) {
    rc = tool_read_record(x.d.db, ix, x.d.field_names.size(), x.buffer, x.values);
    if (rc != 1) break;
    ++x.records;
    if (x.disk_record()) {
      std::string folded = upper(x.v(f_disktray));
      auto [it, fresh] = x.tray_of_text.try_emplace(folded, static_cast<uint32_t>(x.trays.size()));
      if (fresh) {
        tray_info t;
        t.text = std::string(x.v(f_disktray));
        t.key = key_of(t.text);
        x.trays.push_back(std::move(t));
      }
      tray_info& t = x.trays[it->second];
      ++t.disks;
      t.used += leading_number(x.v(f_used));
      t.avail += leading_number(x.v(f_avail));
      disk_info k;
      k.tray = it->second;
      k.number_at = static_cast<uint32_t>(x.arena.size());
      k.number_size = static_cast<uint32_t>(x.v(f_diskno).size());
      x.arena.append(x.v(f_diskno));
      k.value = leading_number(x.v(f_diskno), &k.digits);
      x.disks.push_back(k);
    }
    rc = cur_next(x.d.db, ix);
  }
  return rc;
}

void number_pages(exporter& x) {
  std::vector<uint32_t> tray_order(x.trays.size());
  for (uint32_t i = 0; i < tray_order.size(); ++i) tray_order[i] = i;
  std::sort(tray_order.begin(), tray_order.end(),
            [&](uint32_t a, uint32_t b) { return key_less(x.trays[a].key, x.trays[b].key); });
  for (std::size_t r = 0; r < tray_order.size(); ++r) x.trays[tray_order[r]].rank = static_cast<int>(r + 1);
  x.order.resize(x.disks.size());
  for (uint32_t i = 0; i < x.order.size(); ++i) x.order[i] = i;
  std::stable_sort(x.order.begin(), x.order.end(), [&](uint32_t a, uint32_t b) {
    const disk_info &p = x.disks[a], &q = x.disks[b];
    if (p.tray != q.tray) return x.trays[p.tray].rank < x.trays[q.tray].rank;
    if (p.digits != q.digits) return p.digits;
    if (p.value != q.value) return p.value < q.value;
    return upper(x.number_of(p)) < upper(x.number_of(q));
  });
  x.seq.resize(x.disks.size());
  for (std::size_t s = 0; s < x.order.size(); ++s) x.seq[x.order[s]] = static_cast<uint32_t>(s + 1);
}

std::string disk_href(uint32_t s) { return std::to_string(s) + ".html"; }

// The search index: an entry is appended to the part in hand, which is
// written out when the next entry would make it too large.
void index_flush(exporter& x) {
  if (x.index_part.empty()) return;
  site_write(x.folder, "s/" + std::to_string(x.index_parts) + ".js", "korvel_index_part([\n" + x.index_part + "]);\n");
  ++x.index_parts;
  x.index_part.clear();
}
void index_add(exporter& x, const std::string& entry) {
  if (!x.index_part.empty() && x.index_part.size() + entry.size() > index_part_limit) index_flush(x);
  x.index_part += entry;
  x.index_part += ",\n";
}

// One diskette being written (pass 2).
struct disk_page {
  bool open = false;
  uint32_t s = 0;
  std::string number_folded, tray_folded;
  std::string meta;      // the index entry's diskette fields, as JS
  std::string names, notes;
  int64_t first = 0;     // the first row of the entry in hand
  int64_t row = 0;       // rows written
  std::vector<int64_t> part_starts;
  bool detail = false;
  split_page page;
  std::string files_html;  // the tray row's file count
};

void index_entry(exporter& x, disk_page& p, bool last) {
  std::string e = "[" + std::to_string(p.s) + "," + p.meta + ",";
  if (last) {
    e += "[";
    for (std::size_t i = 0; i < p.part_starts.size(); ++i) e += (i ? "," : "") + std::to_string(p.part_starts[i]);
    e += "]";
  } else {
    e += "0";
  }
  e += "," + std::to_string(p.first) + ",[" + p.names + "],[" + p.notes + "]]";
  index_add(x, e);
  p.names.clear();
  p.notes.clear();
}

std::string stat(const char* caption, const std::string& value) {
  return "<dt>" + std::string(caption) + "</dt><dd>" + value + "</dd>";
}

void begin_disk(exporter& x, disk_page& p, uint32_t ordinal, bool label) {
  p = disk_page{};
  p.open = true;
  p.s = x.seq[ordinal];
  p.number_folded = upper(x.v(f_diskno));
  p.tray_folded = upper(x.v(f_disktray));
  p.detail = !x.v(f_rec_type).empty() && (x.v(f_rec_type)[0] == 'D' || x.v(f_rec_type)[0] == 'd');
  p.part_starts.push_back(0);
  const disk_info& k = x.disks[ordinal];
  const tray_info& t = x.trays[k.tray];
  const std::string no = x.h(f_diskno), tray = x.h(f_disktray), title = x.h(f_disktitle);
  p.meta.clear();
  for (std::size_t f : {f_disktray, f_diskno, f_disktitle, f_disk_cat, f_disk_sub, f_comment1}) {
    if (f != f_disktray) p.meta += ",";
    append_js_string(p.meta, x.v(f));
  }
  // Neighbours in the tray.
  std::string steps = "<nav class=\"steps\" aria-label=\"Diskettes of this tray\">";
  uint32_t s = p.s;
  auto neighbour = [&](uint32_t other, const char* rel, const char* arrow_before, const char* arrow_after) {
    const disk_info& o = x.disks[x.order[other - 1]];
    if (o.tray != k.tray) return std::string("<span></span>");
    return std::string("<a rel=\"") + rel + "\" href=\"" + disk_href(other) + "\">" + arrow_before + "Disk " +
           html(x.number_of(o)) + arrow_after + "</a>";
  };
  steps += s > 1 ? neighbour(s - 1, "prev", "\u2190 ", "") : "<span></span>";
  steps += "<a href=\"../t/" + std::to_string(t.rank) + ".html\">Tray " + tray + "</a>";
  steps += s < x.order.size() ? neighbour(s + 1, "next", "", " \u2192") : "<span></span>";
  steps += "</nav>\n";
  const std::string trail = "<a href=\"../index.html\">Collection</a> \u203a <a href=\"../t/" +
                            std::to_string(t.rank) + ".html\">Tray " + tray + "</a> \u203a Disk " + no;
  const std::string page_title = "Disk " + no + (title.empty() ? "" : ": " + title) + " \u2013 " + x.frame.site_title;
  std::string intro = "<h1>Disk " + no + (title.empty() ? "" : ": " + title) + "</h1>\n" + steps;
  intro += "<div class=\"statgroup\"><dl class=\"stats\">";
  intro += stat("Disk title-&gt;", title) + stat("Disk #:", no) + stat("Tray:", tray) +
           stat("Cataloged on:", x.h(f_labeldate)) + stat("Category:", x.h(f_disk_cat)) +
           stat("Subject:", x.h(f_disk_sub));
  intro += "</dl>\n<section><h2 class=\"stats\">Diskette Statistics</h2><dl class=\"stats\">";
  std::string created;
  if (!x.v(f_datemo).empty() || !x.v(f_dateda).empty() || !x.v(f_dateyr).empty())
    created = x.h(f_datemo) + "/" + x.h(f_dateda) + "/" + x.h(f_dateyr);
  intro += stat("Volume Label:", x.h(f_volumeid)) + stat("Created on:", created) +
           stat("Bytes used:", x.h(f_used)) + stat("Free:", x.h(f_avail)) + stat("# of Files:", x.h(f_no_files)) +
           stat("Sub-directories:", x.h(f_no_dir));
  intro += "</dl></section></div>\n";
  if (!x.v(f_comment1).empty()) intro += "<p class=\"comment t\">" + x.h(f_comment1) + "</p>\n";
  if (label)
    intro += "<figure class=\"label\"><img src=\"../l/" + std::to_string(s) + ".png\" width=\"" +
             std::to_string(label_picture_width) + "\" height=\"" + std::to_string(label_picture_height) +
             "\" alt=\"The printed label of disk " + no + "\"><figcaption>The label as the printer prints it"
             "</figcaption></figure>\n";
  const std::string files_head =
      "<h2>Files</h2>\n<div class=\"scroll\"><table>\n<thead><tr><th scope=\"col\">FILENAME</th>"
      "<th scope=\"col\">SIZE</th><th scope=\"col\">DATE</th><th scope=\"col\">TIME</th>"
      "<th scope=\"col\" title=\"Read-only, Hidden, System, Archive\">ATTR</th><th scope=\"col\">Comment</th>"
      "</tr></thead>\n<tbody>\n";
  const std::string site_title = x.frame.site_title;
  page_frame frame = x.frame;
  p.page.folder = &x.folder;
  p.page.base = "d/" + std::to_string(s);
  p.page.head = [frame, page_title, trail, intro, files_head, no, title](int part) {
    std::string head = page_begin(frame, "../", page_title, trail);
    if (part == 1) return head + intro + files_head;
    return head + "<h1>Disk " + no + (title.empty() ? "" : ": " + title) + " (part " + std::to_string(part) +
           ")</h1>\n" + files_head;
  };
  p.page.tail = "</tbody>\n</table></div>\n";
  p.page.foot = [steps](int) { return steps + page_end(); };

  // Its row on the tray page (the file count is the diskette's own).
  std::string row = "<tr><td class=\"n\"><a href=\"../d/" + disk_href(s) + "\">" + no + "</a></td><td class=\"t\">" +
                    title + "</td><td class=\"t\">" + x.h(f_disk_cat) + "</td><td class=\"t\">" + x.h(f_disk_sub) +
                    "</td><td class=\"t\">" + x.h(f_volumeid) + "</td><td class=\"n\">" + x.h(f_used) +
                    "</td><td class=\"n\">" + x.h(f_avail) + "</td><td class=\"n\">" + x.h(f_no_files) +
                    "</td><td>" + x.h(f_labeldate) + "</td><td class=\"t\">" + x.h(f_comment1) + "</td></tr>\n";
  disk_info& mine = x.disks[ordinal];
  mine.row_at = x.spill_size;
  mine.row_size = static_cast<uint32_t>(row.size());
  if (!x.folder.failed()) {
    const char* data = row.data();
    std::size_t n = row.size();
    while (n > 0) {
      ssize_t w = ::write(x.spill, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        x.folder.error = "cannot write in " + x.folder.dir + ": " + std::strerror(w < 0 ? errno : ENOSPC);
        break;
      }
      data += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  x.spill_size += row.size();
}

void add_file(exporter& x, disk_page& p) {
  std::string size;
  std::string_view type = x.v(f_type);
  if (!type.empty() && (type[0] == 'V' || type[0] == 'v'))
    size = "&lt;VOL ID&gt;";
  else if (!type.empty() && (type[0] == 'D' || type[0] == 'd'))
    size = "&lt;DIR&gt;";
  else
    size = x.h(f_size);
  std::string attributes;
  const std::pair<std::size_t, char> flags[] = {{f_read, 'R'}, {f_hidden, 'H'}, {f_system, 'S'}, {f_archive, 'A'}};
  for (auto [field, letter] : flags)
    if (!x.v(field).empty() && x.v(field)[0] == '*') attributes += letter;
  const int64_t row = p.row++;
  std::string tr = "<tr id=\"f" + std::to_string(row) + "\"><td class=\"name\">" + x.h(f_filename) +
                   "</td><td class=\"n\">" + size + "</td><td>" + x.h(f_date) + "</td><td>" + x.h(f_time) +
                   "</td><td>" + attributes + "</td><td class=\"t\">" + x.h(f_comment2) + "</td></tr>\n";
  int before = p.page.part;
  int part = split_add(p.page, tr);
  if (part != before && before != 0) p.part_starts.push_back(row);
  // The search index.
  if (p.names.size() + p.notes.size() > index_entry_limit) {
    index_entry(x, p, false);
    p.first = row;
  }
  if (!p.names.empty()) p.names += ',';
  append_js_string(p.names, x.v(f_filename));
  if (!x.v(f_comment2).empty()) {
    if (!p.notes.empty()) p.notes += ',';
    p.notes += std::to_string(row - p.first) + ",";
    append_js_string(p.notes, x.v(f_comment2));
  }
}

void end_disk(exporter& x, disk_page& p) {
  if (!p.open) return;
  if (p.row == 0) {
    p.page.tail = "</tbody>\n</table></div>\n<p>" +
                  std::string(p.detail ? "No files are listed for this diskette."
                                       : "Catalogued in summary: its files are not listed.") +
                  "</p>\n";
    // The table is left out when it would be empty.
    auto head = p.page.head;
    p.page.head = [head](int part) {
      std::string h = head(part);
      std::size_t at = h.rfind("<h2>Files</h2>");
      return at == std::string::npos ? h : h.substr(0, at);
    };
    p.page.tail = p.page.tail.substr(p.page.tail.find("<p>"));
  }
  split_finish(p.page);
  index_entry(x, p, true);
  p.open = false;
}

// Pass 2.
int16_t write_disks(exporter& x, index_handle* ix, label_pictures* labels, tool_progress& progress) {
  disk_page p;
  uint32_t ordinal = 0;
  int64_t done = 0;
  int16_t rc = cur_first(x.d.db, ix);
  while (rc == 1 && !x.folder.failed()) {
    rc = tool_read_record(x.d.db, ix, x.d.field_names.size(), x.buffer, x.values);
    if (rc != 1) break;
    if (x.disk_record()) {
      end_disk(x, p);
      if (labels) {
        for (int i = 0; i < field_count; ++i)
          field_set(field_buffer(i), std::string(x.v(static_cast<std::size_t>(i))).c_str());
        if (!labels_add(*labels, "l/" + std::to_string(x.seq[ordinal]) + ".png")) break;
      }
      begin_disk(x, p, ordinal++, labels != nullptr);
    } else if (p.open && upper(x.v(f_diskno)) == p.number_folded && upper(x.v(f_disktray)) == p.tray_folded) {
      add_file(x, p);
      ++x.trays[x.disks[ordinal - 1].tray].files;
    } else {
      ++x.orphans;
    }
    progress.update(++done);
    rc = cur_next(x.d.db, ix);
  }
  if (rc != 1) end_disk(x, p);
  return rc;
}

std::string tray_caption(const tray_info& t) { return t.text.empty() ? "(no tray)" : html(t.text); }

// Pass 3: the tray pages.
void write_trays(exporter& x) {
  std::vector<const tray_info*> ranked(x.trays.size());
  for (const tray_info& t : x.trays) ranked[static_cast<std::size_t>(t.rank - 1)] = &t;
  std::size_t at = 0;
  std::string row;
  for (std::size_t r = 0; r < ranked.size() && !x.folder.failed(); ++r) {
    const tray_info& t = *ranked[r];
    const std::string name = tray_caption(t);
    std::string steps = "<nav class=\"steps\" aria-label=\"Trays\">";
    steps += r > 0 ? "<a rel=\"prev\" href=\"" + std::to_string(r) + ".html\">\u2190 Tray " +
                         tray_caption(*ranked[r - 1]) + "</a>"
                   : "<span></span>";
    steps += "<a href=\"../index.html\">All trays</a>";
    steps += r + 1 < ranked.size() ? "<a rel=\"next\" href=\"" + std::to_string(r + 2) + ".html\">Tray " +
                                         tray_caption(*ranked[r + 1]) + " \u2192</a>"
                                   : "<span></span>";
    steps += "</nav>\n";
    split_page page;
    page.folder = &x.folder;
    page.base = "t/" + std::to_string(t.rank);
    page_frame frame = x.frame;
    const std::string title = "Tray " + name + " \u2013 " + x.frame.site_title;
    const std::string trail = "<a href=\"../index.html\">Collection</a> \u203a Tray " + name;
    const std::string lead = "<p class=\"lead\">" + std::to_string(t.disks) + (t.disks == 1 ? " diskette, " : " diskettes, ") +
                             std::to_string(t.used) + " bytes used, " + std::to_string(t.avail) + " bytes free</p>\n";
    page.head = [frame, title, trail, name, lead, steps](int part) {
      return page_begin(frame, "../", title, trail) + "<h1>Tray " + name +
             (part > 1 ? " (part " + std::to_string(part) + ")" : "") + "</h1>\n" + lead + steps +
             "<div class=\"scroll\"><table>\n<thead><tr><th scope=\"col\">Disk #</th><th scope=\"col\">Title</th>"
             "<th scope=\"col\">Category</th><th scope=\"col\">Subject</th><th scope=\"col\">Volume label</th>"
             "<th scope=\"col\">Bytes used</th><th scope=\"col\">Bytes free</th><th scope=\"col\">Files</th>"
             "<th scope=\"col\">Cataloged on</th><th scope=\"col\">Comment</th></tr></thead>\n<tbody>\n";
    };
    page.tail = "</tbody>\n</table></div>\n";
    page.foot = [steps](int) { return steps + page_end(); };
    for (; at < x.order.size() && x.disks[x.order[at]].tray == static_cast<uint32_t>(&t - x.trays.data()); ++at) {
      const disk_info& k = x.disks[x.order[at]];
      row.resize(k.row_size);
      ssize_t n = ::pread(x.spill, row.data(), k.row_size, static_cast<off_t>(k.row_at));
      if (n != static_cast<ssize_t>(k.row_size)) {
        x.folder.error = "cannot read back " + x.spill_path + ": " + std::strerror(n < 0 ? errno : EIO);
        return;
      }
      split_add(page, row);
    }
    split_finish(page);
  }
}

void write_collection(exporter& x) {
  std::vector<const tray_info*> ranked(x.trays.size());
  for (const tray_info& t : x.trays) ranked[static_cast<std::size_t>(t.rank - 1)] = &t;
  uint64_t files = 0;
  for (const tray_info& t : x.trays) files += t.files;
  split_page page;
  page.folder = &x.folder;
  page.base = "index";
  page_frame frame = x.frame;
  std::string lead;
  if (x.disks.empty())
    lead = "<p class=\"lead\">The catalogue holds no diskettes.</p>\n";
  else
    lead = "<p class=\"lead\">" + std::to_string(x.disks.size()) + (x.disks.size() == 1 ? " diskette in " : " diskettes in ") +
           std::to_string(x.trays.size()) + (x.trays.size() == 1 ? " tray, " : " trays, ") + std::to_string(files) +
           (files == 1 ? " file listed" : " files listed") + "</p>\n";
  const bool empty = x.disks.empty();
  page.head = [frame, lead, empty](int part) {
    std::string h = page_begin(frame, "", frame.site_title, part > 1 ? "<a href=\"index.html\">Collection</a>" : "") +
                    "<h1>" + frame.site_title + "</h1>\n" + lead;
    if (!empty)
      h += "<div class=\"scroll\"><table>\n<thead><tr><th scope=\"col\">Tray</th><th scope=\"col\">Diskettes</th>"
           "<th scope=\"col\">Bytes used</th><th scope=\"col\">Bytes free</th><th scope=\"col\">Files listed</th>"
           "</tr></thead>\n<tbody>\n";
    return h;
  };
  page.tail = empty ? "" : "</tbody>\n</table></div>\n";
  page.foot = [](int) { return page_end(); };
  for (const tray_info* t : ranked)
    split_add(page, "<tr><td><a href=\"t/" + std::to_string(t->rank) + ".html\">Tray " + tray_caption(*t) +
                        "</a></td><td class=\"n\">" + std::to_string(t->disks) + "</td><td class=\"n\">" +
                        std::to_string(t->used) + "</td><td class=\"n\">" + std::to_string(t->avail) +
                        "</td><td class=\"n\">" + std::to_string(t->files) + "</td></tr>\n");
  split_finish(page);
}

bool is_catalogue(const tool_database& d) {
  if (d.field_names.size() != static_cast<std::size_t>(field_count)) return false;
  for (int i = 0; i < field_count; ++i)
    if (upper(d.field_names[static_cast<std::size_t>(i)]) != upper(field_names[i])) return false;
  return true;
}

}  // namespace

int command_export_html(const tool_target& t, const exchange_request& r) {
  tool_database d;
  // The database alone, without the index directory that open() reads (it
  // reads the whole index file): the site needs only the field names and
  // Idex1a, so memory stays flat at any size.
  if (int code = d.open_database("export", t, tool_buffers, false)) return code;
  if (const char* const* names = db_field_names(d.db))
    for (int16_t i = 0; i < db_field_count(d.db); ++i) d.field_names.push_back(names[i]);
  if (!is_catalogue(d)) {
    tool_fail("export", "--format html needs a Korvel catalogue (the program's 27 fields)");
    return d.finish(1);
  }
  index_handle* ix = index_find(d.db, "Idex1a");
  if (!ix) {
    tool_fail("export", "index \"Idex1a\": " + tool_engine_message());
    return d.finish(1);
  }
  exporter x(d);
  append_html_utf8(x.frame.site_title, r.title);
  if (!site_prepare(x.folder, r.output, {"d", "t", "l", "s"})) {
    tool_fail("export", x.folder.error);
    return d.finish(1);
  }
  auto stopped = [&](const std::string& why) {
    tool_fail("export", why + "; " + x.folder.dir + " is left as it was");
    return d.finish(1);
  };
  x.spill_path = x.folder.staging + "/.rows";
  x.spill = ::open(x.spill_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (x.spill < 0) return stopped("cannot write in " + x.folder.dir + ": " + std::strerror(errno));

  if (collect(x, ix) == -1) return stopped("reading the records: " + tool_engine_message());
  number_pages(x);

  std::unique_ptr<label_pictures> labels;
  if (r.labels && !x.disks.empty()) {
    labels = std::make_unique<label_pictures>();
    if (!labels_start(*labels, x.folder, current_printer))
      return stopped("cannot draw the labels: " + labels->error + " (--no-labels leaves them out)");
  }
  tool_progress progress;
  progress.begin(x.records, "records");
  int16_t rc = write_disks(x, ix, labels.get(), progress);
  progress.end();
  if (rc == -1) return stopped("reading the records: " + tool_engine_message());
  if (labels && !x.folder.failed() && !labels_finish(*labels) && !x.folder.failed())
    return stopped("cannot draw the labels: " + labels->error);
  if (labels && !labels->error.empty() && !x.folder.failed()) return stopped("cannot draw the labels: " + labels->error);
  index_flush(x);
  site_write(x.folder, "s/parts.js", "var korvel_part_count = " + std::to_string(x.index_parts) + ";\n");
  write_trays(x);
  write_collection(x);
  site_write(x.folder, "korvel.css", web_asset_css);
  site_write(x.folder, "korvel.js", web_asset_js);
  ::close(x.spill);
  x.spill = -1;
  if (x.folder.failed()) return stopped(x.folder.error);
  if (!site_commit(x.folder)) {
    tool_fail("export", x.folder.error);
    return d.finish(1);
  }
  if (x.orphans > 0)
    std::fprintf(stderr, "korvel-db: export: warning: %lld file records without a disk record of their diskette were left out\n",
                 static_cast<long long>(x.orphans));
  return d.finish(0);
}
