// plugin.h: the one function of the renderer plugin (korvel-render.so),
// through which the pdf: and png: printer targets reach the renderer.
//
// The renderer needs cairo, fontconfig and freetype, and loading them (with
// the X11 libraries behind cairo) costs more than the rest of a start.  Most
// runs print nothing, or print to a dot-matrix printer or a file, so the
// program is not linked with the renderer: the printer target opens the
// plugin with dlopen at the first PDF or PNG job (app/render_target.cpp).
// korvel-print and the tests link the renderer as usual.
//
// Invariants:
//  - The interface is C: plain types only, so the plugin and the program
//    need not share a standard library's layouts; a change to it changes
//    korvel_render_plugin_version, which the program checks first.
//  - The plugin keeps no state between calls; each call renders one job.
#pragma once
#include <cstddef>
#include <cstdint>

// Bumped whenever korvel_render_request or the entry's meaning changes.
constexpr int32_t korvel_render_plugin_version = 1;

struct korvel_render_request {
  int32_t version;     // korvel_render_plugin_version of the caller
  const char* spool;   // the printer stream, a host file
  const char* format;  // "pdf" or "png"
  const char* output;  // the host file (PNG: NAME-1.png ... for several pages)
  int32_t type;        // printer type 0-3, as in korvl.ini
  const char* paper;   // "letter", "a4", "labels"; "" or unknown: the default
};

struct korvel_render_answer {
  int64_t pages;       // pages written (0: the stream printed nothing)
  int32_t error;       // errno of a failed input or output, else 0
  int32_t output_failed;  // 1 when the output could not be written
  char message[512];   // what went wrong, for the user ("" when it went well)
};

// The entry's name and type.  Returns 1 when the pages are written, 0 when
// the job failed (the answer says why), -1 for a request of another version.
#define KORVEL_RENDER_ENTRY "korvel_render_job"
using korvel_render_entry = int32_t (*)(const korvel_render_request* request, korvel_render_answer* answer);
