// libFuzzer harness over the terminal input decoder (see keys_run.h).
#include <cstdio>
#include <cstdlib>

#include "keys_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = keys_run(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz_keys: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
