// archive_loader.cpp: libarchive loaded when the first archive is opened,
// not at every start.
//
// Most runs never read an archive, yet linking libarchive makes every start
// load it and the dozen libraries behind it (compressors, libxml2, ICU):
// more than the rest of the start-up together.  So the program is not
// linked with libarchive.  This file defines the libarchive functions that
// archive_image.cpp calls, with the declarations of <archive.h>, each one
// forwarding to the same function of libarchive.so.13, which is opened
// with dlopen on the first call and kept open to the end.
//
// Invariants:
//   - every function defined here has exactly the signature of its
//     declaration in <archive.h> / <archive_entry.h> (the compiler checks
//     it: the headers are included);
//   - when the library cannot be loaded, archive_read_new gives nullptr,
//     which archive_image.cpp takes as "no reader" (the image is refused
//     with a message); no other function can then be reached with a reader;
//   - a program that links libarchive itself (a test that writes archives)
//     gets these definitions in place of the library's, and they forward to
//     the same library: dlopen finds it already loaded.
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

namespace {

void* library() {
  static void* handle = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

void* symbol(const char* name) {
  void* lib = library();
  return lib ? dlsym(lib, name) : nullptr;
}

}  // namespace

// One forwarding function: RET NAME PARAMS calls the library's NAME with
// ARGS, or gives FAILED when the library or the function is missing.
#define KORVEL_FORWARD(RET, NAME, PARAMS, ARGS, FAILED)              \
  RET NAME PARAMS {                                                   \
    using real_function = RET(*) PARAMS;                              \
    static const real_function real = reinterpret_cast<real_function>( \
        symbol(#NAME));                                               \
    if (!real) return FAILED;                                         \
    return real ARGS;                                                 \
  }

KORVEL_FORWARD(struct archive*, archive_read_new, (void), (), nullptr)
KORVEL_FORWARD(int, archive_read_support_filter_all, (struct archive * a), (a), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_support_format_7zip, (struct archive * a), (a), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_support_format_gnutar, (struct archive * a), (a), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_support_format_raw, (struct archive * a), (a), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_support_format_tar, (struct archive * a), (a), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_support_format_zip, (struct archive * a), (a), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_open_filename, (struct archive * a, const char* name, size_t block),
               (a, name, block), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_next_header, (struct archive * a, struct archive_entry** entry), (a, entry),
               ARCHIVE_FATAL)
KORVEL_FORWARD(la_ssize_t, archive_read_data, (struct archive * a, void* buffer, size_t size), (a, buffer, size),
               ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_data_skip, (struct archive * a), (a), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_read_free, (struct archive * a), (a), ARCHIVE_FATAL)
KORVEL_FORWARD(int, archive_filter_count, (struct archive * a), (a), 0)
KORVEL_FORWARD(int, archive_errno, (struct archive * a), (a), 0)
KORVEL_FORWARD(const char*, archive_error_string, (struct archive * a), (a), nullptr)
KORVEL_FORWARD(int, archive_format, (struct archive * a), (a), 0)
KORVEL_FORWARD(__LA_MODE_T, archive_entry_filetype, (struct archive_entry * e), (e), 0)
KORVEL_FORWARD(const char*, archive_entry_pathname, (struct archive_entry * e), (e), nullptr)
KORVEL_FORWARD(la_int64_t, archive_entry_size, (struct archive_entry * e), (e), 0)
KORVEL_FORWARD(int, archive_entry_size_is_set, (struct archive_entry * e), (e), 0)
KORVEL_FORWARD(const char*, archive_entry_hardlink, (struct archive_entry * e), (e), nullptr)
KORVEL_FORWARD(const char*, archive_entry_symlink, (struct archive_entry * e), (e), nullptr)
