// image_view.cpp: the image of the diskette on display in Thumb thru -- its
// path in the status line's lower frame, and I, the file manager on that
// image as drive A: (read-only, as every image is).
//
// The image catalogue's entries are read when a browse starts (one open of
// it per key looked up) and trusted only for a disk record whose mark they
// carry (images/images.h), so an entry left over from a crash, or from a
// diskette renumbered or replaced since, is never shown.  Drive A: is given
// back exactly as it was (its mapping, changer and directory) when the file
// manager ends.
#include <map>
#include <string>
#include <utility>

#include "browse/session.h"
#include "filemgr/file_manager.h"
#include "images/images.h"
#include "platform/changer.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/image_digest.h"
#include "screen/keys.h"
#include "toolkit/settings.h"
#include "toolkit/status.h"

namespace {

std::map<std::pair<std::string, std::string>, image_entry> entries;  // by (tray, diskno)

constexpr std::size_t notice_cells = 70;

// The entry of the disk record on display, or null.
const image_entry* shown_entry(const browse_session& s) {
  if (!s.on_display || s.shown.size() < static_cast<std::size_t>(field_count)) return nullptr;
  if (s.shown[25].empty() || s.shown[25][0] != 'H') return nullptr;
  auto it = entries.find({s.shown[1], s.shown[0]});
  if (it == entries.end() || it->second.mark != images_mark_of(s.shown)) return nullptr;
  return &it->second;
}

std::string image_name(const image_entry& e) {
  return e.image.member.empty() ? e.image.path : e.image.path + ":" + e.image.member;
}

// Cut from the left, so that the file's own name stays in view.
std::string cut_left(const std::string& text, std::size_t cells) {
  std::string cp = cp437_from_utf8(text);
  if (cp.size() <= cells) return text;
  return "..." + text.substr(text.size() - (cells - 3));
}

}  // namespace

void image_view_load() {
  entries.clear();
  std::vector<image_entry> all;
  if (images_all(catalogue_path, all, false) != 0) return;
  images_take_note();
  for (image_entry& e : all) entries[{e.tray, e.diskno}] = std::move(e);
}

void image_view_notice(const browse_session& s) {
  const image_entry* e = shown_entry(s);
  if (!e) return;
  std::string problem = host_file_problem(e->image.path);
  std::string text = problem.empty() ? "Image: " + image_name(*e)
                                     : "Image no longer there: " + image_name(*e);
  status_notice(cut_left(text, notice_cells - 2).c_str());
}

void browse_image(browse_session& s) {
  const image_entry* e = shown_entry(s);
  if (!e) {
    beep();
    status_wait("No image is on file for this diskette ... Press any key");
    return;
  }
  changer_image image;
  std::string why;
  if (!image_locate(e->image.path, e->image.member, image, why)) {
    beep();
    status_wait_text("The image " + image_name(*e) + " " + why);
    return;
  }
  drive_source* a = drives_source(0);
  drive_source saved = *a;
  changer_load(0, {image});
  char filter[36] = "A:\\*.*";
  file_manager(filter, sizeof filter, browse_count);
  *a = saved;
  display_current(s);
}

void image_view_forget(const browse_session& s) {
  if (s.on_display || s.shown.size() < static_cast<std::size_t>(field_count) || s.shown[25] != "H") return;
  const std::string& diskno = s.shown[0];
  const std::string& tray = s.shown[1];
  entries.erase({tray, diskno});
  int rc = images_forget(catalogue_path, tray, diskno);
  std::string note = images_take_note();
  if (rc != 0) note += (note.empty() ? "" : "; ") + images_problem();
  if (!note.empty()) status_wait_text(note);
}
