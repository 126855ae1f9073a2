// Host directories seen as DOS directories: short 8.3 names for host names,
// case-insensitive resolution of DOS path components to host paths, and DOS
// directory entries (attributes, packed date and time, size) from stat.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dosfs.h"

// True when name is a valid DOS 8.3 name once upper-cased: 1-8 name
// characters, optionally a dot and 1-3 extension characters, no blanks and
// only characters DOS allows in names (plain ASCII).
bool hostfs_is_short_name(const std::string& name);

// The DOS names of a directory's host names, in the same order.  A name
// that is already 8.3 is its own short name, upper-cased (when two host
// names differ only in case, the first in byte order keeps it).  Every
// other name gets an alias in the style of VFAT: up to six characters of
// the name, "~", a number and up to three characters of the extension
// ("Long File Name.text" -> "LONGFI~1.TEX").  Numbers are given in the
// byte order of the host names among those that share the same stem, so an
// alias does not change when unrelated files come and go.
std::vector<std::string> hostfs_short_names(const std::vector<std::string>& host_names);

// One entry of a listed host directory.
struct host_entry {
  std::string host_name;  // the name on the host
  dos_entry entry;        // as DOS shows it (name = short name)
};

// Lists a host directory: every entry that is a regular file or a directory
// (symbolic links followed; entries that cannot be stat'ed, such as broken
// links and link loops, and devices, pipes and sockets are left out), in
// byte order of the host names.  For a sub-directory (not the drive's
// root) "." and ".." come first, as DOS gives them.  0, or an errno value.
int hostfs_list(const std::string& dir, bool with_dots, std::vector<host_entry>& out);

// The DOS entry for a host file whose stat is st.
dos_entry hostfs_entry(const std::string& dos_name, const std::string& host_name,
                       const std::string& host_path, const struct stat& st);

// Packs a host time as a DOS date and time of the local time zone, clamped
// to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void hostfs_pack_time(time_t t, uint16_t* date, uint16_t* time);
// The host time of a packed local date and time.
time_t hostfs_unpack_time(uint16_t date, uint16_t time);

// Looks up one DOS name in a host directory: an exact host name first, then
// a short name, then a host name that differs only in case.  Fills the host
// name and the DOS (short) name.  0, or -1 when nothing matches; errno_out
// is set when the directory cannot be read.
int hostfs_lookup(const std::string& dir, const std::string& name, std::string& host_name,
                  std::string& dos_name, int& errno_out);

// Resolves DOS components under a host root.  On success host_path is the
// host path and dos_names (when given) the DOS names of the components.
// On failure returns -1 with the DOS error: 2 when only the last component
// is missing, 3 when a directory on the way is missing, 5 when a directory
// cannot be read.
int hostfs_resolve(const std::string& root, const std::vector<std::string>& parts,
                   std::string& host_path, std::vector<std::string>* dos_names, int& error);
