// system_paper.h: the paper size the system is set to, as libpaper reads
// it (the PAPERSIZE environment variable, else the file PAPERCONF names,
// else /etc/papersize, else libpaper's own default), for the default paper
// of rendered printer output.
//
// Only the two page papers the renderer lays out are told apart: "a4" when
// the system's paper is A4, "letter" for anything else (letter itself, and
// legal, executive ... which are as wide as letter, or a name libpaper does
// not know).  Label stock is never a system setting.
#pragma once
#include <string>

std::string system_paper();
