// The program's version and the commit it was built from, for --version.
// Both are fixed at build time (the definitions are written into the build
// tree by cmake/version_info.cmake at every build).
#pragma once

// "0.1.0": the project's version.
const char* korvel_version();
// The commit: 12 hex digits, "-modified" after them when the tree had
// uncommitted changes, or "unknown: not built from a git checkout".
const char* korvel_commit();
