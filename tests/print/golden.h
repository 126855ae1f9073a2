// Goldens shared by the printing tests: the byte streams of the report
// formats and of the catalogued-diskette label and alignment pattern,
// written out from the printed formats with the stream builder of
// fixture.h.
#pragma once
#include <string>

#include "print/fixture.h"

// Field numbers of a record (0-based).
enum field_number { f_diskno, f_tray, f_title, f_cat, f_sub, f_mo, f_da, f_yr, f_vol, f_files, f_dirs,
             f_used, f_avail, f_name, f_type, f_date, f_time, f_size, f_labeldate = 22,
             f_comment1, f_comment2, f_header, f_rec_type };

// One report: its code (1 detail, 2 disks, 3 files), title, selection
// ("" for ALL) and the date the headers carry.
struct report {
  int code;
  std::string title, selection, date;
  stream s;

  report(int c, std::string t, std::string sel, std::string d)
      : code(c), title(std::move(t)), selection(sel.empty() ? "ALL" : sel), date(std::move(d)) {}

  static std::string size_text(const record& r) {
    if (!r[f_type].empty() && r[f_type][0] == 'V') return "<VOL ID>";
    if (!r[f_type].empty() && r[f_type][0] == 'D') return "<DIR>";
    return r[f_size];
  }

  void header(const record& r) {
    s.rep(40 - static_cast<int>(title.size()) / 2).line(title);
    if (code == 1) {
      s.text(date).rep(60).line(format("Page %d", s.page));
      s.rep(80, '=').end();
      s.line("Disk title-> " + r[f_title]);
      s.line(format("  Disk #: %-3s     Tray: %-3s                        Cataloged on: %9s",
                    r[f_diskno].c_str(), r[f_tray].c_str(), r[f_labeldate].c_str()));
      s.line(format("Category: %-15s                               Subject: %-15s", r[f_cat].c_str(),
                    r[f_sub].c_str()));
      s.rep(28, '-').text(" Diskette Statistics ").rep(30, '-').end();
      s.line(format("Volume Label: %-15s                        Created on: %2s/%2s/%2s",
                    r[f_vol].c_str(), r[f_mo].c_str(), r[f_da].c_str(), r[f_yr].c_str()));
      s.line(format("  Bytes used: %-8s                                     Free: %-8s",
                    r[f_used].c_str(), r[f_avail].c_str()));
      s.line(format("  # of Files: %-8s                          Sub-directories: %-8s",
                    r[f_files].c_str(), r[f_dirs].c_str()));
      s.rep(80, '=').end();
      s.line(format("  --> %-55s <--", r[f_comment1].c_str()));
      s.rep(80, '-').end();
      return;
    }
    s.line(format("%8s   Selection Criteria = %-30.30s         Page %d", date.c_str(),
                  selection.c_str(), s.page));
    s.rep(80, '=').end();
    if (code == 2) {
      s.line("Try# Dsk#            Title               Category       Subject      Date   Typ");
      s.line("---  ---  ---------------------------  ------------  ------------  -------- ---");
    } else {
      s.line("Try# Dsk#    Filename      Size      Date                   Comment");
      s.line("---  ---   ------------  --------  --------  -----------------------------------");
    }
  }

  void file_headings() {
    s.line(" FILENAME      SIZE       DATE                       Comment");
    s.line("------------  --------  --------  ----------------------------------------------");
  }

  // A line, and when the comment is longer than `width` its rest on the
  // next line after `indent` blanks.
  void with_comment(const std::string& lead, const std::string& gap, const std::string& c,
                    std::size_t width, int indent) {
    if (c.empty()) {
      s.line(lead);
    } else if (c.size() <= width) {
      s.line(lead + gap + c + std::string(width - c.size(), ' '));
    } else {
      s.line(lead + gap + c.substr(0, width));
      s.rep(indent).line(c.substr(width));
    }
  }

  void detail(const record& r) {
    if (code == 1) {
      with_comment(format("%-12s  %-8s  %-8s  ", r[f_name].c_str(), size_text(r).c_str(),
                          r[f_date].c_str()),
                   "", r[f_comment2], 46, 34);
    } else if (code == 2) {
      s.line(format("%3s %3s   %-27.27s  %-12.12s  %-12.12s  %-9s %s", r[f_tray].c_str(),
                    r[f_diskno].c_str(), r[f_title].c_str(), r[f_cat].c_str(), r[f_sub].c_str(),
                    r[f_labeldate].c_str(), r[f_rec_type].c_str()));
    } else {
      with_comment(format("%3s  %3s   %-12.12s  %-8s  %-8s", r[f_tray].c_str(), r[f_diskno].c_str(),
                          r[f_name].c_str(), size_text(r).c_str(), r[f_date].c_str()),
                   "  ", r[f_comment2], 35, 45);
    }
  }

  // A record after the first: a new page with its header once the line
  // counter has passed 58.
  void next_line(const record& r) {
    if (s.line_no > 58) {
      s.bytes += '\f';
      ++s.page;
      s.line_no = 1;
      header(r);
    }
    detail(r);
  }

  // An index listing or a walk over `records` (the first is printed after
  // the header, the others through next_line).
  std::string listing(const std::vector<record>& records, bool walk) {
    header(records.empty() ? record(27) : records.front());
    for (std::size_t i = 0; i < records.size(); ++i) i == 0 ? detail(records[i]) : next_line(records[i]);
    if (walk) {
      s.end().rep(33).text("-End of report-").ff();
    } else {
      s.rep(33).text("-End of report-").ff().end();
    }
    return s.bytes;
  }
};

// The alignment pattern and the label of one disk record.
inline void alignment(stream& s) {
  s.line_no = 1;
  s.code(reset);
  for (int i = 0; i < 5; ++i) s.line("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
  s.end();
  s.line_no = 1;
}

inline void disk_label(stream& s, const disk_values& d) {
  s.line_no = 1;
  s.code(reset);
  int l = static_cast<int>(d.title.size());
  if (l < 16) {
    s.code(dw_on).code(ul_on).code(bold_on).rep(1).rep(7 - l / 2).text(d.title).rep(8 - l / 2);
    if (l % 2 == 0) s.rep(1);
    s.end().code(ul_off).code(bold_off).code(dw_off).code(reset);
  } else {
    s.code(ul_on).code(bold_on).text("*").rep(16 - l / 2).text(d.title).rep(16 - l + l / 2);
    s.text("*").end().code(ul_off).code(bold_off);
  }
  s.code(reset).code(bold_on);
  s.line(format("Disk: %-3s    %-8s    Tray: %3s", d.diskno.c_str(), d.labeldate.c_str(),
                d.tray.c_str()));
  s.code(bold_off).code(cond_on);
  s.line(format("  Category: %15s       Subject: %15s", d.category.c_str(), d.subject.c_str()));
  s.code(ul_on).line(format("Bytes used: %15s    Bytes free: %15s", d.used.c_str(), d.avail.c_str()));
  s.code(ul_off);
  if (!d.comment1.empty()) {
    int c = static_cast<int>(d.comment1.size());
    s.code(bold_on).rep(30 - c / 2).text(d.comment1).end().end().code(bold_off);
  } else {
    s.end().end();
  }
  s.code(cond_off);
  s.line_no = 1;
}
