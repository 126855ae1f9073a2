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
//  - The plugin keeps no state between calls but a streaming job's own
//    (korvel_render_stream_*), which its caller ends with finish or
//    abandon.
#pragma once
#include <cstddef>
#include <cstdint>

// Bumped whenever korvel_render_request or the entry's meaning changes.
constexpr int32_t korvel_render_plugin_version = 2;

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

// A streaming job: a printer stream fed in pieces, its pages handed to the
// caller's sink (what korvel-db's web export draws its label pictures
// with).  paper is the renderer's paper_kind as a number (render/paper.h).
struct korvel_render_stream_request {
  int32_t version;  // korvel_render_plugin_version of the caller
  int32_t type;     // printer type 0-3
  int32_t paper;    // paper_kind
  int32_t png;      // 1: PNG pages, 0: one PDF
  int32_t dpi;      // PNG pixels per inch
  int32_t gray;     // PNG: 8-bit grey
};
// Where the pages go: open(page, only) before each page's bytes (page 0
// for a PDF), write(data, n) for them, close() after; each gives 1, or 0
// when it failed.
struct korvel_render_sink {
  void* context;
  int32_t (*open)(void* context, int64_t page, int32_t only);
  int32_t (*write)(void* context, const unsigned char* data, size_t n);
  int32_t (*close)(void* context);
};
// start gives the job or null (message set: no usable font, another
// version); feed and finish give 1, or 0 after a failure (the message
// says why unless output_failed, when the sink failed); abandon frees a
// job that is not finished.  finish frees the job in every case.
#define KORVEL_RENDER_STREAM_START "korvel_render_stream_start"
#define KORVEL_RENDER_STREAM_FEED "korvel_render_stream_feed"
#define KORVEL_RENDER_STREAM_FINISH "korvel_render_stream_finish"
#define KORVEL_RENDER_STREAM_ABANDON "korvel_render_stream_abandon"
using korvel_render_stream_start_fn = void* (*)(const korvel_render_stream_request* request,
                                                const korvel_render_sink* sink, char* message, size_t size);
using korvel_render_stream_feed_fn = int32_t (*)(void* job, const char* bytes, size_t n, char* message,
                                                 size_t size, int32_t* output_failed);
using korvel_render_stream_finish_fn = int32_t (*)(void* job, int64_t* pages, char* message, size_t size,
                                                   int32_t* output_failed);
using korvel_render_stream_abandon_fn = void (*)(void* job);
