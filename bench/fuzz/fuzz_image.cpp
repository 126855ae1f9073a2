// libFuzzer harness over the container images: each input is a diskette
// image file (ImageDisk and TeleDisk seeds, mutated), read through the
// drive layer and libdsk and walked (see image_run.h).  libdsk's own
// messages are captured as in the program; set KORVEL_FUZZ_MESSAGES=1 to
// let them (and a sanitizer's report from inside libdsk) through when
// replaying an input.
#include <cstdio>
#include <cstdlib>

#include "image_run.h"
#include "platform/disk_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool messages = [] {
    const char* v = std::getenv("KORVEL_FUZZ_MESSAGES");
    container_capture_messages(!(v && *v == '1'));
    const char* here = std::getenv("KORVEL_FUZZ_IN_PROCESS");
    container_isolate(!(here && *here == '1'));
    return true;
  }();
  (void)messages;
  std::string fault = image_run(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz_image: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
