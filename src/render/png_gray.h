// png_gray.h: a page image written as an 8-bit grey PNG.  The renderer
// draws black on white, so grey loses nothing of a page and the file is a
// third of the RGB one, written in a third of the time; for the many
// small pictures of a web catalogue's labels (render_options.gray).
#pragma once
#include <cairo.h>

// Writes the RGB24 surface as grey (the green channel, which the drawing
// keeps equal to the others) through the cairo write function.
cairo_status_t png_write_gray(cairo_surface_t* image, cairo_write_func_t write, void* closure);
