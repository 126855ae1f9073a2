// label_pictures.cpp: labels drawn to PNG files of the site
// (label_pictures.h).
#include "label_pictures.h"

#include "print/labels.h"

// Wires the renderer's output callbacks to the site's files, so that label bytes fed to one job
// come out as a PNG per page. The order is labels_start, labels_add for each label, labels_finish.
// The callbacks hold a reference to l, which must stay in place until the job is done.
bool labels_start(label_pictures& l, site_folder& f, int printer_type) {
  l.folder = &f;
  l.output.open = [&l](int64_t page, bool) {
    if (page < 1 || static_cast<std::size_t>(page) > l.paths.size()) return false;
    return site_open(*l.folder, l.file, l.paths[static_cast<std::size_t>(page - 1)]);
  };
  l.output.write = [&l](const unsigned char* data, std::size_t n) { return site_append(l.file, data, n); };
  l.output.close = [&l]() { return site_close(l.file); };
  render_options o;
  o.type = printer_type;
  o.paper = paper_kind::label;
  o.format = render_format::png;
  o.dpi = 150;
  o.gray = true;
  l.job = render_start(o, l.output, l.error);
  return l.job != nullptr;
}

bool labels_add(label_pictures& l, const std::string& path) {
  // Stored before feeding, because the renderer may open this page while it takes the bytes.
  l.paths.push_back(path);
  if (!render_feed(*l.job, disk_label_bytes())) {
    if (!render_output_failed(*l.job)) l.error = render_error(*l.job);
    return false;
  }
  return true;
}

bool labels_finish(label_pictures& l) {
  render_report report;
  if (!render_finish(*l.job, report)) {
    if (!render_output_failed(*l.job)) l.error = render_error(*l.job);
    return false;
  }
  return !l.folder->failed();
}
