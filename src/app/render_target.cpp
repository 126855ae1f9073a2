// render_target.cpp: the renderer of the pdf: and png: printer targets.
//
// The platform's printer spools a job for such a target and, at the job's
// end, calls the function registered here (platform/printer.h); it renders
// the spool with the control sequences of the printer type selected at
// that moment (Select Printer Type) on the paper of --paper.  Registering
// it from the application keeps the platform below the renderer.
//
// The renderer itself is the plugin korvel-render.so (render/plugin.h),
// opened at the first such job and kept open: beside the program in a
// build tree, else in ../lib/korvel/plugins/ from the program's directory, where
// the package installs it.  Only those two places are tried, never a
// path from the environment or the current directory.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "app/app.h"
#include "platform/notes.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "render/plugin.h"
#include "toolkit/settings.h"

namespace {

// The program's own directory, "" when the host does not say.
std::string program_directory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

struct loaded_renderer {
  korvel_render_entry entry = nullptr;
  std::string why;  // what failed, when entry is null
};

const loaded_renderer& renderer() {
  static const loaded_renderer loaded = [] {
    loaded_renderer r;
    const std::string dir = program_directory();
    for (const std::string& place : {dir + "/korvel-render.so", dir + "/../lib/korvel/plugins/korvel-render.so"}) {
      if (dir.empty() || access(place.c_str(), F_OK) != 0) continue;
      void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* why = dlerror();
        r.why = why ? why : place;
        return r;
      }
      r.entry = reinterpret_cast<korvel_render_entry>(dlsym(handle, KORVEL_RENDER_ENTRY));
      if (!r.entry) r.why = place + ": no " KORVEL_RENDER_ENTRY;
      return r;
    }
    r.why = "korvel-render.so is not installed beside " + (dir.empty() ? std::string("the program") : dir);
    return r;
  }();
  return loaded;
}

int64_t render_job_pages(const std::string& spool, const std::string& format, const std::string& output) {
  const loaded_renderer& r = renderer();
  if (!r.entry) {
    platform_note("The PDF and PNG printer targets need the renderer: " + r.why);
    return -ENOENT;
  }
  const std::string paper = platform_printer_paper();
  korvel_render_request request{korvel_render_plugin_version, spool.c_str(), format.c_str(), output.c_str(),
                                current_printer, paper.c_str()};
  korvel_render_answer answer{};
  const int32_t done = r.entry(&request, &answer);
  if (done == 1) return answer.pages;
  if (done < 0) {
    platform_note("The renderer korvel-render.so is of another version than the program");
    return -EIO;
  }
  if (!answer.output_failed) platform_note(answer.message);
  return -(answer.error ? answer.error : EIO);
}

}  // namespace

void render_target_install() { printer_set_renderer(render_job_pages); }
