// images_command.cpp: korvel-db's commands on the image catalogue beside a
// catalogue (images/images.h): `images` lists its entries, and `check`
// checks it after the catalogue itself.
//
// The image catalogue is NAME's first six characters and "IM" in the same
// directory (KORVEL -> KORVELIM).  check reads its files as it reads any
// database's; an image catalogue that is not sound is made again empty
// (with a note), never left to be trusted.  Entries whose diskette is no
// longer the one they were read for are reported, one line each; they
// are no fault of the files (a crash between the catalogue's write-out and
// the image catalogue's leaves them) and do not change the exit status.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "images/images.h"
#include "platform/image_digest.h"
#include "tool.h"
#include "tool_database.h"
#include "platform/host_files.h"

namespace {

bool engine_started() {
  return db_init(tool_buffers, 512) == 1 || db_error == db_err_already_init;
}

// Control characters of a host name are shown as '?' on a terminal.
std::string shown(const std::string& text) {
  return isatty(1) == 1 ? host_text_printable(text) : text;
}

std::string image_name(const image_entry& e) {
  return e.image.member.empty() ? e.image.path : e.image.path + ":" + e.image.member;
}

// Why an image no longer is what was read, or "" when it still is.  The
// size is compared first, so a changed file is mostly told without
// reading it.
std::string image_change(const image_entry& e) {
  std::string problem = host_file_problem(e.image.path);
  if (!problem.empty()) return problem;
  image_identity now;
  std::string why;
  if (!image_identity_now(e.image.path, e.image.member, now, why)) return why;
  if (now.size != e.image.size)
    return "changed: " + std::to_string(now.size) + " bytes, was " + std::to_string(e.image.size);
  if (now.sha256 != e.image.sha256) return "changed: its SHA-256 differs";
  return "";
}

}  // namespace

int command_images(const tool_target& t, bool missing) {
  if (images_name(t.engine_path).empty()) {
    tool_fail("images", "the catalogue's name leaves no name for an image catalogue");
    return 1;
  }
  if (!engine_started()) {
    tool_fail("images", tool_engine_message());
    return 1;
  }
  std::vector<image_entry> entries;
  int rc = images_all(t.engine_path, entries, false);
  std::string note = images_take_note();
  if (!note.empty()) std::fprintf(stderr, "korvel-db: images: %s\n", note.c_str());
  if (rc != 0) {
    int16_t code = db_error;
    tool_fail("images", images_problem());
    db_shutdown();
    return code == db_err_locked ? 3 : 1;
  }
  std::string out;
  for (const image_entry& e : entries) {
    std::string change;
    if (missing) {
      change = image_change(e);
      if (change.empty()) continue;
    }
    out += e.tray + '\t' + e.diskno + '\t' + shown(image_name(e)) + '\t' + std::to_string(e.image.size) +
           '\t' + e.image.crc32 + '\t' + e.image.sha256 + '\t' + e.read_time;
    if (missing) out += '\t' + change;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return db_shutdown() == 1 ? 0 : 1;
}

int command_check(const tool_target& t) {
  int code = check_database(t);
  if (code == 3) return code;
  std::string name = images_name(t.engine_path);
  if (name.empty() || !catalogue_data_file_exists(name)) return code;
  std::printf("image catalogue %s:\n", name.c_str());
  std::fflush(stdout);
  tool_target images{name, name};
  int images_code = check_database(images);
  if (images_code == 3) return 3;
  if (!engine_started()) {
    tool_fail("check", tool_engine_message());
    return 1;
  }
  if (images_code != 0) {
    images_make_empty(t.engine_path, "korvel-db check found it unsound");
    std::fprintf(stderr, "korvel-db: check: %s\n", images_take_note().c_str());
    db_shutdown();
    return 1;
  }
  if (code == 0 && catalogue_store_open(t.engine_path) == 0) {
    std::vector<image_entry> entries;
    if (images_all(t.engine_path, entries, false) == 0) {
      std::string out;
      for (const image_entry& e : entries) {
        diskette_state state = images_diskette_state(catalogue_db, Idex1, e);
        std::string place = "image entry tray " + e.tray + " disk " + e.diskno + ": ";
        if (state == diskette_state::gone)
          out += place + "its diskette is no longer in the catalogue\n";
        else if (state == diskette_state::other)
          out += place + "the diskette there now is not the one read from " + shown(image_name(e)) + "\n";
      }
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
    catalogue_store_close();
  }
  db_shutdown();
  return code;
}
