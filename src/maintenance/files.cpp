// files.cpp: names, sizes, free space, committing and quiet copies of the
// data directory's files (see files.h).
#include "maintenance/files.h"

#include <cctype>

#include "filemgr/file_copy.h"
#include "maintenance/messages.h"
#include "platform/dosfs.h"
#include "screen/keys.h"
#include "toolkit/settings.h"
#include "toolkit/catalogue_screen.h"
#include "toolkit/status.h"

// Builds the file names of a database from its path, and measures, copies and checks room for
// those files. A size of -1 means the file could not be measured. database_size leaves such files
// out of its sum, so the total can be passed to space_enough as a byte count.
std::string data_file_path(const char* name) { return data_directory + "\\" + name; }

std::string data_file_of(const std::string& database) { return database + ".DB"; }
std::string index_file_of(const std::string& database) { return database + ".IDX"; }
std::string marker_file_of(const std::string& database) { return database + ".OPN"; }

bool file_exists(const std::string& path) { return dos_access(path.c_str(), 0) == 0; }

int64_t file_size(const std::string& path) {
  int h = dos_open(path.c_str(), 0);
  if (h < 0) return -1;
  // Seeking 0 bytes from the end returns the end position, which is the size.
  int32_t size = dos_seek(h, 0, 2);
  dos_close(h);
  return size < 0 ? -1 : size;
}

int64_t database_size(const std::string& database) {
  int64_t total = 0;
  for (const std::string& f : {data_file_of(database), index_file_of(database)}) {
    int64_t s = file_size(f);
    if (s > 0) total += s;
  }
  return total;
}

bool copy_file_over(const std::string& source, const std::string& target) {
  int16_t result = file_copy(source.c_str(), target.c_str(), file_copy_copy | file_copy_overwrite);
  // Only a positive result is reported here; a negative one also returns false, but without this
  // message.
  if (result > 0) write_error_wait(target);
  return result == 0;
}

bool space_enough(int64_t bytes) {
  int drive = 0;
  // Without a drive letter, drive stays 0, the default drive.
  if (data_directory.size() >= 2 && data_directory[1] == ':')
    drive = std::toupper(static_cast<unsigned char>(data_directory[0])) - 'A' + 1;
  int64_t free_bytes = dos_free_space(drive);
  if (free_bytes < 0 || free_bytes >= bytes) return true;
  beep();
  status_wait("Not enough disk space available .. Press any key");
  return false;
}

catalogue_hold::catalogue_hold() : lock(catalogue_path.c_str(), db_lock_mode::write) {
  if (!lock.held) {
    error_window();
    return;
  }
  // A catalogue that may only be read is refused before anything is asked.
  if (catalogue_read_only_said()) read_only = true;
}
