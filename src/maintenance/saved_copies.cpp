// saved_copies.cpp: the re-order's saved copies (see saved_copies.h).
#include "maintenance/saved_copies.h"

#include "maintenance/files.h"
#include "platform/dosfs.h"
#include "toolkit/settings.h"

bool saved_copies_present() {
  return file_exists(data_file_path(saved_data_name)) && file_exists(data_file_path(saved_index_name));
}

bool saved_copies_restore() {
  const std::pair<std::string, std::string> files[] = {
      {data_file_path(saved_data_name), data_file_of(catalogue_path)},
      {data_file_path(saved_index_name), index_file_of(catalogue_path)}};
  for (const auto& [saved, target] : files) {
    // A copy needs room, and a failed re-order may have met a full disk:
    // then the saved copy itself is renamed over the catalogue's file,
    // which needs none (the saved copy is used up).
    if (!copy_file_over(saved, target) && dos_replace(saved.c_str(), target.c_str()) != 0) return false;
  }
  // The files are whole again: a marker of the interrupted run that had
  // them open says nothing of them any more.
  dos_delete(marker_file_of(catalogue_path).c_str());
  return true;
}
