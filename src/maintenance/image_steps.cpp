// image_steps.cpp: the image catalogue's side of the database utilities
// (see image_steps.h).
#include "maintenance/image_steps.h"

#include <utility>

#include "engine/engine.h"
#include "images/images.h"
#include "screen/keys.h"
#include "toolkit/settings.h"
#include "toolkit/status.h"

namespace {

void tell(int rc) {
  std::string note = images_take_note();
  if (rc < 0) note += (note.empty() ? "" : "; ") + images_problem();
  if (note.empty()) return;
  beep();
  status_wait_text(note);
}

}  // namespace

void images_after_rebuild(db_handle* catalogue) {
  index_handle* idex1 = index_find(catalogue, "Idex1");
  if (!idex1) return;
  tell(images_tidy(catalogue_path, catalogue, idex1));
}

void images_after_reorder(const std::string& tray, const std::vector<image_renumbering>& moves) {
  tell(images_renumber(catalogue_path, tray, moves));
}

void images_after_destroy() { tell(images_destroy(catalogue_path)); }
