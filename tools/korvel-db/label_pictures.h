// label_pictures.h: the label pictures of a web catalogue: for each
// diskette, the label the program prints for it (print/labels.h, with the
// printer type 0 sequences unless told) drawn by the renderer as one PNG
// of the label's size (3.5 x 1 inch at 150 pixels an inch).
//
// One render job takes every label in turn; each label is six lines, so
// each is one page, and page n is the n-th label added.  Memory holds one
// or two pages, whatever the number of labels.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/render.h"
#include "site_folder.h"

struct label_pictures {
  site_folder* folder = nullptr;
  render_output output;
  render_job_ptr job;
  std::vector<std::string> paths;  // the file of each label added, in order
  site_file file;
  std::string error;  // the renderer's message when it could not start
};

// Starts the job; false with error set (no usable font).
bool labels_start(label_pictures& l, site_folder& f, int printer_type);
// The label of the record in the catalogue's field buffers (catalogue/
// fields.h), to be written as `path` of the site.
bool labels_add(label_pictures& l, const std::string& path);
// The last labels out.  False after a failure (the folder's error, or the
// renderer's in l.error).
bool labels_finish(label_pictures& l);

// Pixel size of a label picture.
constexpr int label_picture_width = 525, label_picture_height = 150;
