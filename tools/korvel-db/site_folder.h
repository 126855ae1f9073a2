// site_folder.h: the folder of a web catalogue (`korvel-db export --format
// html DIR`): every file is first written into a staging folder inside DIR
// and moved into place only when the whole site is written, and DIR keeps
// a marker, .korvel-export, naming every file and folder an export wrote.
//
// Invariants:
//  - DIR is written only when it is new, empty, or holds the marker of an
//    earlier export (judged by the marker's first line, not its name
//    alone); a file that exists in DIR and is not named by the marker is
//    never overwritten or removed (the export is refused, DIR untouched).
//  - Until commit, DIR holds the old site unchanged: the new files are in
//    the staging folder (DIR/.korvel-new-XXXXXX), which is removed on
//    failure.  So a full disk or a vanished folder in the middle of an
//    export leaves the old site whole and no part of the new one in it.
//  - The marker is replaced atomically (written beside, forced to the
//    device, renamed) and always says the state: "complete"; "building
//    STAGING" while files are written; "replacing STAGING" while they are
//    moved in, with the files of the old and the new site, which are all
//    whole files (each one renamed into place).  A run killed at any
//    moment leaves a marker that the next export reads: it removes the
//    staging folder and writes the site anew.
//  - Errors are kept (the first one, with the path and errno); after one,
//    nothing more is written.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct site_folder {
  std::string dir;            // DIR, absolute
  std::string staging;        // DIR/.korvel-new-XXXXXX, "" before prepare
  std::set<std::string> old;  // what the old site's marker names
  std::vector<std::string> written;  // the new site's files, in order written
  std::string error;          // what went wrong ("" when nothing did)
  std::string old_state;      // the old marker's state, "" when DIR had none
  bool made_dir = false;      // DIR was made by this export
  bool moving = false;        // commit has begun to move files into DIR

  site_folder() = default;
  site_folder(const site_folder&) = delete;
  site_folder& operator=(const site_folder&) = delete;
  // Unless committed: removes the staging folder and puts DIR back as it
  // was (the old marker again; a folder it made removed), except once the
  // move has begun, when the marker goes on saying "replacing".
  ~site_folder();

  bool failed() const { return !error.empty(); }
};

// Checks DIR (made when missing), reads an old marker, makes the staging
// folder with the sub-folders given and marks DIR as being built.  False
// with error set.
bool site_prepare(site_folder& f, const std::string& dir, const std::vector<std::string>& subfolders);
// Writes one file of the site (a path relative to DIR, "d/12.html").
bool site_write(site_folder& f, const std::string& path, std::string_view data);
// A file written in pieces (a label picture from the renderer).
struct site_file {
  site_folder* folder = nullptr;
  std::string path;
  int fd = -1;
};
bool site_open(site_folder& f, site_file& file, const std::string& path);
bool site_append(site_file& file, const void* data, std::size_t n);
bool site_close(site_file& file);
// Moves the new site into DIR, removes what the old one had and the new
// one has not, and marks DIR complete.  False with error set.
bool site_commit(site_folder& f);
