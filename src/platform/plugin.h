// plugin.h: the program's own plugins (korvel-render.so), opened with
// dlopen when first needed so that a start does not load their libraries.
//
// A plugin is looked for in two places only, never on a path from the
// environment or the current directory: beside the running program (a
// build tree), then in ../lib/korvel/plugins/ from the program's directory
// (where `cmake --install` and the package put it).  An opened plugin stays
// open to the end of the process.
#pragma once
#include <string>

// The address of `symbol` in the plugin file `file` (a bare file name), or
// null with `why` saying what failed (not installed, dlopen's message, the
// symbol missing).
void* plugin_symbol(const char* file, const char* symbol, std::string& why);
