// Locating DOS paths on the drive map, the last DOS error, and the
// critical-error protocol that every file service runs under.
#include "platform/drives_access.h"

#include <cstring>
#include <string>

#include "platform/changer.h"
#include "platform/drive_image.h"
#include "platform/platform.h"

namespace {

int g_error = 0;
dos_critical_handler g_handler = nullptr;
std::string g_reason;  // the host's text for the device error about to be handled

}  // namespace

int dos_error() { return g_error; }
void access_set_error(int error) { g_error = error; }

void dos_set_critical_handler(dos_critical_handler handler) { g_handler = handler; }

void access_note_reason(int host_errno) {
  if (host_errno == 0)
    g_reason.clear();
  else
    g_reason = std::strerror(host_errno);
}

const char* dos_critical_reason() { return g_reason.c_str(); }

int dos_critical_error(int code, int drive, bool writing) {
  if (!g_handler) {
    g_reason.clear();
    return 0;
  }
  // The device error word as INT 24h passes it in AX: AH bit 7 clear for a
  // disk (set for a character device such as the printer), bit 0 set when
  // writing, bits 1-2 the area (3 = data); AL the drive (0 = A).
  int word = 0;
  std::string device;
  if (drive < 0) {
    word = 0x8000 | (writing ? 0x0100 : 0);
    device = "PRN";
  } else {
    word = (writing ? 0x0100 : 0) | (3 << 9) | (drive & 0xFF);
    device = std::string(1, static_cast<char>('A' + drive)) + ":";
  }
  int answer = g_handler(word, code, device.c_str());
  // (A later device error with no host cause, a drive not mapped, gives
  // no reason.)
  g_reason.clear();
  if (answer == 2) platform_exit(255);
  return answer == 1 ? 1 : 0;
}

int access_failure_error(int device_code, int drive) {
  if (device_code == device_write_protect) return dos_err_access_denied;                        // write protect: access denied
  if (device_code == device_not_ready && !drives_mapped(drive)) return dos_err_bad_drive;  // invalid drive
  return 19 + device_code;                               // DOS's extended error for the code
}

int access_locate_drive(int drive, access_target& target) {
  target = access_target{};
  target.path.drive = drive;
  drive_source* source = drives_source(drive);
  if (!source) return dos_err_bad_drive;
  if (!source->mapped) return access_device + device_not_ready;
  target.root = source->path;
  target.kind = drives_kind(drive);
  if (target.kind == drive_kind::none) return access_device + device_not_ready;
  if (const drive_changer* c = source->changer.get()) {
    if (c->images[c->current].in_archive) {
      if (c->failure != 0) return access_device + c->failure;
      target.memory = c->data;
    }
  }
  return 0;
}

int access_mount(const access_target& target, fat_volume& volume) {
  image_source source;
  source.path = target.root;
  source.memory = target.memory;
  if (const changer_image* image = changer_current(target.path.drive)) source.name = image->name;
  return image_mount(source, volume);
}

void access_before_retry(int device_code, int drive) {
  if (device_code == 2) changer_retry(drive);
}

int access_locate(const char* path, access_target& target) {
  int error = 0;
  dos_path parsed;
  if (dos_path_parse(path, parsed, error) != 0) {
    target = access_target{};
    return error;
  }
  int rc = access_locate_drive(parsed.drive, target);
  target.path = parsed;
  return rc;
}
