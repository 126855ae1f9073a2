// beside.h: what `check` names beside a database: the copies an
// interrupted repair or re-order leaves in the catalogue's directory
// (catalogue/leftovers.h), and every unclean-close marker (NAME.OPN),
// rollback journal (NAME.JNL) and half-built index file (NAME.IX$) there,
// each with what it is.  Only names are read: nothing is opened.
#pragma once
#include <string>
#include <vector>

// One line per such file of the directory of a host path, in name order.
std::vector<std::string> files_beside(const std::string& host_path);
