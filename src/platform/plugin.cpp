// plugin.cpp: finding and opening the program's plugins (plugin.h).
#include "platform/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <map>

namespace {

// The running program's directory, "" when the host does not say.
std::string program_directory() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

struct opened {
  void* handle = nullptr;
  std::string why;  // what failed, when handle is null
};

// Each file is tried once per run: the outcome, failure included, is kept under its name. Map
// entries do not move, so the returned reference stays valid as others are added.
const opened& open_plugin(const std::string& file) {
  static std::map<std::string, opened> plugins;
  auto found = plugins.find(file);
  if (found != plugins.end()) return found->second;
  opened& o = plugins[file];
  const std::string dir = program_directory();
  if (dir.empty()) {
    o.why = file + ": the program's own directory is not known";
    return o;
  }
  for (const std::string& place : {dir + "/" + file, dir + "/../lib/korvel/plugins/" + file}) {
    // Only an absent file sends the search to the second place. One that exists but fails to load
    // ends it, so dlopen's reason is what gets reported.
    if (access(place.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the plugin's symbols from libraries loaded afterwards.
    o.handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!o.handle) {
      const char* why = dlerror();
      o.why = why ? why : place;
    }
    return o;
  }
  o.why = file + " is not installed beside " + dir;
  return o;
}

}  // namespace

void* plugin_symbol(const char* file, const char* symbol, std::string& why) {
  const opened& o = open_plugin(file);
  if (!o.handle) {
    why = o.why;
    return nullptr;
  }
  void* address = dlsym(o.handle, symbol);
  if (!address) why = std::string(file) + ": no " + symbol;
  return address;
}
