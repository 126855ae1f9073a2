// host_files.h: plain host files for the renderer and the tools -- reading
// a file (or standard input) in chunks, writing an output file that
// replaces its target only once it is complete, and temporary files.
//
// Invariants:
//  - An output to a regular file (or to a name that does not exist yet) is
//    written to a temporary file in the target's directory and renamed
//    over the target at host_output_commit, so a reader (a PDF viewer, a
//    later run) sees the old file or the whole new one, never half of it.
//    An output that is not committed leaves no temporary file behind.
//  - An output to a device or a FIFO, or "-" (standard output), is written
//    straight through: there is nothing to rename.
//  - Errors are errno values, kept in the object; nothing here prints.
#pragma once
#include <cstddef>
#include <string>

struct host_input {
  int fd = -1;
  bool owned = false;  // false for standard input
  int error = 0;       // errno of the failed open or read
  host_input() = default;
  host_input(const host_input&) = delete;
  host_input& operator=(const host_input&) = delete;
  ~host_input();
};
// Opens a file for reading; "-" is standard input.  False with error set.
bool host_input_open(host_input& in, const std::string& path);
// Opens a regular file for reading and tells its size; anything else (a
// FIFO, a device, a socket, a directory) is refused without reading it or
// waiting on it, with `why` saying what it is ("a FIFO, not a file").
// False with error set (and why) otherwise.
// A host name or message as shown on a terminal: control characters
// (below 0x20, and 0x7F) become '?'.
std::string host_text_printable(const std::string& text);

bool host_input_open_file(host_input& in, const std::string& path, unsigned long long& size,
                          std::string& why);
// Reads up to n bytes: the count, 0 at the end, -1 on error (error set).
long host_read(host_input& in, char* buffer, std::size_t n);

struct host_output {
  std::string target;  // the name asked for
  std::string temp;    // the file being written, renamed at commit ("" when direct)
  int fd = -1;
  bool owned = false;  // false for standard output
  int error = 0;       // errno of the first failure
  host_output() = default;
  host_output(const host_output&) = delete;
  host_output& operator=(const host_output&) = delete;
  ~host_output();  // abandons an output that was not committed
};
// Starts an output to `path` ("-" for standard output).  False with error
// set when it cannot be created (a missing or unwritable directory).
bool host_output_create(host_output& out, const std::string& path);
// Writes all n bytes.  False (error set) on failure; later writes fail too.
bool host_output_write(host_output& out, const void* data, std::size_t n);
// Completes the output: closes it and puts it in place of the target.
bool host_output_commit(host_output& out);
// Drops an output that was not committed (its temporary file goes).
void host_output_abandon(host_output& out);

// Creates an empty temporary file (in $TMPDIR, else /tmp) whose name begins
// with `prefix` and ends with `suffix`; its path, or "" with errno set.
std::string host_temp_file(const std::string& prefix, const std::string& suffix);
// Removes a file; errors are ignored.
void host_remove(const std::string& path);
// The text of an errno value.
std::string host_error_text(int error);
