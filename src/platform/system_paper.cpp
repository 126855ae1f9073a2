// system_paper.cpp: the system's paper size through libpaper
// (system_paper.h).
#include "platform/system_paper.h"

#include <paper.h>

#include <cstdlib>
#include <strings.h>

std::string system_paper() {
  paperinit();
  char* name = systempapername();
  const bool a4 = name && strcasecmp(name, "a4") == 0;
  std::free(name);
  paperdone();
  return a4 ? "a4" : "letter";
}
