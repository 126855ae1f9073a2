// label_pictures.cpp: labels drawn to PNG files of the site
// (label_pictures.h), through the renderer plugin's streaming job.
#include "label_pictures.h"

#include "platform/plugin.h"
#include "print/labels.h"
#include "render/paper.h"
#include "render/plugin.h"

namespace {

constexpr const char* plugin_file = "korvel-render.so";

template <typename F>
F entry(const char* name, std::string& why) {
  return reinterpret_cast<F>(plugin_symbol(plugin_file, name, why));
}

int32_t sink_open(void* context, int64_t page, int32_t) {
  label_pictures& l = *static_cast<label_pictures*>(context);
  if (page < 1 || static_cast<std::size_t>(page) > l.paths.size()) return 0;
  return site_open(*l.folder, l.file, l.paths[static_cast<std::size_t>(page - 1)]) ? 1 : 0;
}

int32_t sink_write(void* context, const unsigned char* data, size_t n) {
  label_pictures& l = *static_cast<label_pictures*>(context);
  return site_append(l.file, data, n) ? 1 : 0;
}

int32_t sink_close(void* context) {
  label_pictures& l = *static_cast<label_pictures*>(context);
  return site_close(l.file) ? 1 : 0;
}

}  // namespace

label_pictures::~label_pictures() {
  if (!job) return;
  std::string why;
  if (auto abandon = entry<korvel_render_stream_abandon_fn>(KORVEL_RENDER_STREAM_ABANDON, why)) abandon(job);
}

bool labels_start(label_pictures& l, site_folder& f, int printer_type) {
  l.folder = &f;
  std::string why;
  auto start = entry<korvel_render_stream_start_fn>(KORVEL_RENDER_STREAM_START, why);
  if (!start) {
    l.error = "the label pictures need the renderer: " + why;
    return false;
  }
  const korvel_render_stream_request request{korvel_render_plugin_version, printer_type,
                                             static_cast<int32_t>(paper_kind::label), 1, 150, 1};
  const korvel_render_sink sink{&l, sink_open, sink_write, sink_close};
  char message[512] = "";
  l.job = start(&request, &sink, message, sizeof message);
  if (!l.job) l.error = message;
  return l.job != nullptr;
}

bool labels_add(label_pictures& l, const std::string& path) {
  std::string why;
  auto feed = entry<korvel_render_stream_feed_fn>(KORVEL_RENDER_STREAM_FEED, why);
  if (!feed) {
    l.error = why;
    return false;
  }
  l.paths.push_back(path);
  const std::string bytes = disk_label_bytes();
  char message[512] = "";
  int32_t output_failed = 0;
  if (feed(l.job, bytes.data(), bytes.size(), message, sizeof message, &output_failed) == 1) return true;
  if (!output_failed) l.error = message;
  return false;
}

bool labels_finish(label_pictures& l) {
  std::string why;
  auto finish = entry<korvel_render_stream_finish_fn>(KORVEL_RENDER_STREAM_FINISH, why);
  if (!finish) {
    l.error = why;
    return false;
  }
  int64_t pages = 0;
  char message[512] = "";
  int32_t output_failed = 0;
  void* job = l.job;
  l.job = nullptr;  // finish frees it whatever happens
  if (finish(job, &pages, message, sizeof message, &output_failed) != 1) {
    if (!output_failed) l.error = message;
    return false;
  }
  return !l.folder->failed();
}
