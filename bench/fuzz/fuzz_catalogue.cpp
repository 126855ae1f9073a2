// libFuzzer harness over a .DB/.IDX pair opened with the engine, walked
// through every index, changed and checked (see catalogue_run.h).  Runs in
// a private directory under /dev/shm.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "catalogue_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/dev/shm/korvel-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = catalogue_run(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz_catalogue: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
