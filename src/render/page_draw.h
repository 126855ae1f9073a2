// page_draw.h: the printer's type and the drawing of one laid-out page
// (page_layout.h) with cairo, in points (1/72 in) from the sheet's top
// left corner, on any cairo surface (PDF or an image).
//
// The type is a monospace font found through fontconfig that has every
// printable character of code page 437 (box drawing, accents, Greek) --
// DejaVu Sans Mono where it is installed -- in its regular and bold faces.
// Its size is the one whose advance is 1/10 inch (10 cpi); condensed and
// double-wide characters are the same glyphs scaled across (10/17 and 2),
// at the same height, as a dot-matrix printer narrows or widens its
// characters.  Bold is the bold face; underline is a rule under every
// character printed while it is on, blanks included.  Characters carry
// their Unicode text, so a PDF's text can be searched and copied.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>

#include "render/page_layout.h"
#include "render/paper.h"

struct printer_fonts {
  cairo_font_face_t* face[2] = {nullptr, nullptr};  // regular, bold
  uint32_t glyph[2][256] = {};   // glyph index of each code page 437 character
  std::string utf8[256];         // its text
  double em = 12;                // font size in points for 10 cpi
  double ascent = 0, descent = 0;  // at that size, in points
  printer_fonts() = default;
  printer_fonts(const printer_fonts&) = delete;
  printer_fonts& operator=(const printer_fonts&) = delete;
  ~printer_fonts();
};

// Finds the faces.  False with a message when no installed font will do.
bool fonts_load(printer_fonts& fonts, std::string& error);
// The faces for the whole process, found at the first call (nullptr with a
// message when no installed font will do).  An exit handler then releases
// them and the static data of cairo and fontconfig, so that a leak checker
// finds nothing left at exit.
const printer_fonts* fonts_shared(std::string& error);

// Draws the page's characters (and a label sheet's cut marks) in black.
void page_draw(cairo_t* cr, const printer_fonts& fonts, const paper_geometry& paper,
               const page_model& page);
